#pragma once

#include "engine/core/Core.h"

namespace engine {
class Registry;
}

namespace game {

// Fills a scene with opponents at once and starts the match without the start screen: for the
// crowd arena that benchmarks and shows the bots at scale. Each opponent, a copy of
// GameController::enemy, stands on the navigation-mesh point nearest to a random point of the
// square `halfSize` round the origin, facing a random way.
class CrowdStart : public engine::Component {
public:
    int count = 0;
    float halfSize = 10.0f;  // world units from the origin to the square's sides
    bool startMatch = true;  // set GameController::isStart once they are placed

    // A random point farther than this from the mesh is drawn again, a few times at most.
    static constexpr float kSampleRadius = 2.0f;
    static constexpr int kTries = 8;

    void OnStart() override;

    // Opponents placed by the last start.
    int Placed() const { return placed_; }

    static void Register(engine::Registry& r);

private:
    int placed_ = 0;
};

}  // namespace game
