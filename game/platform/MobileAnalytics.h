#pragma once

#include <string>

#include "game/platform/AnalyticsParams.h"

namespace game {

// The mobile-analytics SDK as the game uses it. The SDK activates itself with its own settings;
// the game only reports events and pushes out the buffered ones.
class MobileAnalytics {
public:
    virtual ~MobileAnalytics() = default;
    // The shared instance (Analytics::Use can swap it, for tests).
    static MobileAnalytics& Instance();

    virtual void ReportEvent(const std::string& name, const AnalyticsParams& params) = 0;
    // Sends the buffered events now instead of at the SDK's next flush.
    virtual void SendEventsBuffer() = 0;
};

}  // namespace game
