/*
 * Checks a HUD message that rises and fades over the player's head, and the listener that copies
 * message templates on match events. Each test builds its own MessageScene, instantiates the
 * template, and steps frames by hand so that position and alpha can be compared with worked-out
 * values. Tests that need only the result call the support function RunFrame. Where the message
 * must still be read in the frame that removes it, the scene's RunFrame and EndFrame are called
 * apart.
 */
#include "game/ui/MessageAmmo.h"

#include <gtest/gtest.h>

#include <string>

#include "GameTestSupport.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/fighters/PlayerController.h"
#include "game/match/MatchEvents.h"
#include "game/ui/CanvasManager.h"
#include "game/ui/MatchMessages.h"

namespace {

using namespace gametest;
using game::MessageAmmo;

struct MessageScene {
    GameWorld world;
    Scene scene{"Level"};
    SceneObject* canvas = nullptr;
    SceneObject* player = nullptr;
    Camera* camera = nullptr;
    // Counts runs of the template, so a test can tell how many copies were made without searching
    // the scene.
    int made = 0;
    // The lambda captures this, so a MessageScene must stay at its address for as long as the
    // template can run.
    Template message = MakeTemplate("Message", [this](Scene& s) {
        ++made;
        SceneObject* m = s.CreateObject("Message");
        m->AddComponent<RectTransform>();
        m->AddComponent<Text>()->SetColor({1.0f, 0.5f, 0.25f, 1.0f});
        m->AddComponent<MessageAmmo>();
        // Any scale but one will do: the later check for Vector3::One would pass by itself if the
        // template already had it.
        m->GetTransform().SetLocalScale({3, 3, 3});
        return m;
    });

    // Pieces left out keep null pointers, so OverPlayer may be called only when both player and
    // camera were made.
    explicit MessageScene(bool withHud = true, bool withPlayer = true, bool withCamera = true) {
        scene.BeginLoad();
        if (withCamera) {
            SceneObject* cam = scene.CreateObject("Main Camera");
            cam->SetTag("MainCamera");
            cam->GetTransform().SetPosition({0, 10, -10});
            cam->GetTransform().SetEulerAngles({45, 0, 0});
            camera = cam->AddComponent<Camera>();
        }
        if (withPlayer) {
            player = scene.CreateObject("Player");
            player->GetTransform().SetPosition({1, 0, 2});
            player->AddComponent<game::PlayerController>();
        }
        if (withHud) {
            canvas = scene.CreateObject("Canvas");
            canvas->AddComponent<Canvas>();
            canvas->AddComponent<game::CanvasManager>();
        }
        scene.FinishLoad();
    }

