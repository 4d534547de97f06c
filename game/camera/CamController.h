#pragma once

#include "engine/core/Core.h"
#include "game/match/MatchEvents.h"

namespace engine {
class Registry;
}

namespace game {

// Keeps the camera at the offset from the player's fighter measured at its first frame, scaled
// by camDist, which each of the player's kills pulls back (it hears the growth that follows a
// kill). The rotation is the scene's.
class CamController : public engine::Component, public MatchListener {
public:
    engine::Vector3 dist;  // player position minus camera position at the first frame
    engine::Ref<engine::Transform> tr;
    float camSpeed = 2.0f;  // per-frame blend toward the goal, clamped to 0..1; 1 and up follow rigidly
    static inline engine::Ref<CamController> cam;
    float maxCamDist = 1.0f;
    float maxCamMod = 1.0f;
    float camDist = 1.0f;

    void OnCreate() override;
    void OnStart() override;
    void OnAfterFrame() override;
    void OnDestroy() override;

    // Only the player's fighter growing pulls the camera back, in the frame the growth ends.
    void OnFighterGrew(MovingControl& fighter) override;

    // One pull-back over a second: camDist toward maxCamMod × camDist, capped at maxCamDist.
    engine::Routine SetNewCamDist();

    static void Register(engine::Registry& r);
};

}  // namespace game
