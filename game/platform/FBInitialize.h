#pragma once

#include "engine/core/Core.h"

namespace engine {
class Registry;
}

namespace game {

// Starts the social-network SDK with the level scene, and sends the level events to it.
class FBInitialize : public engine::Component {
public:
    void OnCreate() override;

    // The SDK's completion handler: the app's activation is logged once the SDK is up.
    static void InitCallback();
    // The SDK's visibility handler: the game's time stands still while it is hidden.
    static void OnVisibilityChanged(bool shown);

    static void LogLevelStartEvent(int number);
    static void LogLevelFinishEvent(int number);
    static void LogLevelFailEvent(int number);

    static void Register(engine::Registry& r);
};

}  // namespace game
