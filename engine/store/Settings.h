#pragma once

// Settings that outlive a run and belong to this machine rather than to the player's progress:
// the window's size, place and fullscreen state, a quality preset... One small JSON file,
// `<data dir>/settings.json`, an object of sections by name; each part of the engine owns its
// section and reads it back as it wrote it.
//
// The file is read once at start and written once at the end (atomically: a new file renamed over
// the old one), so a run that is killed mid-way leaves the last good file. A file that is not a
// JSON object is moved aside to `settings.json.corrupt-<n>` (kept, never deleted), logged, and the
// run starts with no settings: nothing is lost and nothing crashes on a hand-edited file.

#include <nlohmann/json.hpp>
#include <string>

namespace engine {

class Settings {
public:
    // Reads `<dir>/settings.json`. A missing file is an empty set of settings. An empty `dir`
    // means no data directory: settings are kept for the run only and Save writes nothing.
    static void Load(const std::string& dir);
    // The section of that name, or null when there is none (or it is not an object).
    static const nlohmann::json* Section(const std::string& name);
    // Replaces the section; it is written by the next Save.
    static void SetSection(const std::string& name, nlohmann::json value);
    // Writes the file when a section changed since Load. False, with `error` set, when it could
    // not be written (the old file is then left as it was).
    static bool Save(std::string* error = nullptr);
    // Forgets everything (tests, and the end of a run).
    static void Reset();

    static std::string FileName() { return "settings.json"; }
};

}  // namespace engine
