// The bars over the fighters of the shipped level, made from the shipped bar template.

#include "game/ui/Health.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "LevelRun.h"
#include "engine/render/Camera.h"
#include "engine/ui/Image.h"
#include "game/match/Base.h"
#include "game/ui/HealthController.h"

namespace {

using namespace gametest;
using game::Health;
using game::HealthController;

// Goes through the fighter's HealthController, which must be there; the result is null once
// `_health` has been emptied, as two tests below do to cut a bar loose from its fighter.
Health* BarOf(game::MovingControl* f) { return f->GetComponent<HealthController>()->_health.Get(); }

// Joins the sprite names in the order of `hp`, one space between them, with "?" for an empty slot,
// so one string compares a whole row: three hearts after one hit read "ring circle circle".
std::string Sprites(const Health& h) {
    std::string out;
    for (const auto& i : h.hp)
        out += (out.empty() ? "" : " ") + (i ? i->GetSprite() : std::string("?"));
    return out;
}

TEST(Health, EveryFighterGetsABarUnderTheHudThatFollowsItAndShrinksWithDistance) {
    LevelRun run(3);
    run.StartMatch();
    run.Frame();
    const Camera* cam = Camera::Main();
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(run.Gc()->players.size(), 3u);
    const float reference = run.Gc()->DistMod;
    EXPECT_GT(reference, 0.0f);
    for (const auto& ref : run.Gc()->players) {
        Health* bar = BarOf(ref.Get());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetTransform().Parent(), &run.Hud()->GetTransform());
        EXPECT_EQ(bar->target.Get(), &ref->GetTransform());
        const Vector3 at = ref->GetTransform().Position();
        // The height is written out here, while ExpectFreshlyPlaced reads Health::kHeadroom, so
        // changing that constant alone makes this check fail.
        const Vector3 screen = cam->WorldToScreenPoint(at + Vector3{0, 2.5f, 0});
        EXPECT_LT(Vector3::Distance(bar->GetTransform().Position(), screen), 1e-3f);
        // The distance runs from the camera to the fighter's own position, not to the raised point
        // the bar is drawn at.
        const float s =
            Health::ScaleFor(reference, Vector3::Distance(at, cam->GetTransform().Position()));
        EXPECT_FLOAT_EQ(bar->GetTransform().LocalScale().x, s);
    }
    // Bars draw behind the rest of the HUD: they are its first children.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(run.Hud()->GetTransform().GetChild(i)->GetObject().GetComponent<Health>(),
                  nullptr);
    EXPECT_EQ(BarOf(LevelRun::Player())->nick->GetText(), "Player");
    // An opponent's name is drawn from the controller's list, so the test can only ask that it is
    // one of them.
    const std::string name = BarOf(run.Gc()->players[1].Get())->nick->GetText();
    EXPECT_NE(std::find(run.Gc()->nicknames.begin(), run.Gc()->nicknames.end(), name),
              run.Gc()->nicknames.end());
}

TEST(Health, ScaleIsTheReferenceOverTheDistanceClampedToOne) {
    const struct {
        // With a reference of 20, distance 40 gives 20/40 = 0.5 and 80 gives 0.25; distance 10
        // would give 2 and is held at 1, and distance 0 must give 1 as well rather than a division
        // by zero.
        float distance, scale;
    } cases[] = {{20.0f, 1.0f}, {40.0f, 0.5f}, {10.0f, 1.0f}, {80.0f, 0.25f}, {0.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Health::ScaleFor(20.0f, c.distance), c.scale) << c.distance;
}

TEST(Health, OnelifeHidesTheHeartsAndNoNicksHidesTheNames) {
    const struct { bool onelife, nicks; } cases[] = {{true, true}, {false, false}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.onelife ? "onelife" : "") + (c.nicks ? " nicks" : " no nicks"));
        LevelRun run;
        // Both flags are set after the load but before the first frame, which is when the bars
        // have to take them up; set after run.Frame(), they would test something else.
        run.Gc()->isOnelife = c.onelife;
        run.Gc()->isNicks = c.nicks;
        run.Frame();
        Health* bar = BarOf(LevelRun::Player());
        ASSERT_NE(bar, nullptr);
        for (const auto& heart : bar->hp) EXPECT_EQ(heart->Enabled(), !c.onelife);
        EXPECT_EQ(bar->nick->Enabled(), c.nicks);
        // Renaming writes the hidden label all the same.
        game::Base::name = "Ann";
        LevelRun::Player()->GetComponent<HealthController>()->UpdateNick();
        EXPECT_EQ(bar->nick->GetText(), "Ann");
    }
}

