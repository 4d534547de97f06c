#!/usr/bin/env python3
# Writes the level's breakable props (the root object "Props" of assets/scenes/Level.json, just
# before "Spawns"): three crates of eight pieces and three barrels of six staves and a lid, each
# with its debris group of dust and splinters. Running it again replaces the props it wrote.
import json
def r(v): return [round(x,3) for x in v]
WOOD=[0.72,0.5,0.28]; WOOD_D=[0.55,0.36,0.18]; METAL=[0.42,0.46,0.5]; BARREL=[0.62,0.28,0.2]
def debris(color):
    return {"name":"Debris","active":False,"children":[
      {"name":"Dust","components":[{"type":"ParticleSystem","duration":1.5,"looping":False,"rateOverTime":0,
        "bursts":[{"time":0,"count":30}],"shape":"sphere","shapeRadius":0.5,"startLifetime":[1.0,1.8],
        "startSpeed":[0.8,2.2],"startSize":[0.7,1.2],"startColor":[0.92,0.86,0.74,0.85],"gravityModifier":-0.05,
        "drag":1.5,"colorOverLife":[[0.95,0.9,0.8,0.85],[0.85,0.8,0.72,0]],"sizeOverLife":[0.6,1.8],"maxParticles":32}]},
      {"name":"Splinters","components":[{"type":"ParticleSystem","duration":1.5,"looping":False,"rateOverTime":0,
        "bursts":[{"time":0,"count":26}],"shape":"sphere","shapeRadius":0.35,"startLifetime":[0.6,1.2],
        "startSpeed":[3,6.5],"startSize":[0.14,0.26],"startColor":color+[1],"gravityModifier":1.2,
        "drag":0.4,"colorOverLife":[color+[1],color+[0]],"sizeOverLife":[1,0.6],"maxParticles":32}]}]}
def piece(name,pos,size,color,mesh="box",rot=None,scale=None):
    o={"name":name,"active":False,"position":r(pos)}
    if rot: o["rotation"]=rot
    o["components"]=[{"type":"RigidBody","mass":2.5,"isKinematic":True,"angularDrag":0.3,"drag":0.2},
                     {"type":"BoxCollider","size":r(size)}]
    o["children"]=[{"name":"Mesh","scale":r(scale or size),"components":[{"type":"MeshRenderer","mesh":mesh,"color":color}]}]
    return o
def crate(name,at,yaw,s=1.1):
    h=s/2; q=s/4
    pieces=[]; i=0
    for dx in (-1,1):
      for dy in (-1,1):
        for dz in (-1,1):
          c = WOOD if (i%3) else WOOD_D
          pieces.append(piece("Piece%d"%i,[dx*q,dy*q,dz*q],[h*0.96]*3,c)); i+=1
    o={"name":name,"position":r([at[0],h,at[1]]),"rotation":[0,yaw,0],
       "components":[{"type":"BoxCollider","size":[s,s,s],"navigationStatic":True},
                     {"type":"DestructionControl","partsG":["Props/%s/Piece%d"%(name,k) for k in range(8)],
                      "coins":"Coin","parts":"Props/"+name+"/Debris"}],
       "children":[{"name":"Mesh","scale":[s,s,s],"components":[{"type":"MeshRenderer","mesh":"box","color":WOOD}]},
                   {"name":"Band","scale":r([s*1.02,s*0.16,s*1.02]),"components":[{"type":"MeshRenderer","mesh":"box","color":WOOD_D}]}]
                   +pieces+[debris(WOOD)]}
    return o
def barrel(name,at,radius=0.45,height=1.2):
    h=height/2; pieces=[]
    for k in range(6):
        yaw=k*60
        import math
        a=math.radians(yaw)
        pieces.append(piece("Piece%d"%k,[math.sin(a)*radius*0.8,0,math.cos(a)*radius*0.8],[radius*0.95,height*0.96,0.2],
                            BARREL if k%2 else [0.55,0.24,0.17],rot=[0,yaw,0]))
    pieces.append(piece("Piece6",[0,h-0.05,0],[radius*1.6,0.14,radius*1.6],METAL,mesh="cylinder",scale=[radius*1.8,0.07,radius*1.8]))
    o={"name":name,"position":r([at[0],h,at[1]]),
       "components":[{"type":"CapsuleCollider","radius":radius,"height":height,"direction":1,"navigationStatic":True},
                     {"type":"DestructionControl","partsG":["Props/%s/Piece%d"%(name,k) for k in range(7)],
                      "coins":"Coin","parts":"Props/"+name+"/Debris"}],
       "children":[{"name":"Mesh","scale":r([radius*2,h,radius*2]),"components":[{"type":"MeshRenderer","mesh":"cylinder","color":BARREL}]},
                   {"name":"HoopTop","position":[0,round(h*0.55,3),0],"scale":r([radius*2.06,0.04,radius*2.06]),"components":[{"type":"MeshRenderer","mesh":"cylinder","color":METAL}]},
                   {"name":"HoopBottom","position":[0,round(-h*0.55,3),0],"scale":r([radius*2.06,0.04,radius*2.06]),"components":[{"type":"MeshRenderer","mesh":"cylinder","color":METAL}]}]
                   +pieces+[debris([0.6,0.3,0.2])]}
    return o
props={"name":"Props","children":[
  crate("CrateA",(-4,3),15), crate("CrateB",(4.5,2),-20), crate("CrateC",(11,-4),40),
  barrel("BarrelA",(4,-8.5)), barrel("BarrelB",(-9,-4)), barrel("BarrelC",(-4.5,9.5))]}
txt=json.dumps(props,indent=2)
import re
txt=re.sub(r'\[\s+([-\d.,\s]+?)\s+\]', lambda m: '['+', '.join(x.strip() for x in m.group(1).split(','))+']', txt)
txt=re.sub(r'\[\s+(\[[-\d., ]+\](?:,\s+\[[-\d., ]+\])*)\s+\]', lambda m: '['+re.sub(r',\s+', ', ', m.group(1))+']', txt)
txt=re.sub(r'\{\s+"time": ([-\d.]+),\s+"count": (\d+)\s+\}', r'{"time": \1, "count": \2}', txt)
txt=re.sub(r'\[\s+(\{"time"[^\]]*?\})\s+\]', r'[\1]', txt)
txt="\n".join("    "+l for l in txt.splitlines())
import os, sys
path=os.path.join(os.path.dirname(os.path.abspath(__file__)),"..","assets","scenes","Level.json")
src=open(path).read()
marker='    {\n      "name": "Spawns",'
if marker not in src: sys.exit("make-level-props: no Spawns object in "+path)
start=src.find('    {\n      "name": "Props",')
if start >= 0: src=src[:start]+src[src.index(marker):]  # written before: replaced, not doubled
src=src.replace(marker, txt+",\n"+marker,1)
json.loads(src)
open(path,"w").write(src)
