#pragma once

#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "game/match/CombatStats.h"
#include "game/match/EnemyMod.h"
#include "game/match/Modifiers.h"

namespace engine {
class LineRenderer;
class Registry;
}  // namespace engine

namespace game {

// The roster holds the fighters above this layer by declaration only: the match keeps and counts
// them and never calls them.
class MovingControl;

// The match state of one level scene: roster, flags, live money, nicknames, tuning, the
// templates opponents and effects are made from, and the match clock.
class GameController : public engine::Component {
public:
    // The instance of the current level scene; the next scene load overwrites it.
    static inline engine::Ref<GameController> gController;

    bool isStart = false;
    // Living fighters, the player's included, in joining order.
    std::vector<engine::Ref<MovingControl>> players;
    float DistMod = 0.0f;  // camera-to-player distance when the camera started (world units)
    engine::Template spawnPart;
    engine::Template enemy;
    std::vector<std::string> nicknames;
    bool isNicks = true;
    int coins = 0;
    Modifiers mods;
    bool isEndlessBullets = false;
    bool isOnelife = false;
    engine::Template ball;
    std::vector<EnemyMod> eMod;
    std::vector<engine::Ref<engine::SceneObject>> spawners;  // spawn points still free
    engine::Ref<engine::LineRenderer> lr;
    engine::Ref<engine::SceneObject> arrow;
    float time = 0.0f;  // real seconds since the match started
    CombatStats combat;  // counted by fighters and balls; read by the report

    // Searched for within this distance of a spawn point (world units).
    static constexpr float kSpawnSampleRadius = 5.0f;

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;

    // A uniformly drawn nickname; "" when the list is empty.
    std::string GetTextName() const;
    // The spawn and countdown sequence; run it on this controller.
    engine::Routine StartSpawn();

    void OnStartLvl();
    void OnFinishLvl();
    void OnFailedLvl();

    // The pieces of the "names" text between line feeds, empty pieces and carriage returns kept.
    static std::vector<std::string> SplitNicknames(const std::string& text);

    static void Register(engine::Registry& r);

private:
    void LoadNicknames();
};

}  // namespace game
