#pragma once

// What every target shares: the engine's error log kept quiet (a fuzzer feeds millions of bad
// inputs; each is logged once) and a check that fails like a crash.

#include <cstdio>
#include <cstdlib>

#include "engine/core/Log.h"

#define FUZZ_CHECK(cond)                                                              \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

inline void QuietLogs() { engine::Log::SetConsole(false); }
