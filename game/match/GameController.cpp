/*
 * Carries one match from loading to its result: it reads nicknames and saved progress, brings the
 * opponents in, keeps the clock and reports the level's start and end to the analytics services.
 * OnCreate fills the state that later steps read. StartSpawn uses up the spawners list entry by
 * entry, announces its progress through MatchEvents and at last sets isStart, which lets OnFrame
 * advance the clock. The end reports take their duration from that clock and their level from
 * Base.
 */
#include "game/match/GameController.h"

#include <filesystem>
#include <string>

#include "engine/data/Assets.h"
#include "engine/data/Registry.h"
#include "engine/data/TextResources.h"
#include "engine/nav/NavMesh.h"
#include "engine/render/LineRenderer.h"
#include "game/match/Base.h"
#include "game/match/MatchEvents.h"
#include "game/platform/FBInitialize.h"
#include "game/platform/GameAnalyticsSdk.h"
#include "game/platform/MobileAnalytics.h"

namespace game {

using namespace engine;

// A line feed ends a piece, and whatever follows the last one is a piece too: "a\n\nb\n" gives
// "a", "", "b" and "", and an empty text gives one empty name.
std::vector<std::string> GameController::SplitNicknames(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', from);
        if (lf == std::string::npos) {
            out.push_back(text.substr(from));
            return out;
        }
        out.push_back(text.substr(from, lf - from));
        from = lf + 1;
    }
}

void GameController::LoadNicknames() {
    nicknames.clear();
    // Checked here rather than left to the loader so the log says what the missing file costs.
    const std::string path = Assets::Path("text", "names", ".txt");
    // With an error code passed in, a file system failure reads as a missing file instead of
    // throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        Log::Error("text resource \"names\" not found (" + path + "): opponents get empty nicknames");
        return;
    }
    std::string text;
    if (!TextResources::Load("names", text)) return;  // the loader has logged why
    if (text.empty()) Log::Error("text resource \"names\" is empty (" + path + "): opponents get empty nicknames");
    nicknames = SplitNicknames(text);
}

void GameController::OnCreate() {
    gController = this;
    LoadNicknames();
    // The store is read first because coins starts from the money it restores.
    Base::OnLoad();
    coins = Base::money;
    lr = GetComponent<LineRenderer>();
}

void GameController::OnStart() {
    GameAnalyticsSdk::Instance().Initialize();
    OnStartLvl();
}

void GameController::OnFrame() {
    // Real time on purpose: the clock keeps running through time-scale pauses.
    if (isStart) time += Time::UnscaledDeltaTime();
}

std::string GameController::GetTextName() const {
    // An empty list has no valid index to draw.
    if (nicknames.empty()) return {};
    return nicknames[static_cast<std::size_t>(Random::Range(0, static_cast<int>(nicknames.size())))];
}

Routine GameController::StartSpawn() {
    // The HUD (or whoever listens) shows the waiting count and plays the countdown.
    MatchEvents::WaitingForPlayers(1);
    co_await Wait(0.1f);

    // n is the number of the fighter about to join, and the player counts as the first: with
    // maxPlayers at 5 the loop brings in fighters 2 to 5, four opponents.
    int n = 2;
    while (n <= mods.maxPlayers) {
        if (spawners.empty()) {
            Log::Error("StartSpawn: the spawn points ran out after " + std::to_string(n - 1) + " of " +
                       std::to_string(mods.maxPlayers) + " fighters; the match starts with those");
            break;
        }
        const int index = Random::Range(0, static_cast<int>(spawners.size()));
        MatchEvents::WaitingForPlayers(n);
        // Copied rather than referenced, because the erase below would leave a reference into the
        // list dangling. Erasing the entry keeps two opponents from drawing the same one.
        const Ref<SceneObject> spawner = spawners[static_cast<std::size_t>(index)];
        spawners.erase(spawners.begin() + index);
        if (!spawner) {
            Log::Error("StartSpawn: a spawn point was destroyed; it is skipped");
            // n stays as it is, so another point is tried for the same fighter and its number is
            // announced again. The loop still ends, because each pass removes one entry.
            continue;
        }
        const Vector3 at = spawner->GetTransform().Position();
        NavMeshHit hit;
        // Off the mesh the point itself is used, so an opponent never lands at the origin.
        const Vector3 point = NavMesh::SamplePosition(at, hit, kSpawnSampleRadius, NavMesh::AllAreas) && hit.hit
                                  ? hit.position
                                  : at;
        if (SceneObject* effect = Instantiate(spawnPart, point, Quaternion::Identity())) Destroy(effect, 4.0f);
        // The effect gets a head start of 0.2 s before the opponent appears at the same point.
        co_await Wait(0.2f);
        Instantiate(enemy, point, Quaternion::Euler(0.0f, Random::Range(0.0f, 180.0f), 0.0f));
        ++n;
    }

    MatchEvents::Countdown();
    co_await Wait(1.0f);

    // The gameplay interface and the refreshed counters come before the match starts.
    MatchEvents::CountdownEnded();
    // From here the clock runs and the player's stick is obeyed, as both check this flag.
    isStart = true;
    OnStartLvl();
}

void GameController::OnStartLvl() {
    const int level = Base::lvl;
    MobileAnalytics& mobile = MobileAnalytics::Instance();
    mobile.ReportEvent("Level_start", {{"level_number", level}});
    mobile.SendEventsBuffer();
    FBInitialize::LogLevelStartEvent(level);
    GameAnalyticsSdk::Instance().AddProgressionEvent(ProgressionStatus::Start, std::to_string(level));
}

namespace {

// Finish and failure differ only in the result, the social event and the progression status.
void ReportLevelEnd(float clock, bool won) {
    // Read at the moment of the call: if Base::lvl is raised before the report, the report names
    // the next level.
    const int level = Base::lvl;
    // Truncated toward zero: a 59.9 s match is 59.
    const int seconds = static_cast<int>(clock);
    MobileAnalytics& mobile = MobileAnalytics::Instance();
    mobile.ReportEvent("Level_finish", {{"level", level},
                                        {"time", seconds},
                                        {"result", std::string(won ? "win" : "lose")}});
    mobile.SendEventsBuffer();
    if (won)
        FBInitialize::LogLevelFinishEvent(level);
    else
        FBInitialize::LogLevelFailEvent(level);
    GameAnalyticsSdk::Instance().AddProgressionEvent(
        won ? ProgressionStatus::Complete : ProgressionStatus::Fail, std::to_string(level));
}

}  // namespace

void GameController::OnFinishLvl() { ReportLevelEnd(time, true); }

void GameController::OnFailedLvl() { ReportLevelEnd(time, false); }

// players, nicknames, lr, time and combat are not bound, since they are built up while the match
// runs.
void GameController::Register(Registry& r) {
    r.Component<GameController>("GameController")
        .Field("isStart", &GameController::isStart)
        .Field("DistMod", &GameController::DistMod)
        .Field("spawnPart", &GameController::spawnPart)
        .Field("enemy", &GameController::enemy)
        .Field("isNicks", &GameController::isNicks)
        .Field("coins", &GameController::coins)
        .Field("mods", &GameController::mods)
        .Field("isEndlessBullets", &GameController::isEndlessBullets)
        .Field("isOnelife", &GameController::isOnelife)
        .Field("ball", &GameController::ball)
        .Field("eMod", &GameController::eMod)
        .Field("spawners", &GameController::spawners)
        .Field("arrow", &GameController::arrow);
}

}  // namespace game
