#pragma once

// What a test may assume of the machine it runs on. A developer's machine may lack a GL driver or
// an X server, and the tests that need one skip there; a CI machine is set up to have both, so
// when the CI variable is set (as .ci/run sets it) a missing one is a failure: a broken context
// must never pass CI as a row of skips.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace testenv {

// CI set to anything but "", "0" or "false".
inline bool InCi() {
    const char* ci = std::getenv("CI");
    if (!ci) return false;
    const std::string_view v(ci);
    return !v.empty() && v != "0" && v != "false";
}

}  // namespace testenv

// Skips the test, or fails it under CI, with the reason (streamable).
#define SKIP_UNLESS_CI(reason)                                                            \
    do {                                                                                  \
        if (::testenv::InCi())                                                            \
            GTEST_FAIL() << reason << " (CI is set: a missing environment is a failure)"; \
        else                                                                              \
            GTEST_SKIP() << reason;                                                       \
    } while (0)
