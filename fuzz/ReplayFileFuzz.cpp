// Recordings (--replay): read whole before anything runs; a refused one is one line naming its
// line, and one that is accepted writes out again to text that reads back to the same recording.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/app/Replay.h"
#include "engine/data/Assets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::Recording recording;
    std::string error;
    if (!engine::ParseRecording(text, recording, &error)) {
        FUZZ_CHECK(error.rfind("line ", 0) == 0);
        FUZZ_CHECK(error.find('\n') == std::string::npos);
        return 0;
    }
    // Every frame's events lie inside the event list, in order: the runner indexes by them.
    FUZZ_CHECK(recording.frameEnd.size() == recording.deltas.size());
    std::size_t last = 0;
    for (std::size_t end : recording.frameEnd) {
        FUZZ_CHECK(end >= last);
        last = end;
    }
    FUZZ_CHECK(last == recording.events.size());
    FUZZ_CHECK(recording.screenWidth >= 1 && recording.screenHeight >= 1);
    FUZZ_CHECK(recording.pixelScale > 0 && recording.frameTime > 0);
    // The scene is loaded from the scene folder by this name: never a path out of it.
    FUZZ_CHECK(engine::Assets::IsPlainName(recording.scene));

    const std::string again = engine::FormatRecording(recording);
    engine::Recording back;
    FUZZ_CHECK(engine::ParseRecording(again, back, &error));
    FUZZ_CHECK(engine::FormatRecording(back) == again);
    return 0;
}
