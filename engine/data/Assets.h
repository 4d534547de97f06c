#pragma once

// Where the game's data files live: a root directory holding scenes/, templates/, text/, anim/,
// sprites/. The default is the source tree's assets/ (compiled in), so tests and a freshly built
// binary find their data without setup; the app moves it with --assets or BALLARENA_ASSETS.

#include <string>
#include <string_view>

namespace engine {

class Assets {
public:
    static const std::string& Root();
    // An empty directory restores the compiled-in default.
    static void SetRoot(std::string directory);
    static const std::string& DefaultRoot();

    // Root()/folder/name+extension, e.g. Path("scenes", "Demo", ".json").
    static std::string Path(std::string_view folder, std::string_view name,
                            std::string_view extension);

    // A name that can only mean a file directly inside its folder: not empty, no '/', '\\' or
    // NUL, no "..", not starting with '.', no control characters. Every lookup by name goes
    // through this so that data can never reach outside the asset folders.
    static bool IsPlainName(std::string_view name);
};

}  // namespace engine
