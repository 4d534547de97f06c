/*
 * Records frame times in two places and turns them into summaries. Add puts each frame both in a
 * vector that grows with the run and in a fixed ring of the latest frames. Total, Stage and ToJson
 * read the vector past its warm-up head, while LiveTotal and FormatLive read the ring, warm-up
 * included. Summarize sorts what it is given, so its callers here hand it a copy of the times and
 * the records stay in frame order.
 */
#include "engine/app/FrameStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {
namespace {

constexpr float kOver16 = 1000.0f / 60.0f;
constexpr float kOver33 = 1000.0f / 30.0f;

// Nearest rank of percentile p (0..100) in n sorted values: the ceil(p n / 100)-th, 1-based.
std::size_t Rank(double p, std::size_t n) {
    // For p = 95 and n = 10 the product is 9.5, so the rank is 10 and the index 9; for p = 50 it
    // is rank 5, index 4. The lower clamp keeps p = 0 from wrapping below index 0. n must be at
    // least 1.
    const auto r = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(n)));
    return std::clamp<std::size_t>(r, 1, n) - 1;
}

// A tenth of a microsecond: headless frames take a few microseconds.
double Round4(double v) { return std::round(v * 10000.0) / 10000.0; }

// `budgets` adds the two over-budget counts, which ToJson asks for on whole frames but not on
// single stages.
nlohmann::ordered_json FiguresJson(const TimeFigures& f, bool budgets) {
    nlohmann::ordered_json j;
    j["meanMs"] = Round4(f.mean);
    j["p50Ms"] = Round4(f.p50);
    j["p95Ms"] = Round4(f.p95);
    j["p99Ms"] = Round4(f.p99);
    j["maxMs"] = Round4(f.max);
    if (budgets) {
        j["over16ms"] = f.over16;
        j["over33ms"] = f.over33;
    }
    return j;
}

}  // namespace

// The names become the keys of "stages" in ToJson, so changing one changes the report.
const char* FrameStageName(FrameStage stage) {
    switch (stage) {
        case FrameStage::Input:
            return "input";
        case FrameStage::Update:
            return "update";
        case FrameStage::Render:
            return "render";
        case FrameStage::Present:
            return "present";
    }
    return "?";
}

TimeFigures Summarize(std::vector<float>& ms) {
    TimeFigures f;
    f.count = ms.size();
    // Rank and back() below both need at least one value.
    if (ms.empty()) return f;
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (float v : ms) {
        // The sum is a double, so a long run of small floats does not lose precision. The
        // comparisons add 0 or 1, and a frame exactly on a limit does not count as over it.
        sum += v;
        f.over16 += v > kOver16;
        f.over33 += v > kOver33;
    }
    const std::size_t n = ms.size();
    f.mean = sum / static_cast<double>(n);
    f.p50 = ms[Rank(50, n)];
    f.p95 = ms[Rank(95, n)];
    f.p99 = ms[Rank(99, n)];
    f.max = ms.back();
    return f;
}

FrameStats::FrameStats() {
    frames_.reserve(10 * 60 * 60);
    // LiveTotal puts at most kLiveFrames values in here, so it does not allocate.
    scratch_.reserve(kLiveFrames);
}

void FrameStats::Add(const FrameRecord& frame) {
    ++seen_;
    frames_.push_back(frame);
    // liveNext_ is the slot to write next. Once the ring is full that slot holds the oldest frame,
    // which is overwritten while liveCount_ stays at kLiveFrames.
    live_[liveNext_] = frame;
    liveNext_ = (liveNext_ + 1) % kLiveFrames;
    liveCount_ = std::min(liveCount_ + 1, kLiveFrames);
}

void FrameStats::Clear() {
    seen_ = 0;
    frames_.clear();
    // The ring's old records stay in place; a zero count is what hides them.
    liveCount_ = liveNext_ = 0;
}

// A run of 40 frames skips 20, one of 100 skips 30, and a single frame is kept. The result never
// exceeds frames_.size(), because Add and Clear change seen_ and frames_ together; Kept relies on
// that for its start iterator.
std::uint64_t FrameStats::WarmupFrames() const { return std::min(kWarmupFrames, seen_ / 2); }

std::vector<FrameRecord> FrameStats::Kept() const {
    return {frames_.begin() + static_cast<std::ptrdiff_t>(WarmupFrames()), frames_.end()};
}

