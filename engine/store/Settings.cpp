/*
 * Keeps named JSON sections in one in-memory state that every method here shares. Load resets that
 * state before reading the file, Section and SetSection touch memory alone, and Save writes the
 * whole object back once something changed. Nothing locks the state, so calls must not overlap
 * across threads.
 */
#include "engine/store/Settings.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

struct State {
    std::string dir;
    nlohmann::json sections = nlohmann::json::object();
    // Set by a SetSection that changes something and cleared by a successful Save; a failed Save
    // leaves it set, so the next call tries again.
    bool dirty = false;
};

State& S() {
    static State state;
    return state;
}

// To the first free `<path>.corrupt-<n>`; returns where it went, or empty when it could not move.
std::string MoveAside(const fs::path& path) {
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        fs::path target = path;
        target += ".corrupt-" + std::to_string(n);
        // With `.corrupt-1` and `.corrupt-2` taken, the file goes to `.corrupt-3`. A failed rename
        // ends the search instead of trying the next number.
        if (fs::exists(target, ec)) continue;
        fs::rename(path, target, ec);
        return ec ? std::string() : target.string();
    }
    return {};
}

}  // namespace

void Settings::Load(const std::string& dir) {
    Reset();
    State& s = S();
    s.dir = dir;
    if (dir.empty()) return;
    const fs::path path = fs::path(dir) / FileName();
    std::ifstream in(path, std::ios::binary);
    if (!in) return;  // no file yet: the first run on this machine
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    // The final false turns parse exceptions off: bad text, or an empty file, yields a discarded
    // value. An array such as `[1]` parses but is refused below.
    nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    if (!j.is_discarded() && j.is_object()) {
        s.sections = std::move(j);
        return;
    }
    const std::string moved = MoveAside(path);
    Log::Error("settings: " + path.string() + " is not a JSON object; " +
               (moved.empty() ? "it could not be moved aside, and is left as it is"
                              : "moved aside to " + moved) +
               "; starting with default settings");
    // Where it could not be moved, do not write over what may be a hand-edited file.
    if (moved.empty()) s.dir.clear();
}

// The pointer leads into the shared state, so don't keep it across Load, Reset or a SetSection of
// the same name.
const nlohmann::json* Settings::Section(const std::string& name) {
    const auto& sections = S().sections;
    auto it = sections.find(name);
    if (it == sections.end() || !it->is_object()) return nullptr;
    return &*it;
}

void Settings::SetSection(const std::string& name, nlohmann::json value) {
    State& s = S();
    auto it = s.sections.find(name);
    if (it != s.sections.end() && *it == value) return;
    s.sections[name] = std::move(value);
    s.dirty = true;
}

bool Settings::Save(std::string* error) {
    State& s = S();
    if (!s.dirty || s.dir.empty()) return true;
    std::error_code ec;
    fs::create_directories(s.dir, ec);
    const fs::path path = fs::path(s.dir) / FileName();
    fs::path temp = path;
    temp += ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        // Invalid UTF-8 is written as the replacement character; the default handler would throw
        // here.
        out << s.sections.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        // Buffered output may fail only when flushed, so flush before testing the stream.
        out.flush();
        if (!out) {
            if (error) *error = "settings: could not write " + temp.string();
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        if (error) *error = "settings: could not replace " + path.string() + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    s.dirty = false;
    return true;
}

void Settings::Reset() {
    State& s = S();
    s.dir.clear();
    s.sections = nlohmann::json::object();
    s.dirty = false;
}

}  // namespace engine
