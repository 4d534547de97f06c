/*
 * Writes the "match" and "effects" sections of the run report from live game state, and follows
 * the fight while it runs. A per-frame input hook updates two file-level records: gFight, which
 * tracks the current controller's fight, and gEndSeen, which keeps the moment the end was first
 * seen. The section writers and DescribeFight combine those records with what the controller, the
 * HUD and the scene hold when they are called. Without the hook, the end times stay null and the
 * fight reads as not started, while the rest of the section still fills in.
 */
#include "app/MatchReport.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/app/Report.h"
#include "engine/core/Core.h"
#include "engine/data/SceneManager.h"
#include "engine/store/JsonRecord.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "game/fighters/Enemy.h"
#include "game/fighters/MovingControl.h"
#include "game/fighters/PlayerController.h"
#include "game/match/Base.h"
#include "game/match/GameController.h"
#include "engine/data/SceneFade.h"
#include "game/platform/AnalyticsRecorder.h"
#include "game/ui/CanvasManager.h"
#include "game/ui/EditNick.h"
#include "game/ui/EndScreenController.h"
#include "game/ui/Health.h"
#include "game/ui/HealthController.h"
#include "game/ui/MatchMessages.h"
#include "game/ui/PauseMenu.h"
#include "game/world/DestructionControl.h"
#include "game/world/InstanceVFX.h"
#include "game/world/ParticlesAutoClean.h"