TimeFigures FrameStats::Total() const {
    std::vector<float> ms;
    ms.reserve(frames_.size());
    for (std::size_t i = WarmupFrames(); i < frames_.size(); ++i) ms.push_back(frames_[i].totalMs);
    return Summarize(ms);
}

TimeFigures FrameStats::Stage(FrameStage stage) const {
    std::vector<float> ms;
    ms.reserve(frames_.size());
    const auto s = static_cast<std::size_t>(stage);
    for (std::size_t i = WarmupFrames(); i < frames_.size(); ++i)
        ms.push_back(frames_[i].stageMs[s]);
    return Summarize(ms);
}

nlohmann::ordered_json FrameStats::ToJson() const {
    nlohmann::ordered_json j;
    const TimeFigures total = Total();
    j["warmupFrames"] = WarmupFrames();
    j["frames"] = total.count;
    const nlohmann::ordered_json figures = FiguresJson(total, true);
    // Copied key by key so that the figures sit at the top level beside "frames" and not in an
    // object of their own.
    for (const auto& [k, v] : figures.items()) j[k] = v;
    nlohmann::ordered_json stages;
    for (int s = 0; s < kFrameStageCount; ++s) {
        const auto stage = static_cast<FrameStage>(s);
        stages[FrameStageName(stage)] = FiguresJson(Stage(stage), false);
    }
    j["stages"] = std::move(stages);
    // Per-frame counts of what was drawn: the mean and the largest frame.
    struct Count {
        const char* name;
        std::uint32_t FrameDrawCounts::* member;
    };
    // Pointers to members let one loop handle each count; a new one needs just a row here.
    const Count counts[] = {{"drawCalls", &FrameDrawCounts::drawCalls},
                            {"triangles", &FrameDrawCounts::triangles},
                            {"shadowCasters", &FrameDrawCounts::shadowCasters},
                            {"pixels", &FrameDrawCounts::pixels},
                            {"uiDraws", &FrameDrawCounts::uiDraws},
                            {"uiTextures", &FrameDrawCounts::uiTextures}};
    nlohmann::ordered_json draws;
    for (const Count& c : counts) {
        double sum = 0;
        std::uint32_t most = 0;
        for (std::size_t i = WarmupFrames(); i < frames_.size(); ++i) {
            const std::uint32_t v = frames_[i].draws.*c.member;
            sum += v;
            most = std::max(most, v);
        }
        const double n = static_cast<double>(total.count);
        // total.count is the number of frames the loop above walked, as Total skips the same
        // warm-up. Means keep one decimal: 12.34 becomes 12.3.
        draws[c.name] = {{"mean", total.count ? std::round(sum / n * 10.0) / 10.0 : 0.0},
                         {"max", most}};
    }
    j["perFrame"] = std::move(draws);
    return j;
}

TimeFigures FrameStats::LiveTotal() const {
    scratch_.clear();
    for (std::size_t i = 0; i < liveCount_; ++i) scratch_.push_back(live_[i].totalMs);
    return Summarize(scratch_);
}

void FrameStats::FormatLive(std::string& out) const {
    const TimeFigures f = LiveTotal();
    std::array<double, kFrameStageCount> stage{};
    FrameDrawCounts last;
    for (std::size_t i = 0; i < liveCount_; ++i)
        for (int s = 0; s < kFrameStageCount; ++s) stage[s] += live_[i].stageMs[s];
    if (liveCount_) {
        for (double& s : stage) s /= static_cast<double>(liveCount_);
        // The newest frame is in the slot before liveNext_. Adding kLiveFrames first keeps the
        // unsigned subtraction from wrapping: liveNext_ = 0 gives slot 119.
        last = live_[(liveNext_ + kLiveFrames - 1) % kLiveFrames].draws;
    }
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "%.0f fps  mean %.2f  p95 %.2f  max %.2f ms\n"
                  "input %.2f  update %.2f  render %.2f  present %.2f ms\n"
                  "%u draws  %u triangles  %u casters  %.2f Mpx",
                  f.mean > 0 ? 1000.0 / f.mean : 0.0, f.mean, f.p95, f.max, stage[0], stage[1],
                  stage[2], stage[3], last.drawCalls, last.triangles, last.shadowCasters,
                  last.pixels / 1e6);
    out.assign(buf);
}

}  // namespace engine
