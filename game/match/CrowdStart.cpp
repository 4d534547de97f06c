/*
 * Places a batch of opponents at random spots of the navigation mesh and then starts the match.
 * The work happens once, in OnStart, and needs the shared GameController reference to be set by
 * then, since the template comes from there. Spots that cannot be found lower the number placed
 * and are logged, but do not hold the match back.
 */
#include "game/match/CrowdStart.h"

#include <string>

#include "engine/data/Registry.h"
#include "engine/nav/NavMesh.h"
#include "game/match/GameController.h"

namespace game {

using namespace engine;

void CrowdStart::OnStart() {
    GameController* gc = GameController::gController.Get();
    if (!gc) {
        Log::Error("CrowdStart: the scene has no GameController; no opponents were placed");
        return;
    }
    if (!gc->enemy) {
        Log::Error("CrowdStart: GameController.enemy names no template; no opponents were placed");
        return;
    }
    placed_ = 0;
    for (int i = 0; i < count; ++i) {
        NavMeshHit hit;
        bool found = false;
        for (int t = 0; t < kTries && !found; ++t) {
            // The point is drawn at height 0, so mesh lying more than kSampleRadius above or below
            // that is not found.
            const float x = Random::Range(-halfSize, halfSize);
            const float z = Random::Range(-halfSize, halfSize);
            found = NavMesh::SamplePosition({x, 0.0f, z}, hit, kSampleRadius, NavMesh::AllAreas);
        }
        // After kTries failed draws this opponent is given up, and the next one gets its own
        // draws.
        if (!found) continue;
        const float yaw = Random::Range(0.0f, 360.0f);
        if (Instantiate(gc->enemy, hit.position, Quaternion::Euler(0.0f, yaw, 0.0f))) ++placed_;
    }
    if (placed_ < count)
        Log::Error("CrowdStart: only " + std::to_string(placed_) + " of " + std::to_string(count) +
                   " opponents found room on the navigation mesh");
    if (startMatch) gc->isStart = true;
}

void CrowdStart::Register(Registry& r) {
    r.Component<CrowdStart>("CrowdStart")
        .Field("count", &CrowdStart::count)
        .Field("halfSize", &CrowdStart::halfSize)
        .Field("startMatch", &CrowdStart::startMatch);
}

}  // namespace game
