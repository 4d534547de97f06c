#pragma once

// Linked GL programs kept on disk as the driver's own binaries (glProgramBinary), so that a later
// start links none from source. Mesa sets up its GLSL compiler's built-in functions at the first
// compile in a process, about 6.5 MB kept for the life of the context (llvmpipe, warm shader
// cache or not): a start whose every program comes from binaries never pays it, nor the compile
// time.
//
// A binary is keyed by the two sources and the driver's vendor, renderer, version and GLSL
// version; one the driver refuses (another build of it, a damaged file) is compiled from source
// again and replaced. Without a directory, or where the context has no binary format, every
// program is compiled, as before. Files are written whole under a temporary name and renamed.

#include <string>

namespace engine {

class ProgramCache {
public:
    // Where the binaries are kept ("" : nowhere, the default). Made when first written.
    static void SetDirectory(std::string dir);
    static const std::string& Directory();

    // A program linked from `vs` and `fs` in the current context, from the directory when it
    // holds one this driver takes, else compiled (and then stored); 0 with the reason when the
    // sources do not compile or link. The shader objects are gone by the return.
    static unsigned Link(const char* vs, const char* fs, std::string* error = nullptr);

    struct Counts {
        int loaded = 0;    // from a binary
        int compiled = 0;  // from source
        int stored = 0;    // binaries written
        int refused = 0;   // binaries found but not taken by the driver
    };
    static const Counts& Totals();
    static void ResetTotals();
    // The file a pair of sources is kept in, for the current context ("" without a directory).
    static std::string PathFor(const char* vs, const char* fs);
};

}  // namespace engine
