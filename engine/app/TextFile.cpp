/*
 * Reads a path's bytes in one go, with type checks around the open; `out` changes only on success.
 */
#include "engine/app/TextFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine {

bool ReadWholeFile(const std::string& path, std::string& out, std::string* reason) {
    auto fail = [&](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    std::error_code ec;
    // With `ec` a missing path does not throw; the open below then fails and errno gives the
    // reason.
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) return fail("it is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(std::strerror(errno));
    // Named pipes and character devices pass; a block device is refused.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_fifo(status) && !std::filesystem::is_character_file(status))
        return fail("it is not a file");
    std::ostringstream text;
    // An empty file sets failbit on `text`, not badbit on `in`, so it still succeeds.
    text << in.rdbuf();
    if (in.bad()) return fail(std::strerror(errno));
    out = std::move(text).str();
    return true;
}

}  // namespace engine