namespace app {
namespace {

using Json = nlohmann::ordered_json;

// Floats as the shortest text that reads back the same, so two runs compare as text too.
double Num(float v) { return engine::json_record::ShortestFloat(v); }

Json Vec(engine::Vector3 v) { return Json::array({Num(v.x), Num(v.y), Num(v.z)}); }

// An unset label gives null, which keeps it distinct from a label that is there but shows empty
// text.
Json LabelText(const engine::Ref<engine::Text>& label) {
    return label ? Json(label->GetText()) : Json(nullptr);
}

// What the fighter's bar shows; a fighter without a bar (or a bar without a label) has none.
Json Nickname(const game::MovingControl& fighter) {
    if (auto* hc = fighter.GetComponent<game::HealthController>())
        if (hc->_health && hc->_health->nick) return hc->_health->nick->GetText();
    return nullptr;
}

// Each recorded call is turned into its JSON line and parsed back, so the report holds nested
// objects rather than quoted text. ToJsonLine must therefore give one complete JSON value per
// call, as parse throws on anything else.
Json AnalyticsCalls() {
    Json calls = Json::array();
    for (const game::AnalyticsCall& c : game::AnalyticsRecorder::Calls())
        calls.push_back(Json::parse(game::AnalyticsRecorder::ToJsonLine(c)));
    return calls;
}

// OneLeft and PlayerDown are the two states that count as ended; both WriteMatch and the hook in
// WatchMatchEnd test for exactly these.
enum class EndState { NotStarted, Running, OneLeft, PlayerDown };

// Judges the match as it stands now and keeps nothing. The order of the tests matters: a lost
// player outranks everything, even a match not yet started or one with a single fighter left.
EndState MatchEnd(const game::GameController& gc) {
    // A scene without the player's fighter (the crowd) never has it down.
    if (game::PlayerController::player.IsGone()) return EndState::PlayerDown;
    // Tested before the head count, since a list holding nobody or one fighter before the start
    // would otherwise read as a finished match.
    if (!gc.isStart) return EndState::NotStarted;
    // An empty list counts as OneLeft too: 2 fighters give Running, 1 or 0 give OneLeft.
    return gc.players.size() <= 1 ? EndState::OneLeft : EndState::Running;
}

const char* ToText(EndState e) {
    switch (e) {
        case EndState::PlayerDown: return "player down";
        case EndState::OneLeft: return "one fighter left";
        case EndState::Running: return "running";
        case EndState::NotStarted: break;
    }
    return "not started";
}

// The first frame that saw the end.
struct EndSeen {
    bool seen = false;
    float clock = 0.0f;
    double gameSeconds = 0.0;
};
// Filled once by the hook and not cleared when the controller changes, so it holds the first end
// seen in the process.
EndSeen gEndSeen;

// The fight from the match's start on, one match at a time (a new controller starts it again).
struct FightSeen {
    // Used only to tell one controller from another by address; it is not followed, so it may
    // outlive the controller it points to.
    const game::GameController* match = nullptr;
    bool started = false;
    double startedAt = 0.0;  // game seconds
    int fightersAtStart = 0;
    int fewest = 0;
    // The throw count at the last look, kept to notice a change; the reported total is read from
    // the controller instead.
    int thrown = 0;
    double lastThrowAt = 0.0;  // the start, before the first throw
    double longestLull = 0.0;
    // Stays true once set, until a new controller resets the record.
    bool playerDown = false;
};
FightSeen gFight;

int Thrown(const game::GameController& gc) {
    return gc.combat.thrownStraight + gc.combat.thrownAimed;
}

// Called once a frame by the hook. The first call that finds the match started takes the baseline,
// and later calls compare against it, so times are only as fine as a frame.
void FollowFight(const game::GameController& gc) {
    // The remaining fields fall back to their defaults, so nothing of the previous controller's
    // fight carries over.
    if (gFight.match != &gc) gFight = FightSeen{&gc};
    if (!gc.isStart) return;
    const double now = engine::Time::GameTime();
    const int inPlay = static_cast<int>(gc.players.size());
    if (!gFight.started) {
        gFight.started = true;
        // Counting the first lull from the start means a slow opening shows up as a stretch
        // without a throw.
        gFight.startedAt = gFight.lastThrowAt = now;
        gFight.fightersAtStart = gFight.fewest = inPlay;
        // Balls thrown before this frame belong to the baseline, so they are not taken for a new
        // throw below.
        gFight.thrown = Thrown(gc);
    }
    gFight.fewest = std::min(gFight.fewest, inPlay);
    if (game::PlayerController::player.IsGone()) gFight.playerDown = true;
    // Several throws within one frame count as one change. With a start at 3.0 s and throws seen
    // at 5.1 s and 6.0 s, the gaps are 2.1 and 0.9, and longestLull stays 2.1.
    if (const int thrown = Thrown(gc); thrown != gFight.thrown) {
        gFight.longestLull = std::max(gFight.longestLull, now - gFight.lastThrowAt);
        gFight.thrown = thrown;
        gFight.lastThrowAt = now;
    }
}

// The longest lull so far, the one still going included.
double LongestLull() {
    // With a longest gap of 1.5 s, a last throw at 28.0 s and the time now 30.0 s, this gives 2.0.
    // It means something only once the fight has started, so callers check FightFollowed first.
    return std::max(gFight.longestLull, engine::Time::GameTime() - gFight.lastThrowAt);
}

// Both tests are needed: the record may still belong to an earlier controller, or to this one
// before its start.
bool FightFollowed(const game::GameController& gc) { return gFight.match == &gc && gFight.started; }

Json Fight(const game::GameController& gc) {
    if (!FightFollowed(gc)) return {{"started", false}};
    return {{"started", true},
            {"startedAt", gFight.startedAt},
            {"fightersAtStart", gFight.fightersAtStart},
            {"fewestFighters", gFight.fewest},
            {"ballsThrown", Thrown(gc)},
            {"longestWithoutThrow", LongestLull()},
            {"playerUp", !gFight.playerDown && !game::PlayerController::player.IsGone()}};
}

// The breakable props: those standing (in scene order), then those broken (in the order they
// broke), with who broke each and the coins it gave.
Json Props(const game::GameController& gc) {
    std::vector<game::DestructionControl*> standing;
    gc.GetScene().FindComponents(standing);
    // An explicit array, so that a scene without props writes [] and not null.
    Json list = Json::array();
    int intact = 0;
    for (const game::DestructionControl* p : standing) {
        // Broken props still found in the scene are skipped here, because the loop over
        // combat.breaks lists them; otherwise they would appear twice.
        if (p->IsBroken()) continue;
        ++intact;
        list.push_back({{"name", p->GetObject().Name()}, {"state", "intact"}});
    }
    for (const game::CombatStats::Break& b : gc.combat.breaks)
        list.push_back({{"name", b.prop},
                        {"state", "broken"},
                        {"time", Num(static_cast<float>(b.time))},
                        {"breaker", b.breaker < 0 ? Json(nullptr) : Json(b.breaker)},
                        {"role", b.breaker < 0 ? "gone" : b.breakerIsPlayer ? "player" : "opponent"},
                        {"coins", b.coins}});
    return {{"intact", intact}, {"broken", gc.combat.breaks.size()}, {"list", std::move(list)}};
}

// Runs when the report asks for the section and reads the game as it is at that moment; only the
// fight and the end times come from the hook's records.
void WriteMatch(Json& out) {
    game::GameController* gc = game::GameController::gController.Get();
    if (!gc) {
        out = nullptr;  // not a level scene
        return;
    }
    out["isStart"] = gc->isStart;
    out["clock"] = Num(gc->time);
    out["coins"] = gc->coins;
    out["Base"] = {
        {"lvl", game::Base::lvl}, {"name", game::Base::name}, {"money", game::Base::money}};
    Json roster = Json::array();
    for (const auto& ref : gc->players) {
        const game::MovingControl* f = ref.Get();
        // A reference whose fighter no longer exists is left out, so the roster can be shorter
        // than the players list that MatchEnd counts.
        if (!f) continue;
        const bool players = f->IsPlayers();
        Json entry = {{"nickname", Nickname(*f)},
                      {"player", players},
                      {"role", players ? "player" : "opponent"},
                      {"fighter", f->fighterId},
                      {"hp", f->hp},
                      {"kills", f->kills},
                      {"distRad", Num(f->distRad)},
                      {"typeAttack", f->typeAttack},
                      {"position", Vec(f->GetTransform().Position())}};
        // Only fighters with an Enemy component get an "ai" entry; for the others the key is
        // absent rather than null.
        if (const game::Enemy* ai = f->GetComponent<game::Enemy>()) {
            const int chased = ai->ChasedIndex();
            entry["ai"] = {{"state", game::ToString(ai->state)},
                           {"cornersLeft", ai->points.size()},
                           {"dist", Num(ai->dist)},
                           {"minDist", Num(ai->minDist)},
                           {"randValue", Num(ai->randValue)},
                           {"chasing", chased < 0 ? Json(nullptr) : Json(chased)},
                           {"heldUp", ai->Unsticks()}};
        }
        roster.push_back(std::move(entry));
    }
    out["roster"] = std::move(roster);
    // How the match stands: it ends when one fighter is left or the player's fighter is down.
    const EndState end = MatchEnd(*gc);
    const bool reached = end == EndState::OneLeft || end == EndState::PlayerDown;
    // "reached" and "how" are worked out afresh, while the two times come from the hook. An end
    // that came after the hook last ran therefore shows as reached with null times.
    out["end"] = {{"reached", reached},
                  {"how", ToText(end)},
                  {"atClock", gEndSeen.seen ? Json(Num(gEndSeen.clock)) : Json(nullptr)},
                  {"atGameSeconds", gEndSeen.seen ? Json(gEndSeen.gameSeconds) : Json(nullptr)}};
    out["spawnersLeft"] = gc->spawners.size();
    const game::CombatStats& fight = gc->combat;
    Json deaths = Json::array();
    // A negative killer index means no killer is known and is written as null.
    for (const game::CombatStats::Death& d : fight.deaths)
        deaths.push_back({{"time", Num(static_cast<float>(d.time))},
                          {"fighter", d.victim},
                          {"role", d.victimIsPlayer ? "player" : "opponent"},
                          {"killer", d.killer < 0 ? Json(nullptr) : Json(d.killer)}});
    out["combat"] = {{"fighters", fight.fightersJoined},
                     {"ballsCreated", fight.ballsCreated},
                     {"thrownStraight", fight.thrownStraight},
                     {"thrownAimed", fight.thrownAimed},
                     {"hits", fight.hits},
                     {"blocks", fight.blocks},
                     {"deaths", std::move(deaths)}};
    // Without a canvas the keys written in this block, from "hud" to "nickEditor", are missing
    // altogether.
    if (const game::CanvasManager* hud = game::CanvasManager::canvas.Get()) {
        out["hud"] = {{"enemys", LabelText(hud->enemys)},
                      {"coins", LabelText(hud->coins)},
                      {"ammo", LabelText(hud->ammo)},
                      {"money", LabelText(hud->money)},
                      {"fps", LabelText(hud->fps)}};
        out["startingСount"] = LabelText(hud->startingСount);
        const bool shown = hud->EndScreen && hud->EndScreen->ActiveInHierarchy();
        const game::EndScreenController* end =
            hud->EndScreen ? hud->EndScreen->GetComponent<game::EndScreenController>() : nullptr;
        Json screen = {{"shown", shown}};
        // Header, description and victory appear only once the end screen has decided, so a reader
        // can tell "no result yet" from a defeat.
        if (end && end->Decided()) {
            screen["header"] = LabelText(end->header);
            screen["description"] = LabelText(end->description);
            screen["victory"] = end->Victory();
        }
        out["endScreen"] = std::move(screen);
        const game::PauseMenu* pause = gc->GetScene().FindComponent<game::PauseMenu>();
        out["paused"] = pause && pause->IsPaused();
        // The nickname editor: whether it is up, and its field's text and keyboard focus.
        if (hud->editNickUI) {
            const game::EditNick* editor = hud->editNickUI->GetComponent<game::EditNick>();
            const engine::InputField* field = editor ? editor->_inputField.Get() : nullptr;
            out["nickEditor"] = {{"shown", hud->editNickUI->ActiveInHierarchy()},
                                 {"field", field ? Json(field->GetText()) : Json(nullptr)},
                                 {"focused", field && field->IsFocused()}};
        }
    }
    // Effects still playing, and any whose particles died out but were left behind (a cleaner
    // missing from an effect template shows here).
    const game::ParticlesAutoClean::Census effects =
        game::ParticlesAutoClean::Count(gc->GetScene());
    out["effects"] = {{"alive", effects.alive}, {"spent", effects.spent}};
    out["props"] = Props(*gc);
    out["fight"] = Fight(*gc);
    if (const game::MatchMessages* messages = gc->GetScene().FindComponent<game::MatchMessages>()) {
        const game::MatchMessages::Shown& shown = messages->ShownCounts();
        out["messages"] = {{"started", shown.started},
                           {"countedHit", shown.countedHit},
                           {"aimed", shown.aimed}};
    }
    // Coins beyond the money held in Base: 130 coins against 100 give 30.
    out["moneyWon"] = gc->coins - game::Base::money;
    out["fade"] = {{"phase", engine::FadePhaseName(engine::SceneFade::Phase())},
                   {"completed", engine::SceneFade::Completed()}};
    out["analytics"] = AnalyticsCalls();
}

// Any scene: the effects alive and left behind, and what the showcase spawner last made.
void WriteEffects(Json& out) {
    // Goes by the active scene and not the game controller, so it also works in scenes where the
    // "match" section is null.
    const engine::Scene* scene = engine::SceneManager::Active();
    if (!scene) {
        out = nullptr;
        return;
    }
    const game::ParticlesAutoClean::Census effects = game::ParticlesAutoClean::Count(*scene);
    out["alive"] = effects.alive;
    out["spent"] = effects.spent;
    if (const game::InstanceVFX* showcase = scene->FindComponent<game::InstanceVFX>())
        out["lastSpawned"] = LabelText(showcase->targetText);
}

}  // namespace

void AddMatchReportSection() {
    engine::Report::AddSection("match", WriteMatch);
    engine::Report::AddSection("effects", WriteEffects);
}

void WatchMatchEnd(engine::App& app) {
    engine::FrameHooks& hooks = app.Hooks();
    // The hook already installed is copied into the new one before being replaced, and runs first,
    // so earlier input handling keeps working. The app is held by reference and must outlive its
    // hooks.
    hooks.input = [previous = hooks.input, &app] {
        if (previous) previous();
        const game::GameController* gc = game::GameController::gController.Get();
        if (!gc) return;
        // Comes before the check on gEndSeen, so throws and head counts are still followed after
        // the end has been seen.
        FollowFight(*gc);
        if (gEndSeen.seen) return;
        const EndState end = MatchEnd(*gc);
        if (end != EndState::OneLeft && end != EndState::PlayerDown) return;
        // Set before MarkEnded, this makes the block run a single time: later frames return early
        // and cannot overwrite the recorded times.
        gEndSeen.seen = true;
        gEndSeen.clock = gc->time;
        gEndSeen.gameSeconds = engine::Time::GameTime();
        app.MarkEnded();
    };
}

std::string DescribeFight() {
    const game::GameController* gc = game::GameController::gController.Get();
    if (!gc) return "";
    if (!FightFollowed(*gc)) return "no fight";
    // The live check covers a player lost since the hook last ran; the stored flag covers one lost
    // earlier in the same fight.
    const bool up = !gFight.playerDown && !game::PlayerController::player.IsGone();
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "a fight from %.1f s: %d fighters, %zu still in (never fewer than %d), the player "
                  "%s, %d balls thrown, at most %.1f s without one",
                  gFight.startedAt, gFight.fightersAtStart, gc->players.size(), gFight.fewest,
                  up ? "up" : "down", Thrown(*gc), LongestLull());
    return buf;
}

}  // namespace app
