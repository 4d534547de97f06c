/*
 * Forwards the static queries to the NavWorld that is current. With none, it fills in the failure
 * result itself, so a caller that reads hit or path after a false return never sees values from an
 * earlier query.
 */
#include "engine/nav/NavMesh.h"

#include <limits>

#include "engine/nav/NavWorld.h"

namespace engine {

bool NavMesh::SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance, int areaMask) {
    if (NavWorld* w = NavWorld::Current())
        return w->SamplePosition(source, hit, maxDistance, areaMask);
    hit.position = source;
    hit.distance = std::numeric_limits<float>::infinity();
    hit.hit = false;
    return false;
}

bool NavMesh::CalculatePath(Vector3 source, Vector3 target, int areaMask, NavMeshPath& path) {
    if (NavWorld* w = NavWorld::Current()) return w->CalculatePath(source, target, areaMask, path);
    path.status = NavMeshPathStatus::PathInvalid;
    path.corners.clear();
    return false;
}

}  // namespace engine
