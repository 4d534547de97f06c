#pragma once

#include "engine/core/Core.h"

namespace engine {
class Registry;
class Text;
}  // namespace engine

namespace game {

// The panel that ends a level: decides victory when it first opens, has the finish or failure
// reported, raises the level on a win, shows the header and the money won, and its button stores
// the money, fades into a reload of the level and saves.
class EndScreenController : public engine::Component {
public:
    engine::Ref<engine::Text> header;       // "LEVEL n\nCOMPLETED" or "You Lose"
    engine::Ref<engine::Text> description;  // " " + the money won in this match

    // The fade of NextButton: each half lasts 1 / 2 s.
    static constexpr float kFadeMultiplier = 2.0f;

    void OnStart() override;
    void OnFrame() override;

    void Up(bool isVictory);
    void NextButton();

    // The first fighter of the roster is the player's. An empty roster (the player and the last
    // opponent gone in one frame) is no victory.
    static bool IsVictory();
    // What the panel decided when it opened (false until then).
    bool Decided() const { return decided_; }
    bool Victory() const { return victory_; }

    static void Register(engine::Registry& r);

private:
    bool decided_ = false;
    bool victory_ = false;
};

}  // namespace game
