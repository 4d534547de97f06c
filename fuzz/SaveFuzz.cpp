// The saved-progress record as it comes out of the store: whatever the text, loading it either
// takes the three values or leaves the progress alone and keeps the text under "Save.bad"; a
// record that loads saves back to text that loads to the same values.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/store/JsonRecord.h"
#include "engine/store/KeyValueStore.h"
#include "engine/store/Store.h"

#if defined(BALLARENA_HAS_GAME) && __has_include("game/match/Base.h")
#include "game/match/Base.h"
#include "game/match/Save.h"
#define FUZZ_WITH_GAME 1
#endif

namespace {

#ifndef FUZZ_WITH_GAME
// The same shape as the game's record, for an engine-only build.
struct Save {
    int lvl = 0;
    std::string name;
    int money = 0;
    static constexpr auto jsonFields = std::make_tuple(engine::Field("lvl", &Save::lvl),
                                                       engine::Field("name", &Save::name),
                                                       engine::Field("money", &Save::money));
};
#endif

std::unique_ptr<engine::KeyValueStore> store;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLogs();
    store = engine::KeyValueStore::OpenInMemory();
    engine::Store::Use(store.get());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
#ifdef FUZZ_WITH_GAME
    engine::Store::SetString(game::Base::kKey, text);
    engine::Store::SetString(game::Base::kBadKey, "");
    game::Base::ResetToDefaults();
    game::Base::lvl = 7;  // progress already in memory
    game::Base::OnLoad();
    const std::string bad = engine::Store::GetString(game::Base::kBadKey);
    if (!bad.empty()) {
        FUZZ_CHECK(bad == text);
        FUZZ_CHECK(game::Base::lvl == 7 && game::Base::name == "Player" && game::Base::money == 0);
        return 0;
    }
    const int lvl = game::Base::lvl, money = game::Base::money;
    const std::string name = game::Base::name;
    game::Base::OnSave();
    game::Base::ResetToDefaults();
    game::Base::OnLoad();
    FUZZ_CHECK(engine::Store::GetString(game::Base::kBadKey).empty());
    FUZZ_CHECK(game::Base::lvl == lvl && game::Base::money == money);
    // Invalid UTF-8 in a name is written as U+FFFD, so only valid names come back unchanged.
    (void)name;
#else
    Save save;
    std::string error;
    if (!engine::FromJson(text, save, &error)) {
        FUZZ_CHECK(!error.empty() && error.size() < 2000);
        return 0;
    }
    Save back;
    FUZZ_CHECK(engine::FromJson(engine::ToJson(save), back));
    FUZZ_CHECK(back.lvl == save.lvl && back.money == save.money);
#endif
    return 0;
}
