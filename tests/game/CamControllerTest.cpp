/*
 * Checks that the camera keeps its starting offset to the player, follows at once or by blending
 * depending on camSpeed, and moves back in steps up to a limit. CamScene builds the match, places
 * player and camera, and runs one frame, in which the camera measures its offset. The tests then
 * move the player and compare the camera with the player's position minus that offset times
 * camDist.
 */
#include "game/camera/CamController.h"

#include <gtest/gtest.h>

#include "GameTestSupport.h"
#include "MatchFixture.h"

namespace {

using namespace gametest;
using game::CamController;

// The names file has to exist before the match scene is built. Members are destroyed in reverse
// order, so the scene goes before the assets and the world it was built in.
struct CamScene {
    GameWorld world;
    TempAssets assets;
    std::unique_ptr<MatchScene> m;
    CamController* cam = nullptr;
    explicit CamScene(float camSpeed) {
        assets.Write("text/names.txt", "A");
        m = std::make_unique<MatchScene>();
        m->player->GetTransform().SetPosition({1, 0, 2});
        SceneObject* c = m->scene.CreateObject("Camera");
        c->GetTransform().SetPositionAndRotation({1, 8, -4}, Quaternion::Euler(50, 0, 0));
        cam = c->AddComponent<CamController>();
        cam->camSpeed = camSpeed;
        cam->maxCamDist = 2.0f;
        cam->maxCamMod = 1.25f;
        m->Frame(0.02f);
    }
    Vector3 CamPos() const { return cam->GetTransform().Position(); }
    Transform& Player() const { return m->player->GetTransform(); }
};

TEST(CamController, MeasuresItsOffsetAndTheReferenceDistanceAtItsFirstFrame) {
    CamScene s(2.0f);
    EXPECT_EQ(CamController::cam.Get(), s.cam);
    EXPECT_EQ(s.cam->tr.Get(), &s.cam->GetTransform());
    // Player minus camera: (1, 0, 2) - (1, 8, -4) = (0, -8, 6). Its length, the root of 64 + 36,
    // is the 10 expected in DistMod.
    EXPECT_EQ(s.cam->dist, (Vector3{0, -8, 6}));
    EXPECT_FLOAT_EQ(s.m->gc->DistMod, 10.0f);
}

TEST(CamController, FollowsRigidlyFromASpeedOfOneUp) {
    for (float speed : {1.0f, 2.0f, 7.5f}) {
        CamScene s(speed);
        const Quaternion rotation = s.cam->GetTransform().Rotation();
        const Vector3 moves[] = {{3.3f, 0, -1.7f}, {-12.1f, 0.4f, 9.9f}, {0.001f, 0, 0}};
        for (Vector3 p : moves) {
            s.Player().SetPosition(p);
            s.m->Frame(0.02f);
            // Compared exactly: from speed 1 up the camera lands on its goal in the same frame,
            // and a higher speed does not carry it past.
            EXPECT_EQ(s.CamPos(), p - s.cam->dist * s.cam->camDist);
        }
        EXPECT_EQ(s.cam->GetTransform().Rotation(), rotation);
    }
}

TEST(CamController, BelowOneItBlendsPerFrameAndAtZeroItStays) {
    CamScene half(0.5f);
    const Vector3 start = half.CamPos();
    half.Player().SetPosition({5, 0, 2});
    half.m->Frame(0.02f);
    // The player moved 4 along x, so half the gap is 2; the next frame covers half of the
    // remaining 2 and ends at 3.
    EXPECT_NEAR(half.CamPos().x, start.x + 2.0f, 1e-5f);
    half.m->Frame(0.05f);  // the frame time does not enter
    EXPECT_NEAR(half.CamPos().x, start.x + 3.0f, 1e-5f);

    CamScene still(0.0f);
    const Vector3 fixed = still.CamPos();
    still.Player().SetPosition({5, 0, 9});
    for (int i = 0; i < 10; ++i) still.m->Frame(0.02f);
    EXPECT_EQ(still.CamPos(), fixed);
}

TEST(CamController, FreezesOnceThePlayerIsGone) {
    CamScene s(2.0f);
    s.Player().SetPosition({4, 0, 4});
    s.m->Frame(0.02f);
    const Vector3 last = s.CamPos();
    s.m->scene.Destroy(&s.m->player->GetObject());
    // The destruction takes effect in this frame; the frames after it run without a player to
    // follow.
    s.m->Frame(0.02f);
    for (int i = 0; i < 5; ++i) s.m->Frame(0.02f);
    EXPECT_EQ(s.CamPos(), last);
}

TEST(CamController, PullBacksMultiplyALittleShortOfTheFactorUntilTheCap) {
    CamScene s(2.0f);
    float expected = 1.0f;
    for (int n = 0; n < 5; ++n) {
        const float before = s.cam->camDist;
        // Starting from 1, the goals are 1.25, a little under 1.56 and under 1.95; the next would
        // pass 2 and is cut to 2.
        const float goal = std::min(before * 1.25f, 2.0f);
        s.cam->StartRoutine(s.cam->SetNewCamDist());
        // 60 frames, 1.2 s, let the routine finish before the next one starts from the distance it
        // left.
        for (int i = 0; i < 60; ++i) s.m->Frame(0.02f);
        EXPECT_LE(s.cam->camDist, goal);
        if (goal > before) {
            // The routine stops slightly short of its goal, so the check asks for more than 95
            // percent of the way and, above, for no overshoot.
            EXPECT_GT(s.cam->camDist, before + (goal - before) * 0.95f);
        } else {
            EXPECT_EQ(s.cam->camDist, before);  // at the cap it stays
        }
        expected = s.cam->camDist;
    }
    EXPECT_GT(expected, 1.9f);
    EXPECT_LE(expected, 2.0f);
    // The camera sits at the scaled offset.
    EXPECT_EQ(s.CamPos(), s.Player().Position() - s.cam->dist * s.cam->camDist);
}

}  // namespace
