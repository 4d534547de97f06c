#!/usr/bin/env python3
"""Writes assets/scenes/Crowd.json: an 80 x 80 arena with walls and a grid of crates and pillars,
and 256 opponents placed and started by CrowdStart. Run it again after changing the numbers."""
import json
import os

HALF = 40.0      # arena half size
COUNT = 256
WALL = 2.0
GRAY = [0.55, 0.58, 0.66]


def box(name, pos, size, color):
    return {"name": name, "position": pos,
            "components": [{"type": "BoxCollider", "size": size, "navigationStatic": True}],
            "children": [{"name": "Mesh", "scale": size,
                          "components": [{"type": "MeshRenderer", "mesh": "box", "color": color}]}]}


def pillar(name, pos):
    return {"name": name, "position": pos,
            "components": [{"type": "CapsuleCollider", "radius": 0.6, "height": 2.5, "direction": 1,
                            "navigationStatic": True}],
            "children": [{"name": "Mesh", "scale": [1.2, 1.25, 1.2],
                          "components": [{"type": "MeshRenderer", "mesh": "capsule",
                                          "color": [0.8, 0.75, 0.7]}]}]}


arena = [
    {"name": "Ground", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "size": [2 * HALF + 2, 1, 2 * HALF + 2],
                     "navigationStatic": True}],
     "children": [{"name": "Mesh", "scale": [2 * HALF + 2, 1, 2 * HALF + 2],
                   "components": [{"type": "MeshRenderer", "mesh": "box",
                                   "color": [0.36, 0.55, 0.38]}]}]},
    box("WallN", [0, 1, HALF + 0.5], [2 * HALF + 2, WALL, 1], GRAY),
    box("WallS", [0, 1, -HALF - 0.5], [2 * HALF + 2, WALL, 1], GRAY),
    box("WallE", [HALF + 0.5, 1, 0], [1, WALL, 2 * HALF], GRAY),
    box("WallW", [-HALF - 0.5, 1, 0], [1, WALL, 2 * HALF], GRAY),
]
# Crates on a 16 m grid, pillars between them, and two long low walls to route round.
for i, x in enumerate(range(-24, 25, 16)):
    for j, z in enumerate(range(-24, 25, 16)):
        arena.append(box(f"Crate{i}{j}", [x, 1, z], [2.5, 2, 2.5], [0.62, 0.45, 0.3]))
for i, x in enumerate(range(-32, 33, 16)):
    for j, z in enumerate(range(-32, 33, 16)):
        if (i + j) % 2 == 0:
            arena.append(pillar(f"Pillar{i}{j}", [x, 1.25, z]))
arena.append(box("LowWallE", [20, 0.6, 0], [1, 1.2, 18], GRAY))
arena.append(box("LowWallW", [-20, 0.6, 0], [1, 1.2, 18], GRAY))

scene = {"objects": [
    {"name": "GameController",
     "components": [
         {"type": "LineRenderer", "enabled": False, "width": 0.08, "color": [1, 0.9, 0.3, 0.85]},
         {"type": "GameController", "spawnPart": "SpawnEffect", "enemy": "Opponent",
          "isNicks": False, "mods": {"modForceBody": 8, "maxPlayers": COUNT + 1},
          "isEndlessBullets": True, "isOnelife": True, "ball": None, "eMod": [], "spawners": []}]},
    {"name": "Sun", "rotation": [52, -35, 0],
     "components": [{"type": "DirectionalLight", "color": [1, 0.96, 0.9], "intensity": 1.05}]},
    {"name": "Arena", "children": arena},
    {"name": "Navigation",
     "components": [{"type": "NavMeshSurface", "agentRadius": 0.5, "agentHeight": 2,
                     "stepHeight": 0.4, "maxSlope": 45, "cellSize": 0.3, "cellHeight": 0.2}]},
    {"name": "Crowd",
     "components": [{"type": "CrowdStart", "count": COUNT, "halfSize": HALF - 2,
                     "startMatch": True}]},
    {"name": "Main Camera", "position": [0, 66, -66], "rotation": [50, 0, 0],
     "components": [{"type": "Camera", "fieldOfView": 50, "nearClip": 0.3, "farClip": 250,
                     "backgroundColor": [0.16, 0.2, 0.28]}]},
]}

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
with open(os.path.join(root, "assets", "scenes", "Crowd.json"), "w") as f:
    json.dump(scene, f, indent=1)
    f.write("\n")
