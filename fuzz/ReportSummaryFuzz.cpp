// Run reports (--summary): any text is summarised or refused, never walked without bound.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/app/ReportSummary.h"
#include "engine/json/JsonValue.h"

// Parses arbitrary bytes as JSON and summarises what parses, checking that a refusal has a short
// reason and a summary starts with its fixed heading.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::JsonDocument doc;
    std::string error;
    if (!engine::JsonDocument::Parse(text, doc, &error)) {
        FUZZ_CHECK(!error.empty() && error.size() < 400);
        return 0;
    }
    // Valid JSON can also be a bare number or an array; SummarizeReport is only given objects.
    if (!doc.Root().IsObject()) return 0;
    const std::string summary = engine::SummarizeReport(doc.Root());
    FUZZ_CHECK(summary.rfind("Ball Arena: ", 0) == 0);
    return 0;
}
