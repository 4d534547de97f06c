/*
 * Reads a text asset into a caller's string: the name is checked before it becomes part of a path,
 * and the output is assigned only as the last step, past the failure returns.
 */
#include "engine/data/TextResources.h"

#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/data/Assets.h"

namespace engine {

bool TextResources::Load(std::string_view name, std::string& out) {
    if (!Assets::IsPlainName(name)) {
        Log::Error("text resource \"" + std::string(name) +
                   "\": not a text name (a file of text/ without .txt; no path, slash or \"..\")");
        return false;
    }
    const std::string file = Assets::Path("text", name, ".txt");
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Log::Error("text resource \"" + std::string(name) + "\": cannot open " + file);
        return false;
    }
    std::ostringstream text;
    // An empty file sets failbit on text, not on in, so it loads as an empty string.
    text << in.rdbuf();
    if (in.bad()) {
        Log::Error("text resource \"" + std::string(name) + "\": cannot read " + file);
        return false;
    }
    out = std::move(text).str();
    return true;
}

}  // namespace engine
