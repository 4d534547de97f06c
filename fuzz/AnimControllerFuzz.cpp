// Animation-controller files: parsed, and a refused file explained in one bounded line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/anim/AnimatorController.h"

// Feeds arbitrary bytes to the controller parser with logging silenced, and checks the error text
// whenever no controller comes back.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto controller = engine::AnimatorController::Parse(text, "fuzz.json", error);
    // An accepted controller is not examined further; for those inputs the run only shows that
    // parsing finishes.
    if (!controller) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(error.size() < 2000);
    }
    return 0;
}
