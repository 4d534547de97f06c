/*
 * Settles a match's outcome once in OnStart, then refreshes the panel's text in OnFrame for as
 * long as the roster has fighters. Victory is read from the controller's roster, and the money won
 * is the gap between the controller's live coins and the saved money. NextButton closes that gap
 * by storing the coins.
 */
#include "game/ui/EndScreenController.h"

#include <string>

#include "engine/data/Registry.h"
#include "engine/data/SceneFade.h"
#include "engine/data/SceneManager.h"
#include "engine/ui/Text.h"
#include "game/fighters/MovingControl.h"
#include "game/fighters/PlayerController.h"
#include "game/match/Base.h"
#include "game/match/GameController.h"

namespace game {

using namespace engine;

namespace {

// A missing controller counts as an empty roster, so OnFrame then leaves the text alone.
bool RosterEmpty() {
    const GameController* gc = GameController::gController.Get();
    return !gc || gc->players.empty();
}

}  // namespace

bool EndScreenController::IsVictory() {
    const GameController* gc = GameController::gController.Get();
    if (!gc || gc->players.empty()) return false;
    const MovingControl* first = gc->players.front().Get();
    // An entry whose fighter no longer exists is no victory either.
    return first && first->GetComponent<PlayerController>() != nullptr;
}

void EndScreenController::OnStart() {
    victory_ = IsVictory();
    decided_ = true;
    GameController* gc = GameController::gController.Get();
    if (victory_) {
        // The finish is reported while Base::lvl still holds the old number. The level goes up
        // before Up builds the header, so a win at 3 reads "LEVEL 4".
        if (gc) gc->OnFinishLvl();
        ++Base::lvl;
    } else if (gc) {
        gc->OnFailedLvl();
    }
    Up(IsVictory());
}

void EndScreenController::OnFrame() {
    // The last fighter gone behind the open panel: keep what it shows rather than turn a win
    // into "You Lose" with nobody left.
    if (RosterEmpty()) return;
    Up(IsVictory());
}

void EndScreenController::Up(bool isVictory) {
    if (header)
        header->SetText(isVictory ? "LEVEL " + std::to_string(Base::lvl) + "\nCOMPLETED"
                                  : "You Lose");
    const GameController* gc = GameController::gController.Get();
    // With 130 live coins and 100 saved, the panel shows 30.
    const int won = gc ? gc->coins - Base::money : 0;
    if (description) description->SetText(" " + std::to_string(won));
}

void EndScreenController::NextButton() {
    // The coins must be stored before OnSave runs below.
    if (const GameController* gc = GameController::gController.Get()) Base::money = gc->coins;
    SceneFade::Begin(SceneManager::ActiveSceneName(), Color{0.0f, 0.0f, 0.0f, 1.0f},
                     kFadeMultiplier);
    // Saved now; the scene is replaced only once the fade has covered the screen.
    Base::OnSave();
}

void EndScreenController::Register(Registry& r) {
    r.Component<EndScreenController>("EndScreenController")
        .Field("header", &EndScreenController::header)
        .Field("description", &EndScreenController::description)
        .Method("NextButton", &EndScreenController::NextButton);
}

}  // namespace game
