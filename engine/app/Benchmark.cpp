/*
 * Prepares a benchmark run and turns its frame-time figures into text. The defaults go into the
 * options after the command line is parsed; once the run is over, the two formatters read the same
 * JSON section. Both fetch numbers through Num and print times through Ms, so a missing or oddly
 * typed entry shows as zero instead of throwing.
 */
#include "engine/app/Benchmark.h"

#include <cstdio>

namespace engine {
namespace {

using Json = nlohmann::ordered_json;

// Accepts integers as well as fractions and hands both back as double, which is why the counts
// below are printed with %.0f.
double Num(const Json& j, const char* key) {
    if (!j.is_object()) return 0.0;
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Times below a millisecond (headless frames) need more digits to say anything.
std::string Ms(double ms) {
    // For example 0.05 gives 0.0500, 7.912 gives 7.91 and 16.68 gives 16.7.
    char buf[32];
    std::snprintf(buf, sizeof buf, ms < 0.1 ? "%.4f" : ms < 10 ? "%.2f" : "%.1f", ms);
    return buf;
}

}  // namespace

void ApplyBenchmarkDefaults(AppOptions& o, std::uint64_t seed) {
    o.autopilot = true;
    if (!o.seed) o.seed = seed;
    // A frame count given on the command line sets the length too, so the 30 seconds must not be
    // added and cut it short.
    if (!o.seconds && !o.frames) o.seconds = kBenchmarkSeconds;
    if (!o.vsync) o.vsync = false;
    if (!o.maxFps) o.maxFps = 0;
    // Not the remembered window nor one fitted to the display: the same picture on every device.
    if (!o.windowWidth || !o.windowHeight) {
        // Width and height are replaced as a pair: one without the other is no size.
        o.windowWidth = 1280;
        o.windowHeight = 720;
    }
}

std::string FormatFrameFigures(const Json& f) {
    if (!f.is_object() || !f.contains("frames")) return "";
    std::string out;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "  frames     %.0f after %.0f of warm-up: mean %s, p50 %s, p95 %s, p99 %s, max %s "
                  "ms\n",
                  Num(f, "frames"), Num(f, "warmupFrames"), Ms(Num(f, "meanMs")).c_str(),
                  Ms(Num(f, "p50Ms")).c_str(), Ms(Num(f, "p95Ms")).c_str(),
                  Ms(Num(f, "p99Ms")).c_str(), Ms(Num(f, "maxMs")).c_str());
    out += buf;
    std::snprintf(buf, sizeof buf, "  budget     %.0f frames over 16.7 ms, %.0f over 33.3 ms\n",
                  Num(f, "over16ms"), Num(f, "over33ms"));
    out += buf;
    if (auto it = f.find("stages"); it != f.end() && it->is_object()) {
        out += "  stages    ";
        // In the frame's own order, whatever order the reader kept the keys in.
        for (const char* name : {"input", "update", "render", "present"}) {
            auto s = it->find(name);
            if (s == it->end()) continue;
            out += std::string(" ") + name + " " + Ms(Num(*s, "meanMs")) + " (p95 " +
                   Ms(Num(*s, "p95Ms")) + ")";
        }
        out += " ms\n";
    }
    if (auto it = f.find("perFrame"); it != f.end() && it->is_object()) {
        const Json& p = *it;
        // The section is const, and operator[] on a const object must not be given a missing key,
        // so contains comes first.
        auto mean = [&](const char* k) { return p.contains(k) ? Num(p[k], "mean") : 0.0; };
        std::snprintf(buf, sizeof buf,
                      "  drawn      %.0f draw calls, %.0f triangles, %.0f shadow casters, %.2f Mpx "
                      "a frame; interface %.1f draws on %.1f textures\n",
                      mean("drawCalls"), mean("triangles"), mean("shadowCasters"),
                      mean("pixels") / 1e6, mean("uiDraws"), mean("uiTextures"));
        out += buf;
    }
    return out;
}

std::string BenchmarkResultLine(const Json& f, const BenchmarkFacts& facts) {
    std::string line = "benchmark: " + facts.runner;
    if (facts.width > 0) line += " " + std::to_string(facts.width) + "x" + std::to_string(facts.height);
    if (!facts.render.empty()) line += ", " + facts.render;
    if (!facts.gl.empty()) line += ", " + facts.gl;
    // A mean of 8 ms reads as 125 fps; a zero mean prints 0 fps instead of dividing by it.
    const double mean = Num(f, "meanMs");
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  ": %.0f frames, p50 %s ms, p95 %s ms, p99 %s ms, %.0f fps mean, %.0f over 16.7 ms",
                  Num(f, "frames"), Ms(Num(f, "p50Ms")).c_str(), Ms(Num(f, "p95Ms")).c_str(),
                  Ms(Num(f, "p99Ms")).c_str(), mean > 0 ? 1000.0 / mean : 0.0, Num(f, "over16ms"));
    line += buf;
    if (!facts.played.empty()) line += "; played " + facts.played;
    return line;
}

}  // namespace engine
