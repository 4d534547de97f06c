// Input scripts (--input-script): checked whole; a refused one names its line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/app/InputScript.h"

// Feeds arbitrary bytes to the input script parser and checks both outcomes: a refusal leaves no
// lines behind, an accepted script is in time order.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::InputScript script;
    std::string error;
    if (!engine::InputScript::Parse(text, script, &error)) {
        FUZZ_CHECK(error.rfind("line ", 0) == 0);
        FUZZ_CHECK(script.Lines().empty());
        return 0;
    }
    double last = 0;
    for (const engine::ScriptLine& line : script.Lines()) {
        // Equal times pass; a negative first time fails against the starting 0, and so does NaN.
        FUZZ_CHECK(line.time >= last);
        last = line.time;
    }
    return 0;
}
