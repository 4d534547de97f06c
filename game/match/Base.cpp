#include "game/match/Base.h"

#include "engine/core/Log.h"
#include "engine/store/JsonRecord.h"
#include "engine/store/Store.h"
#include "game/match/Save.h"

namespace game {

void Base::OnLoad() {
    if (!engine::Store::HasKey(kKey)) return;
    const std::string text = engine::Store::GetString(kKey);
    Save save(lvl, name, money);
    std::string error;
    if (!engine::FromJson(text, save, &error)) {
        // Keep a copy first: the next OnSave replaces "Save", and this text may be the only
        // trace of the player's progress.
        engine::Store::SetString(kBadKey, text);
        engine::Log::Error("saved progress under \"Save\" is not a valid record (" + error +
                           "); kept the progress in memory, the text is kept under \"Save.bad\"");
        return;
    }
    lvl = save.lvl;
    name = save.name;
    money = save.money;
}

void Base::OnSave() {
    const Save save(lvl, name, money);
    engine::Store::SetString(kKey, engine::ToJson(save));
}

void Base::ResetToDefaults() {
    lvl = 0;
    name = "Player";
    money = 0;
}

}  // namespace game
