#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

struct NavMeshHit {
    Vector3 position;  // the mesh point; the source itself when nothing was found
    float distance = 0.0f;
    bool hit = false;
};

enum class NavMeshPathStatus { PathComplete, PathPartial, PathInvalid };

class NavMeshPath {
public:
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
    // From the start (on the mesh) to the end: the target's mesh point for a complete path, the
    // reachable point nearest to it for a partial one; empty for an invalid path.
    std::vector<Vector3> corners;
    void ClearCorners() { corners.clear(); }
};

// Queries on the navigation mesh of the running scene (baked by its NavMeshSurface). With no
// scene, no surface or no walkable geometry, every query answers none / invalid.
class NavMesh {
public:
    static constexpr int AllAreas = -1;

    // The mesh point nearest to source within maxDistance (a true 3-D distance).
    static bool SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance,
                               int areaMask = AllAreas);
    // The path between two points on the mesh (each taken to the mesh within half a metre
    // sideways and an agent height up or down). True for a complete or partial path.
    static bool CalculatePath(Vector3 source, Vector3 target, int areaMask, NavMeshPath& path);
};

}  // namespace engine
