#pragma once

#include <string>

namespace engine {

// Reads a whole regular file. False, with *reason ("it is a directory", "No such file or
// directory", ...), for anything that is not a readable file: opening a directory succeeds on
// Linux and reads as empty, which would pass for an empty file.
bool ReadWholeFile(const std::string& path, std::string& out, std::string* reason);

}  // namespace engine