TEST(Health, HeartsFollowTheHitPointsThroughTheDataBoundEvent) {
    LevelRun run;
    run.StartMatch();
    Health* bar = BarOf(LevelRun::Player());
    ASSERT_EQ(bar->hp.size(), 3u);
    EXPECT_EQ(Sprites(*bar), "circle circle circle");
    // No frame runs between the hit and the check, so the event has to reach the bar within DellHp
    // itself. The empty Ref stands for a hit without a thrower, as in LevelRun::Kill.
    LevelRun::Player()->DellHp(Ref<game::MovingControl>());
    EXPECT_EQ(Sprites(*bar), "ring circle circle");
    // Called on its own, HpChange marks the next heart, and nothing once all are marked.
    Health* other = BarOf(run.Gc()->players[1].Get());
    // The loop takes no hit points from this opponent: the marks advance by calls alone, and the
    // fourth call finds no heart left to mark.
    for (const char* expected :
         {"ring circle circle", "ring ring circle", "ring ring ring", "ring ring ring"}) {
        other->HpChange();
        EXPECT_EQ(Sprites(*other), expected);
    }
}

// Where a fresh placement puts the bar now: its local position and scale under the HUD.
void ExpectFreshlyPlaced(const Health& bar) {
    const Camera* cam = Camera::Main();
    const Vector3 at = bar.target->Position();
    // Works the placement out again from the fighter and camera as they stand after the frame. The
    // result is a screen point, so it is taken into the parent's space before it is compared with
    // the bar's local position.
    const Vector3 screen = cam->WorldToScreenPoint(at + Vector3{0, Health::kHeadroom, 0});
    const Transform& t = bar.GetTransform();
    const Vector3 local = t.Parent() ? t.Parent()->InverseTransformPoint(screen) : screen;
    const float s = Health::ScaleFor(LevelRun::Gc()->DistMod,
                                     Vector3::Distance(at, cam->GetTransform().Position()));
    // Compared bit for bit, not within a tolerance: a bar that skips its placement when nothing
    // changed must stand exactly where a full placement would put it. Reordering the arithmetic on
    // either side can break this by a rounding step.
    EXPECT_TRUE(SameBits(t.LocalPosition(), local))
        << t.LocalPosition().x << " " << t.LocalPosition().y << " vs " << local.x << " " << local.y;
    EXPECT_TRUE(SameBits(t.LocalScale(), {s, s, s})) << t.LocalScale().x << " vs " << s;
}

TEST(Health, ABarLeftAloneWhileNothingMovesIsPlacedAfreshAfterEveryKindOfChange) {
    LevelRun run(3);
    // Before the start nobody runs: once the bodies have settled, frames leave everything still,
    // so that only the change of each case can move a bar.
    run.Frames(180);
    Health* bar = BarOf(LevelRun::Player());
    ASSERT_NE(bar, nullptr);
    Camera* cam = Camera::Main();
    ASSERT_NE(cam, nullptr);
    const Vector3 still = bar->GetTransform().LocalPosition();
    run.Frame();
    // Guards the cases below: if the bar still drifted by itself, it would be placed anew each
    // frame and a change it failed to notice would go unseen.
    ASSERT_TRUE(SameBits(bar->GetTransform().LocalPosition(), still)) << "the scene is not still";
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"nothing", [] {}},
        {"the fighter moves",
         [&] {
             Transform& f = LevelRun::Player()->GetTransform();
             f.SetPosition(f.Position() + Vector3{0.5f, 0, 0.25f});
         }},
        {"the camera moves",
         [&] { cam->GetTransform().SetPosition(cam->GetTransform().Position() + Vector3{0, 1, 0}); }},
        {"the camera's field of view", [&] { cam->fieldOfView += 5.0f; }},
        {"something else moves the bar", [&] { bar->GetTransform().SetPosition({1, 2, 0}); }},
        {"something else moves it and puts it back",
         [&] {
             Transform& t = bar->GetTransform();
             const Vector3 p = t.LocalPosition();
             // The bar ends with the very position it had, so comparing positions before and after
             // shows no difference; the placement must come out right all the same.
             t.SetLocalPosition({3, 4, 0});
             t.SetLocalPosition(p);
         }},
        {"something else rescales the bar", [&] { bar->GetTransform().SetLocalScale({2, 2, 2}); }},
        {"the HUD moves under it",
         [&] {
             // The fighter's screen point stays put while the parent carries the bar along, so the
             // bar's local position has to shift the other way to make up for it.
             Transform& h = LevelRun::Hud()->GetTransform();
             h.SetLocalPosition(h.LocalPosition() + Vector3{7, -3, 0});
         }},
        {"the reference distance", [&] { LevelRun::Gc()->DistMod *= 0.5f; }},
    };
    // The changes are not undone, so each case starts from what the earlier ones left. The first
    // frame must take the change up for every bar; the second, with nothing new, must leave the
    // player's bar in the right place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        run.Frame();
        for (const auto& ref : run.Gc()->players) ExpectFreshlyPlaced(*BarOf(ref.Get()));
        run.Frame();
        ExpectFreshlyPlaced(*bar);
    }
}

