/*
 * Brings up the social SDK when the component is created and forwards level events to it. The
 * first creation calls Init with two static handlers, which do not depend on this component
 * staying alive; later ones only log another activation.
 */
#include "game/platform/FBInitialize.h"

#include "engine/data/Registry.h"
#include "game/platform/SocialSdk.h"

namespace game {

using namespace engine;

void FBInitialize::OnCreate() {
    SocialSdk& sdk = SocialSdk::Instance();
    // Started by an earlier load of the level: the handlers are in place already.
    if (sdk.IsInitialized()) {
        sdk.ActivateApp();
        return;
    }
    sdk.Init(&FBInitialize::InitCallback, &FBInitialize::OnVisibilityChanged);
}

void FBInitialize::InitCallback() {
    SocialSdk& sdk = SocialSdk::Instance();
    if (sdk.IsInitialized())
        sdk.ActivateApp();
    else
        Log::Debug("Failed to Initialize the social-network SDK");
}

// Showing the game sets the scale to 1, whatever it was before hiding.
void FBInitialize::OnVisibilityChanged(bool shown) { Time::SetTimeScale(shown ? 1.0f : 0.0f); }

namespace {
// No value to sum is sent; level 3 travels as {"number":3}.
void LogLevelEvent(const char* name, int number) {
    SocialSdk::Instance().LogAppEvent(name, std::nullopt, {{"number", number}});
}
}  // namespace

void FBInitialize::LogLevelStartEvent(int number) { LogLevelEvent("Level Start", number); }
void FBInitialize::LogLevelFinishEvent(int number) { LogLevelEvent("Level Finish", number); }
void FBInitialize::LogLevelFailEvent(int number) { LogLevelEvent("Level Fail", number); }

void FBInitialize::Register(Registry& r) { r.Component<FBInitialize>("FBInitialize"); }

}  // namespace game
