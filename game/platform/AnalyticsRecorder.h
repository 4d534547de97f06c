#pragma once

// The recording implementation behind the three analytics seams: instead of reaching a service,
// every call is kept, in order, and appended as one JSON line to
// <data dir>/analytics.jsonl (the run's --data-dir; no file when the run has no data directory):
//
//   {"seq":1,"time":0.5,"service":"mobile","call":"ReportEvent","event":"Level_start",
//    "params":{"level_number":0}}
//
// seq counts the calls of the process from 1; time is the game time of the call in seconds;
// service is "mobile", "social" or "gameAnalytics"; call is the SDK operation; event is the event
// name or progression text (absent for calls without one); params keeps the order the game gave,
// numbers as JSON integers. The social SDK's visibility callbacks are recorded too (call
// "visibility", params {"shown": 1 or 0}), since they change the time scale.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/platform/AnalyticsParams.h"

namespace game {

struct AnalyticsCall {
    std::uint64_t seq = 0;
    double time = 0.0;
    std::string service;
    std::string call;
    std::optional<std::string> event;
    AnalyticsParams params;
    std::optional<float> valueToSum;
};

class AnalyticsRecorder {
public:
    AnalyticsRecorder() = delete;

    static void Record(const char* service, const char* call, std::optional<std::string> event = {},
                       AnalyticsParams params = {}, std::optional<float> valueToSum = {});

    // Every call of the process since the last Clear, in order.
    static const std::vector<AnalyticsCall>& Calls() { return calls_; }
    // One call as its JSON line (without the line feed).
    static std::string ToJsonLine(const AnalyticsCall& call);
    // The records file of the current data directory, or empty when there is none.
    static std::string FilePath();
    // A directory that wins over the run's data directory (tests); empty: the run's again.
    static void SetDirectory(std::string dir) { directory_ = std::move(dir); }

    // Forgets the calls in memory, and the recording SDKs' state (initialised, handlers); the file
    // is left as it is. For tests and a fresh process state.
    static void Clear();

private:
    static inline std::vector<AnalyticsCall> calls_;
    static inline std::uint64_t seq_ = 0;
    static inline std::string directory_;
    static inline bool warned_ = false;
};

}  // namespace game
