#pragma once

// Which implementation stands behind each analytics seam. By default all three are the
// recording implementations (AnalyticsRecorder.h), which write every call to the data directory;
// tests may put their own in place.

namespace game {

class GameAnalyticsSdk;
class MobileAnalytics;
class SocialSdk;

class Analytics {
public:
    Analytics() = delete;
    // Null puts the recording implementation back. The objects must outlive their use.
    static void Use(MobileAnalytics* mobile, SocialSdk* social, GameAnalyticsSdk* gameAnalytics);
};

}  // namespace game
