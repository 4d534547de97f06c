#pragma once

#include <functional>
#include <optional>
#include <string>

#include "game/platform/AnalyticsParams.h"

namespace game {

// The social-network SDK as the game uses it.
class SocialSdk {
public:
    virtual ~SocialSdk() = default;
    static SocialSdk& Instance();

    using InitHandler = std::function<void()>;
    // Told whether the game is shown (true) or hidden (false).
    using VisibilityHandler = std::function<void(bool shown)>;

    virtual bool IsInitialized() const = 0;
    // Starts the SDK; `onInit` is called once it has tried, `onVisibility` whenever the game is
    // shown or hidden from then on. Both arrive on the game thread.
    virtual void Init(InitHandler onInit, VisibilityHandler onVisibility) = 0;
    virtual void ActivateApp() = 0;
    virtual void LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                             const AnalyticsParams& params) = 0;
};

}  // namespace game
