/*
 * Keeps one process-wide list of named section writers, composes their output with a run's basic
 * facts into ordered JSON, and puts such JSON on disk. Compose runs the registered writers; Write
 * never touches the list and takes the value it is given.
 */
#include "engine/app/Report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

namespace engine {
namespace {

std::vector<std::pair<std::string, Report::Writer>>& Sections() {
    // Built at the first call, so a section can be registered even while other files' static
    // objects are still being set up.
    static std::vector<std::pair<std::string, Report::Writer>> sections;
    return sections;
}

}  // namespace

void Report::AddSection(std::string name, Writer writer) {
    for (auto& [n, w] : Sections())
        if (n == name) {
            w = std::move(writer);
            return;
        }
    Sections().emplace_back(std::move(name), std::move(writer));
}

void Report::RemoveSection(const std::string& name) {
    auto& s = Sections();
    std::erase_if(s, [&name](const auto& entry) { return entry.first == name; });
}

void Report::ClearSections() { Sections().clear(); }

nlohmann::ordered_json Report::Compose(const RunFacts& f) {
    nlohmann::ordered_json r;
    r["scene"] = f.scene;
    r["frames"] = f.frames;
    r["gameSeconds"] = f.gameSeconds;
    r["realSeconds"] = f.realSeconds;
    r["wallSeconds"] = f.wallSeconds;
    r["objects"] = f.objects;
    r["seed"] = f.seed;
    r["frameTime"] = f.frameTime;
    r["runner"] = f.runner;
    if (!f.frameTimes.is_null()) r["frameTimes"] = f.frameTimes;
    if (!f.startup.is_null()) r["startup"] = f.startup;
    // By index: a writer may add another section, which then is written too.
    for (std::size_t i = 0; i < Sections().size(); ++i) {
        // A copy, not a reference: a writer that adds or removes sections can move or destroy the
        // list's entries while it is still running.
        auto [name, writer] = Sections()[i];
        // Starts as null, which is what the report shows for an empty writer or one that sets
        // nothing.
        nlohmann::ordered_json section;
        if (writer) writer(section);
        r[name] = std::move(section);
    }
    return r;
}

bool Report::Write(const std::string& path, const nlohmann::ordered_json& report,
                   std::string* error) {
    // Text from the game (names typed by the player) may not be valid UTF-8; never throw on it.
    const std::string text =
        report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Flushing pushes buffered bytes out now, so a full disk shows in the stream's state
        // before the rename.
        out.flush();
        if (!out) {
            if (error) *error = "cannot write the report " + temp + ": " + std::strerror(errno);
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        if (error)
            *error = "cannot move the report into place at " + path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace engine
