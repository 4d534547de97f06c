#pragma once

namespace game {

// The seam through which the game controller reports a level's start, finish and failure to the
// analytics services. Until the services are wired in, the calls are only counted, which is what
// the match tests and the run report look at.
struct LevelReportCounts {
    int initialised = 0;
    int starts = 0;
    int finishes = 0;
    int fails = 0;
    int lastLevel = -1;
    int lastSeconds = -1;
};

class LevelReports {
public:
    LevelReports() = delete;
    using Counts = LevelReportCounts;

    static void InitGameAnalytics() { ++counts_.initialised; }
    static void Start(int level) {
        ++counts_.starts;
        counts_.lastLevel = level;
    }
    static void Finish(int level, int seconds) {
        ++counts_.finishes;
        counts_.lastLevel = level;
        counts_.lastSeconds = seconds;
    }
    static void Fail(int level, int seconds) {
        ++counts_.fails;
        counts_.lastLevel = level;
        counts_.lastSeconds = seconds;
    }

    static const Counts& Recorded() { return counts_; }
    static void ResetCounts() { counts_ = {}; }

private:
    static inline Counts counts_;
};

}  // namespace game
