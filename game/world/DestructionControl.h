#pragma once

#include <vector>

#include "engine/core/Core.h"

namespace engine {
class Registry;
}

namespace game {

class Ball;

// A breakable prop. The first contact of a ball breaks it, whoever threw it: its hidden pieces
// are let loose and flung, its debris group shows for a few seconds, the prop goes, and a ball
// of the player's fighter also throws out a burst of coins. The pieces stay as loose bodies.
//
// The prop's own colliders are navigation-static, so that bots route around it while it stands;
// breaking it switches them off and asks the scene's navigation surface for a fresh bake, so the
// spot opens up as soon as the prop is gone.
class DestructionControl : public engine::Component {
public:
    std::vector<engine::Ref<engine::SceneObject>> partsG;  // pieces: inactive, with a body each
    engine::Template coins;                                // the coin template
    engine::Ref<engine::SceneObject> parts;                // the debris group, inactive

    static constexpr float kPieceImpulse = 10.0f;
    static constexpr float kCoinImpulse = 3.0f;
    static constexpr int kMinCoins = 5;   // inclusive
    static constexpr int kMaxCoins = 10;  // exclusive: 5 to 9 coins
    static constexpr float kDebrisSeconds = 5.0f;

    void OnContact(const engine::Contact& contact) override;

    bool IsBroken() const { return broken_; }

    static void Register(engine::Registry& r);

private:
    void Break(const Ball& ball);
    bool broken_ = false;
};

}  // namespace game
