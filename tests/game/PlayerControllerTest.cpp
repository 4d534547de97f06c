/*
 * Exercises the player's controller in a small scene built in code, with a body, a stick and a
 * ring sprite as the player's child. Each test builds its own scene, steps it by fixed frames and
 * reads the result from the body's velocity or the ring's scale. The controller is reached both
 * directly and through a static slot that it fills while the scene loads. The growth tests start
 * the NewRadiusSize routine themselves, after a first frame has given the ring its base size.
 */
#include "game/fighters/PlayerController.h"

#include <gtest/gtest.h>

#include "GameTestSupport.h"
#include "MatchFixture.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/SpriteRenderer.h"

namespace {

using namespace gametest;

struct PlayerScene {
    GameWorld world;
    TempAssets assets;
    Scene scene{"Level"};
    GameController* gc = nullptr;
    MovingControl* mc = nullptr;
    PlayerController* pc = nullptr;
    RigidBody* body = nullptr;
    Joystick* stick = nullptr;
    SpriteRenderer* ring = nullptr;

    // The default 5 of 8 leaves the radius room to grow; passing 8 and 8 puts it at its maximum
    // from the start.
    explicit PlayerScene(bool aimed, bool ringActive = false, float distRad = 5.0f, float maxDistRad = 8.0f) {
        assets.Write("text/names.txt", "A");
        scene.BeginLoad();
        gc = scene.CreateObject("GameController")->AddComponent<GameController>();
        stick = scene.CreateObject("Stick")->AddComponent<Joystick>();
        SceneObject* p = scene.CreateObject("Player");
        body = p->AddComponent<RigidBody>();
        // Without gravity the velocity changes only through steering, so a standing player can be
        // compared with exactly zero.
        body->useGravity = false;
        mc = p->AddComponent<MovingControl>();
        mc->speed = 5;
        mc->speedRot = 100;
        mc->typeAttack = aimed;
        mc->distRad = distRad;
        mc->maxDistRad = maxDistRad;
        pc = p->AddComponent<PlayerController>();
        pc->joy = stick;
        pc->modRad = 1.5f;
        SceneObject* r = scene.CreateObject("Ring", &p->GetTransform());
        ring = r->AddComponent<SpriteRenderer>();
        r->SetActive(ringActive);
        pc->radius = ring;
        scene.FinishLoad();
    }
    void Frame(float dt = 0.02f) { RunFrame(scene, dt); }
};

TEST(PlayerController, RegistersTheSlotAndSizesTheRing) {
    struct Case {
        bool aimed, ringActive;
        bool shown;
    };
    // The ring shows for an aimed attack, and one that is already active stays on even without it.
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    for (const Case& c : cases) {
        PlayerScene s(c.aimed, c.ringActive);
        // Checked before any frame runs: loading alone must fill the slot, replacing what the
        // previous case's scene left there.
        EXPECT_EQ(PlayerController::player.Get(), s.pc);
        EXPECT_EQ(s.pc->_movingControl.Get(), s.mc);
        s.Frame();
        // The scale comes from distRad: 5 * 0.66 = 3.3 on each axis.
        EXPECT_EQ(s.ring->GetTransform().LocalScale(), Vector3::One() * (5.0f * 0.66f));
        EXPECT_EQ(s.ring->GetObject().ActiveSelf(), c.shown);
    }
}

TEST(PlayerController, TheStickSteersOnlyOnceTheMatchStarted) {
    PlayerScene s(false);
    s.Frame();
    // A small drift that steering or stopping would overwrite; finding it intact shows the
    // controller left the body alone.
    s.body->SetVelocity({0.5f, 0, 0});
    s.stick->SetOverride(true, 0, 1);
    s.Frame();
    EXPECT_NEAR(s.body->Velocity().x, 0.5f, 1e-5f);
    s.gc->isStart = true;
    s.Frame();
    EXPECT_NEAR(s.body->Velocity().z, 5.0f, 1e-4f);
    // A stick at rest stands.
    s.stick->SetOverride(true, 0, 0);
    s.Frame();
    EXPECT_EQ(s.body->Velocity(), Vector3::Zero());
}

TEST(PlayerController, TheRingGrowsByModRadInHalfASecond) {
    PlayerScene s(true);
    s.Frame();
    const Vector3 s0 = s.ring->GetTransform().LocalScale();
    s.pc->StartRoutine(s.pc->NewRadiusSize());
    // 12 frames of 0.02 s make 0.24 s, so the ring is caught partway between 3.3 and 4.95; the 20
    // further frames bring it to 0.64 s, past the end.
    for (int i = 0; i < 12; ++i) s.Frame(0.02f);
    const Vector3 mid = s.ring->GetTransform().LocalScale();
    EXPECT_GT(mid.x, s0.x);
    EXPECT_LT(mid.x, s0.x * 1.5f);
    for (int i = 0; i < 20; ++i) s.Frame(0.02f);
    EXPECT_EQ(s.ring->GetTransform().LocalScale(), s0 * 1.5f);
}

TEST(PlayerController, NoGrowthOnceTheRadiusReachedItsMaximum) {
    PlayerScene s(true, false, 8.0f, 8.0f);
    s.Frame();
    // The aimed attack has shown the ring, so it is hidden by hand to prove that a refused growth
    // doesn't show it again.
    s.ring->GetObject().SetActive(false);
    const Vector3 s0 = s.ring->GetTransform().LocalScale();
    s.pc->StartRoutine(s.pc->NewRadiusSize());
    for (int i = 0; i < 40; ++i) s.Frame();
    EXPECT_EQ(s.ring->GetTransform().LocalScale(), s0);
    EXPECT_FALSE(s.ring->GetObject().ActiveSelf());
}

TEST(PlayerController, AGrowthStartedDuringAnotherSetsTheFinalSize) {
    PlayerScene s(true);
    s.Frame();
    s.pc->StartRoutine(s.pc->NewRadiusSize());
    for (int i = 0; i < 10; ++i) s.Frame(0.02f);
    const Vector3 atSecond = s.ring->GetTransform().LocalScale();
    s.pc->StartRoutine(s.pc->NewRadiusSize());
    for (int i = 0; i < 40; ++i) s.Frame(0.02f);
    const Vector3 end = s.ring->GetTransform().LocalScale();
    // The second growth takes its target from the scale at its own start, 0.2 s into the first, so
    // the end is neither 4.95 nor 3.3 * 1.5 * 1.5.
    EXPECT_NEAR(end.x, atSecond.x * 1.5f, 1e-4f);
}

}  // namespace
