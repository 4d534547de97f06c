#pragma once

#include <string>
#include <string_view>

namespace engine {

// Text files by name: assets/text/NAME.txt, read whole with every byte as it is on disk (no
// newline translation, no encoding change, no trailing newline added or dropped).
class TextResources {
public:
    // False, with an error logged, for a name that is not a plain file name (a path, "..") or a
    // file that cannot be read; `out` is then left as it was.
    static bool Load(std::string_view name, std::string& out);
};

}  // namespace engine
