#pragma once

// Many seeded headless matches, each in its own process of this executable, `jobs` at a time, and
// what they add up to (app/BatchSummary.h). A match that crashes or exits non-zero is written
// down with its seed; the batch goes on.
//
// OUT/reports/SEED.json   every match's report
// OUT/logs/SEED.log       the output of a match that did not exit 0 (others leave none)
// OUT/summary.json        the statistics, with one row per match (so shards merge exactly)
// OUT/summary.svg         the picture
// OUT/throughput.json     wall seconds, matches per second, jobs, load average: not part of the
//                         summary, which depends on the seeds alone

#include <cstdint>
#include <string>
#include <vector>

namespace app {

struct BatchOptions {
    std::uint64_t firstSeed = 1;
    std::uint64_t count = 0;
    unsigned jobs = 0;  // 0: the number of cores
    std::string out = "batch";
    // Passed on to every match: --scene, --assets, --seconds, --frames, --frame-time,
    // --input-script, --autopilot (the autopilot plays unless an input script is given alone).
    std::vector<std::string> matchArgs;
};

// Runs the batch; 0 when every match ran, 1 when some crashed (all written) or the output could
// not be written (one error line).
int RunBatch(const BatchOptions& options, const std::string& self);

// Sums the summaries of shard directories into OUT (summary.json and summary.svg): the same as
// one batch over all their seeds. A seed in two shards is an error, as is a directory without a
// summary. 0 on success, 1 with one error line.
int MergeBatches(const std::string& out, const std::vector<std::string>& dirs);

}  // namespace app
