#pragma once

// The JSON report a run writes at exit (--report FILE). The app fills the basic facts of the run;
// any module or the game adds its own sections:
//
//   Report::AddSection("roster", [](nlohmann::ordered_json& out) { out = ...; });
//
// Each writer fills the value under its name, called once when the report is written (the scene
// of the run is still active then). Sections appear after the basics, in the order added.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace engine {

struct RunFacts {
    std::string scene;          // the active scene's name at exit
    std::uint64_t frames = 0;   // frames run
    double gameSeconds = 0;     // game clock (scaled)
    double realSeconds = 0;     // unscaled clock the loop fed the frames
    double wallSeconds = 0;     // measured time of the run
    std::uint64_t objects = 0;  // objects of the active scene at exit
    std::uint64_t seed = 0;
    float frameTime = 0;  // fixed frame time of a headless run
    std::string runner;   // "headless" or "window"
    // Frame-time figures (FrameStats::ToJson); left out of the report when null.
    nlohmann::ordered_json frameTimes;
    // Where the start's time and memory went (Startup::ToJson); left out when null.
    nlohmann::ordered_json startup;
};

class Report {
public:
    using Writer = std::function<void(nlohmann::ordered_json& section)>;
    // A second section of the same name replaces the first (in its place).
    static void AddSection(std::string name, Writer writer);
    static void RemoveSection(const std::string& name);
    static void ClearSections();

    static nlohmann::ordered_json Compose(const RunFacts& facts);
    // Writes the JSON to `path` whole or not at all (a temporary file renamed into place).
    // False, with `error` set, when it cannot be written.
    static bool Write(const std::string& path, const nlohmann::ordered_json& report,
                      std::string* error);
};

}  // namespace engine
