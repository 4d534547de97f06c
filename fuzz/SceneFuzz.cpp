// Scene text as a modder might write it: loaded with every engine (and game) type registered and,
// when it loads, run for a few frames. A refused file must say why in one bounded line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/app/EngineModules.h"
#include "engine/core/Core.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneLoader.h"

#if defined(BALLARENA_HAS_GAME) && __has_include("game/GameModule.h")
#include "game/GameModule.h"
#define FUZZ_WITH_GAME 1
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLogs();
    engine::Registry& registry = engine::Registry::Instance();
    engine::RegisterEngine(registry);
#ifdef FUZZ_WITH_GAME
    game::RegisterGame(registry);
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::LoadResult r = engine::SceneLoader::LoadText(text, "Fuzz", "fuzz.json");
    if (!r.scene) {
        FUZZ_CHECK(!r.error.empty());
        FUZZ_CHECK(r.error.size() < 2000);
        FUZZ_CHECK(r.error.find('\n') == std::string::npos);
        return 0;
    }
    engine::Time::Reset();
    for (int frame = 0; frame < 3; ++frame) {
        r.scene->RunFrame(1.0f / 60.0f);
        r.scene->EndFrame();
    }
    return 0;
}