    // The spawn point (5, 5, 5) is unrelated to the player, so a message found overhead must have
    // been moved there.
    SceneObject* Show() { return scene.Instantiate(message, {5, 5, 5}, Quaternion::Identity()); }
    // Uses the player's current position, so take the value before moving the player.
    Vector3 OverPlayer() const {
        return camera->WorldToScreenPoint(player->GetTransform().Position() + Vector3{0, 3, 0});
    }
};

TEST(MessageAmmo, RisesFromOverThePlayerAndFadesOutInAboutASecond) {
    MessageScene s;
    SceneObject* m = s.Show();
    Ref<SceneObject> ref(m);
    Text* label = m->GetComponent<Text>();
    const float dt = 1.0f / 30.0f;
    RunFrame(s.scene, dt);
    // Placed in the HUD, over the player's head, at its own scale.
    EXPECT_EQ(m->GetTransform().Parent(), &s.canvas->GetTransform());
    const Vector3 start = s.OverPlayer();
    EXPECT_NEAR((m->GetTransform().Position() - start).Magnitude(), 0.0f, 1e-3f);
    EXPECT_EQ(m->GetTransform().LocalScale(), Vector3::One());
    EXPECT_EQ(label->GetColor().a, 1.0f);

    // It does not follow the player after its first placement.
    s.player->GetTransform().SetPosition({-4, 0, 6});
    // The placement frame already counts, so 30 steps of movement bring this to 31. The cap of 100
    // keeps the loop finite if the message never goes.
    int frames = 1;
    float lastRise = 0.0f, lastAlpha = 1.0f;
    while (ref && frames < 100) {
        // Removal happens in EndFrame, so the message and its label are read before that call,
        // even in the last round.
        s.scene.RunFrame(dt);
        ++frames;
        const Vector3 p = m->GetTransform().Position();
        EXPECT_NEAR(p.x, start.x, 1e-3f);
        const float rise = p.y - start.y;
        EXPECT_NEAR(rise - lastRise, 200.0f * dt, 1e-2f) << "frame " << frames;
        EXPECT_NEAR(lastAlpha - label->GetColor().a, dt, 1e-4f) << "frame " << frames;
        EXPECT_EQ(label->GetColor().r, 1.0f);
        EXPECT_EQ(label->GetColor().g, 0.5f);
        lastRise = rise;
        lastAlpha = label->GetColor().a;
        s.scene.EndFrame();
    }
    // 30 steps of 1/30 s (a 31st when the float sum lands a hair short), the last one 200 units
    // up, and gone at the end of that frame.
    EXPECT_GE(frames, 31);
    EXPECT_LE(frames, 32);
    EXPECT_NEAR(lastRise, 200.0f, 1e-2f);
    EXPECT_LE(lastAlpha, 1e-4f);
}

TEST(MessageAmmo, AFrameLongerThanASecondPlacesItOnceAtTheTopAndItGoesNext) {
    MessageScene s;
    SceneObject* m = s.Show();
    Ref<SceneObject> ref(m);
    // The step applied in the next frame uses this 1.5 s, not that frame's 0.1 s. Alpha becomes 1
    // - 1.5 = -0.5 without clamping, while the rise stops at 200 instead of reaching 300.
    RunFrame(s.scene, 1.5f);
    const Vector3 start = s.OverPlayer();
    s.scene.RunFrame(0.1f);
    EXPECT_NEAR(m->GetTransform().Position().y - start.y, 200.0f, 1e-3f);
    EXPECT_NEAR(m->GetComponent<Text>()->GetColor().a, -0.5f, 1e-5f);
    s.scene.EndFrame();
    EXPECT_FALSE(ref);
}

TEST(MessageAmmo, ATimeScaleOfZeroHoldsItWhereItIs) {
    MessageScene s;
    SceneObject* m = s.Show();
    for (int i = 0; i < 10; ++i) RunFrame(s.scene, 1.0f / 60.0f);
    Time::SetTimeScale(0.0f);
    // The step under way still lands (its time was taken before the pause); then it stands.
    RunFrame(s.scene, 1.0f / 60.0f);
    const Vector3 held = m->GetTransform().Position();
    // Two seconds of unscaled time, twice the message's life, so a message that ignored the time
    // scale would have moved on.
    for (int i = 0; i < 120; ++i) RunFrame(s.scene, 1.0f / 60.0f);
    EXPECT_EQ(m->GetTransform().Position(), held);
    Time::SetTimeScale(1.0f);
    for (int i = 0; i < 120; ++i) RunFrame(s.scene, 1.0f / 60.0f);
    // Looked up by path because m no longer points to a live object here.
    EXPECT_EQ(s.scene.Find("Canvas/Message"), nullptr);
}

TEST(MessageAmmo, WithoutHudPlayerOrCameraItSaysSoAndGoes) {
    struct Case {
        bool hud, player, camera;
        const char* missing;
    };
    const Case cases[] = {{false, true, true, "no HUD"},
                          {true, false, true, "no player's fighter"},
                          {true, true, false, "no main camera"}};
    for (const Case& c : cases) {
        MessageScene s(c.hud, c.player, c.camera);
        // Capture starts after the scene is built, so only errors logged from Show onward are
        // counted.
        LogCapture log;
        Ref<SceneObject> ref(s.Show());
        RunFrame(s.scene, 1.0f / 60.0f);
        EXPECT_FALSE(ref) << c.missing;
        ASSERT_EQ(log.Errors().size(), 1u) << c.missing;
        EXPECT_NE(log.Errors()[0].find(c.missing), std::string::npos) << log.Errors()[0];
    }
}

TEST(MatchMessages, EachMomentCopiesItsTemplateAndOneWithoutShowsNothing) {
    MessageScene s;
    auto* messages = s.canvas->AddComponent<game::MatchMessages>();
    messages->started = s.message;
    // Both moments share one template, so made adds up the copies from both. The slot for a
    // counted hit stays empty on purpose.
    messages->aimed = s.message;
    game::MatchEvents::CountdownEnded();
    EXPECT_EQ(s.made, 1);
    game::MatchEvents::PlayerCountedHit();
    EXPECT_EQ(s.made, 1) << "no template for a counted hit";
    game::MatchEvents::PlayerAimed();
    EXPECT_EQ(s.made, 2);
    // A disabled listener shows nothing.
    messages->SetEnabled(false);
    game::MatchEvents::CountdownEnded();
    EXPECT_EQ(s.made, 2);
    RunFrame(s.scene, 1.0f / 60.0f);
    std::vector<MessageAmmo*> shown;
    s.scene.FindComponents(shown);
    // Disabling the listener does not take back the two copies already shown.
    EXPECT_EQ(shown.size(), 2u);
}

}  // namespace
