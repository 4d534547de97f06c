// Coins from the shipped coin template, dropped in the shipped level: they collect themselves.

#include "game/world/CoinController.h"

#include <gtest/gtest.h>

#include <vector>

#include "LevelRun.h"
#include "engine/app/WindowEvents.h"
#include "engine/data/SceneLoader.h"
#include "engine/render/MeshRenderer.h"
#include "game/match/MatchEvents.h"

namespace {

using namespace gametest;
using game::CoinController;

// Hears the match's counter refreshes, as the HUD does.
struct RefreshCounter : Component, game::MatchListener {
    int refreshes = 0;
    // The same object is passed twice, once as the component and once as the listener it
    // implements.
    void OnCreate() override { game::MatchEvents::Subscribe(*this, *this); }
    void OnCountersChanged() override { ++refreshes; }
};

struct Burst {
    std::vector<Ref<SceneObject>> coins;
    // Needs an active scene, so the match must be started first. The coins lie 0.1 apart along x.
    explicit Burst(int n, Vector3 at = {3.0f, 1.0f, 3.0f}) {
        TemplateResult t = SceneLoader::LoadTemplate("Coin");
        EXPECT_TRUE(t) << t.error;
        for (int i = 0; i < n; ++i)
            coins.emplace_back(SceneManager::Active()->Instantiate(
                t.asset, at + Vector3{0.1f * static_cast<float>(i), 0.0f, 0.0f},
                Quaternion::Identity()));
    }
    int Alive() const {
        int n = 0;
        // A collected coin is destroyed and its Ref turns false, so the count falls as coins are
        // taken.
        for (const auto& c : coins) n += c ? 1 : 0;
        return n;
    }
};

TEST(CoinController, ABurstOfNineIsCountedNineTimesAbout1point2SecondsLaterAfterRisingThreeUnits) {
    LevelRun run;
    run.StartMatch();
    const int before = run.Gc()->coins;
    // Subscribed before the coins are dropped, so no refresh they cause is missed.
    RefreshCounter* hud = SceneManager::Active()->CreateObject("Listener")->AddComponent<RefreshCounter>();
    Burst burst(9);
    SceneObject* watched = burst.coins[0].Get();
    const Vector3 dropped = watched->GetTransform().Position();
    engine::MeshRenderer* fade = watched->GetComponent<CoinController>()->FadingRenderer();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->GetObject().Name(), "Mesh");

    float highest = dropped.y, lastAlpha = 1.0f, seconds = 0.0f;
    bool movedEarly = false;
    // The 3 s limit ends the loop if the coins are not collected.
    while (burst.Alive() > 0 && seconds < 3.0f) {
        run.Frame();
        seconds += run.dt;
        // The coin may have been destroyed in this very frame, and watched and fade are raw
        // pointers into it, so the Ref is checked before either is used.
        if (!burst.coins[0]) continue;
        const Vector3 p = watched->GetTransform().Position();
        // The body is kinematic from its first frame and frozen while it spins: nothing moves the
        // coin before its rise.
        if (seconds < 0.7f - 1e-4f && p != dropped) movedEarly = true;
        highest = std::max(highest, p.y);
        lastAlpha = fade->GetColor().a;
        EXPECT_EQ(p.x, dropped.x);
        EXPECT_EQ(p.z, dropped.z);
    }
    EXPECT_FALSE(movedEarly);
    EXPECT_EQ(burst.Alive(), 0);
    // 0.5 s wait, 0.2 s spin, 0.5 s rise, counted in the frame after the last step.
    EXPECT_GT(seconds, 1.2f - 1e-4f);
    // Three frames of slack, since each stage can end only on a frame boundary.
    EXPECT_LT(seconds, 1.2f + 3 * run.dt);
    EXPECT_FLOAT_EQ(highest, dropped.y + 3.0f);
    EXPECT_LE(lastAlpha, 0.05f) << "faded out at the top";
    EXPECT_EQ(run.Gc()->coins, before + 9);
    // Coins that finish together are not merged into one refresh.
    EXPECT_EQ(hud->refreshes, 9) << "one refresh per coin";
    EXPECT_EQ(run.Hud()->coins->GetText(), std::to_string(before + 9));
}

TEST(CoinController, WithThePlayerGoneCoinsHangUncounted) {
    LevelRun run;
    run.StartMatch();
    SceneManager::Active()->Destroy(&LevelRun::Player()->GetObject());
    run.Frame();
    Burst burst(5);
    const Vector3 at = burst.coins[2]->GetTransform().Position();
    // More than twice the 1.2 s a coin normally takes, so a collection that was merely late would
    // show.
    run.Seconds(3.0f);
    EXPECT_EQ(burst.Alive(), 5);
    // The coins do not even start to rise, so they wait where they were dropped.
    EXPECT_EQ(burst.coins[2]->GetTransform().Position(), at);
    EXPECT_EQ(run.Gc()->coins, 0);
}

TEST(CoinController, HiddenNothingInGameTimeMovesAndTheMatchClockGoesOn) {
    LevelRun run;
    run.StartMatch();
    Burst burst(9);
    // The rise runs from 0.7 s to 1.2 s, so at 0.9 s the coins are 0.2 s into it.
    run.Seconds(0.9f);  // mid-rise
    const Vector3 at = burst.coins[0]->GetTransform().Position();
    const float clock = run.Gc()->time;
    WindowEvents::Raise({WindowEventKind::Hidden});
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    run.Seconds(2.0f);
    EXPECT_EQ(burst.Alive(), 9);
    EXPECT_EQ(burst.coins[0]->GetTransform().Position(), at);
    // The match clock runs on real time and gains the full 2 s, while the coins, on game time,
    // stand still.
    EXPECT_NEAR(run.Gc()->time, clock + 2.0f, 0.02f);
    WindowEvents::Raise({WindowEventKind::Shown});
    EXPECT_EQ(Time::TimeScale(), 1.0f);
    // About 0.3 s of the rise was left when the window was hidden, so 0.5 s is enough to finish
    // and count all nine.
    run.Seconds(0.5f);
    EXPECT_EQ(burst.Alive(), 0);
    EXPECT_EQ(run.Gc()->coins, 9);
    // Window event state is shared by the process and would carry over into later tests.
    WindowEvents::ResetState();
}

TEST(CoinController, AnOpponentsDeathDropsFiveToNineCoinsThatAllCount) {
    LevelRun run;
    run.StartMatch();
    game::MovingControl* opponent = run.Gc()->players[1].Get();
    LevelRun::Kill(opponent);
    run.Frame();
    // Collected one frame after the death, before a coin can be taken. The pointers serve for
    // their number alone and must not be read once the coins are gone.
    std::vector<CoinController*> dropped;
    SceneManager::Active()->FindComponents(dropped);
    EXPECT_GE(dropped.size(), 5u);
    EXPECT_LE(dropped.size(), 9u);
    // Longer than the 1.2 s from drop to count. The match began with no coins, so the total must
    // equal the number dropped.
    run.Seconds(1.5f);
    EXPECT_EQ(run.Gc()->coins, static_cast<int>(dropped.size()));
}

}  // namespace