TEST(Health, ABarGoesWithItsFighterOrOnItsOwnWhenItOutlivesIt) {
    LevelRun run(3);
    run.StartMatch();
    // Held as a Ref, not a raw pointer, because the test asks whether the bar still exists after
    // it may have been destroyed.
    Ref<Health> player = BarOf(LevelRun::Player());
    game::MovingControl* opponent = run.Gc()->players[1].Get();
    Ref<Health> orphan = BarOf(opponent);
    opponent->GetComponent<HealthController>()->_health.Reset();  // the death cannot find it
    LevelRun::Kill(opponent);
    // The fighter goes in this frame, and the bar finds its target missing only in the next, hence
    // two frames for an orphan. The player's bar below, still linked to its fighter, is gone after
    // one.
    run.Frame();
    EXPECT_TRUE(orphan) << "it lives until its own next frame";
    run.Frame();
    EXPECT_FALSE(orphan);
    LevelRun::Kill(LevelRun::Player());
    run.Frame();
    EXPECT_FALSE(player);
}

// A run that draws nothing lets bars stand still: nothing but the picture reads where they are.
TEST(Health, WithoutTrackingBarsStandStillYetStillGoWithTheirFighterAndFollowAgainWhenBackOn) {
    // Tracking is a static switch shared by all bars, so it must be on again for later tests even
    // when an ASSERT returns early. Declared before the run, it is restored after the level has
    // been unloaded.
    struct Restore {
        ~Restore() { Health::SetTracking(true); }
    } restore;
    LevelRun run(3);
    run.StartMatch();
    run.Frame();
    Health* bar = BarOf(LevelRun::Player());
    ASSERT_NE(bar, nullptr);
    Health::SetTracking(false);
    const Vector3 still = bar->GetTransform().LocalPosition();
    const Vector3 scale = bar->GetTransform().LocalScale();
    Transform& f = LevelRun::Player()->GetTransform();
    // Fighter and camera both move, so a bar that still followed would show it in its position or
    // its scale.
    f.SetPosition(f.Position() + Vector3{2.0f, 0, 1.0f});
    Camera* cam = Camera::Main();
    cam->GetTransform().SetPosition(cam->GetTransform().Position() + Vector3{0, 3, 0});
    run.Frame();
    EXPECT_TRUE(SameBits(bar->GetTransform().LocalPosition(), still));
    EXPECT_TRUE(SameBits(bar->GetTransform().LocalScale(), scale));

    // The fighter's death still takes its bar, and so does a bar's own frame once its fighter is
    // gone without telling it.
    game::MovingControl* opponent = run.Gc()->players[1].Get();
    Ref<Health> orphan = BarOf(opponent);
    opponent->GetComponent<HealthController>()->_health.Reset();
    LevelRun::Kill(opponent);
    // The same two frames as for an orphan with tracking on: switching it off skips the placement,
    // not the check that the fighter is still there.
    run.Frame();
    run.Frame();
    EXPECT_FALSE(orphan);

    Health::SetTracking(true);
    // One frame must be enough to catch up with the moves made while tracking was off.
    run.Frame();
    // Relies on the dead opponent having left `players`: its `_health` was emptied, and
    // ExpectFreshlyPlaced needs a bar to read.
    for (const auto& ref : run.Gc()->players) ExpectFreshlyPlaced(*BarOf(ref.Get()));
}

}  // namespace
