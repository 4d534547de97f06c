/*
 * Builds the paths of data files from one process-wide root directory and judges which names may
 * go into them. Path joins its parts unchecked, so a name that comes from data has to pass
 * IsPlainName first.
 */
#include "engine/data/Assets.h"

#ifndef BALLARENA_DEFAULT_ASSETS_DIR
#define BALLARENA_DEFAULT_ASSETS_DIR "assets"
#endif

namespace engine {
namespace {

std::string& RootStorage() {
    static std::string root = BALLARENA_DEFAULT_ASSETS_DIR;
    return root;
}

}  // namespace

const std::string& Assets::Root() { return RootStorage(); }

const std::string& Assets::DefaultRoot() {
    static const std::string root = BALLARENA_DEFAULT_ASSETS_DIR;
    return root;
}

// Trailing slashes go because Path adds its own: "data//" is stored as "data", while a lone "/" is
// kept.
void Assets::SetRoot(std::string directory) {
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    RootStorage() = directory.empty() ? DefaultRoot() : std::move(directory);
}

std::string Assets::Path(std::string_view folder, std::string_view name,
                         std::string_view extension) {
    std::string p = Root();
    p += '/';
    p += folder;
    p += '/';
    p += name;
    p += extension;
    return p;
}

bool Assets::IsPlainName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (char ch : name) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and wrongly count as
        // below 0x20.
        auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace engine
