// Clips on user-interface properties: the counter's pulse, the panel's exit, the countdown.

#include <gtest/gtest.h>

#include "AnimTestSupport.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using namespace animtest;

// Frames are 0.1 s here, as the values below show. The pulse belongs to a state that is entered by
// name and left by the transition at exitTime 1, the end of the clip.
TEST(AnimatorUi, PingPongPulsesTheScaleAndReturnsToRest) {
    AnimScene s(R"({
        "states": [{"name": "Idle"}, {"name": "PingPong", "clip": "PingPong"}],
        "transitions": [{"from": "PingPong", "to": "Idle", "exitTime": 1}],
        "clips": {"PingPong": {"curves": [{"property": "scale",
            "keys": [[0, [1, 1, 1]], [0.2, [1.5, 1.5, 1]], [0.4, [1, 1, 1]]]}]}}
    })");
    s.object->AddComponent<Text>()->text = "7";
    // A size other than the clip's own end value of 1 lets the test tell "back at rest" (0.8) from
    // "left at the last key" (1).
    s.object->GetTransform().SetLocalScale({0.8f, 0.8f, 0.8f});  // the scene's own size
    s.Frame();
    EXPECT_EQ(s.object->GetTransform().LocalScale(), Vector3(0.8f, 0.8f, 0.8f));  // Idle: rest
    s.animator->Play("PingPong");
    // At 0.1 s the curve is halfway from 1 to 1.5, so 1.25; at 0.2 s it is on the key, 1.5; at 0.3
    // s it is halfway back.
    const float expected[] = {1.25f, 1.5f, 1.25f};
    for (float x : expected) {
        s.Frame();
        EXPECT_NEAR(s.object->GetTransform().LocalScale().x, x, 1e-5f);
        // The key's 1 replaces the scene's 0.8 while the clip plays: curve values are absolute,
        // not factors on the rest scale.
        EXPECT_NEAR(s.object->GetTransform().LocalScale().z, 1.0f, 1e-5f);
    }
    // At 0.4 s the clip is over: Idle again in the same frame, the scale back at rest.
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "Idle");
    EXPECT_NEAR(s.object->GetTransform().LocalScale().x, 0.8f, 1e-6f);
    // Played again while pulsing: starts over.
    s.animator->Play("PingPong");
    s.Frames(2);
    s.animator->Play("PingPong");
    s.Frame();
    EXPECT_NEAR(s.object->GetTransform().LocalScale().x, 1.25f, 1e-5f);
}

TEST(AnimatorUi, ExitScaleShrinksThePanelThenCallsClose) {
    AnimScene s(R"({
        "states": [{"name": "Idle"}, {"name": "UIExitScale", "clip": "Exit"}],
        "clips": {"Exit": {"curves": [{"property": "scale", "keys": [[0, [1, 1, 1]], [0.3, [0, 0, 0]]]}],
                           "events": [{"time": 0.3, "method": "Close"}]}}
    })");
    // Close hides the panel, as the nickname editor does.
    s.events->onCall = [&](const std::string& m) {
        // The call arrives while the frame is still running, so the animator's own object is
        // switched off in the middle of its update.
        if (m == "Close") s.object->SetActive(false);
    };
    s.Frame();
    s.animator->Play("UIExitScale");
    s.Frames(2);
    // At 0.2 s of a 0.3 s shrink, 1 - 0.2 / 0.3 leaves a third.
    EXPECT_NEAR(s.object->GetTransform().LocalScale().x, 1.0f / 3.0f, 1e-5f);
    EXPECT_TRUE(s.object->ActiveSelf());
    // The third frame reaches 0.3 s, where the last key and the event share the same time.
    s.Frame();
    EXPECT_EQ(s.events->Count("Close"), 1);
    EXPECT_FALSE(s.object->ActiveSelf());
    // The state has no transition out and the panel is hidden; further frames must not fire the
    // event a second time.
    s.Frames(3);
    EXPECT_EQ(s.events->Count("Close"), 1);
    // Opened again: the animator starts over at Idle and the panel has its full size back.
    s.object->SetActive(true);
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "Idle");
    // The last value the clip wrote was on the way to zero. Without the rest pose put back, the
    // reopened panel would be invisible.
    EXPECT_EQ(s.object->GetTransform().LocalScale(), Vector3(1, 1, 1));
}

TEST(AnimatorUi, CountdownTextAndFadeAreData) {
    // Steps of 0.25 s have an exact binary form, so the clock lands precisely on the keys at 1, 2,
    // 3 and 3.5 s.
    AnimScene s(R"({
        "states": [{"name": "Count", "clip": "Count"}],
        "clips": {"Count": {"curves": [
            {"property": "Text.text", "keys": [[0, "3"], [1, "2"], [2, "1"], [3, "GO!"]]},
            {"property": "Text.alpha", "keys": [[3, 1], [3.5, 0]]},
            {"property": "Text.fontSize", "keys": [[0, 40], [3, 40], [3.5, 80]]}
        ]}}
    })", 0.25f);
    auto* label = s.object->AddComponent<Text>();
    label->text = "WAITING FOR PLAYERS...\n8";
    label->color = {1, 0.5f, 0, 1};
    // With the animator off, the clip must neither write its first key over the waiting text nor
    // use up any of its time.
    s.animator->SetEnabled(false);  // the label's animator waits until the match starts
    s.Frames(2);
    EXPECT_EQ(label->text, "WAITING FOR PLAYERS...\n8");
    s.animator->SetEnabled(true);
    struct Step {
        int frames;
        const char* text;
        float alpha, size;
    };
    // Frame counts add up: 1 frame is 0.25 s, 3 more make 1 s ("2"), then 2 s, 3 s, 3.25 s, 3.5 s
    // and 4.5 s. Strings switch at their key without blending. Alpha holds its first key's 1 until
    // 3 s; at 3.25 s it is halfway, 0.5, with size 60. Past the last key the values stay.
    const Step steps[] = {{1, "3", 1, 40}, {3, "2", 1, 40}, {4, "1", 1, 40}, {4, "GO!", 1, 40},
                          {1, "GO!", 0.5f, 60}, {1, "GO!", 0, 80}, {4, "GO!", 0, 80}};
    float t = 0;
    for (const Step& st : steps) {
        s.Frames(st.frames);
        t += st.frames * 0.25f;
        EXPECT_EQ(label->text, st.text) << t;
        EXPECT_NEAR(label->color.a, st.alpha, 1e-5f) << t;
        EXPECT_NEAR(label->fontSize, st.size, 1e-4f) << t;
        EXPECT_FLOAT_EQ(label->color.r, 1.0f);  // only alpha is animated
    }
}

TEST(AnimatorUi, ImageColourAlphaAndActiveFlags) {
    AnimScene s(R"({
        "states": [{"name": "Fade", "clip": "Fade"}],
        "clips": {"Fade": {"curves": [
            {"path": "Heart", "property": "Image.color", "keys": [[0, [1, 0, 0, 1]], [1, [0, 0, 1, 0]]]},
            {"path": "Glow", "property": "Image.alpha", "keys": [[0, 0], [1, 1]]},
            {"path": "Glow", "property": "Image.enabled", "keys": [[0, false], [0.5, true]]},
            {"path": "Badge", "property": "active", "keys": [[0, true], [0.7, false]]}
        ]}}
    })");
    // Targets are found by path from the animator's object, so the children and their images are
    // in place before the first frame.
    auto* heart = s.Child("Heart").GetObject().AddComponent<Image>();
    auto* glow = s.Child("Glow").GetObject().AddComponent<Image>();
    SceneObject& badge = s.Child("Badge").GetObject();
    // Five frames make 0.5 s: colours are halfway between their keys, while the flags, which
    // cannot blend, have switched for Glow (0.5) and not yet for Badge (0.7).
    s.Frames(5);
    EXPECT_NEAR(heart->color.r, 0.5f, 1e-5f);
    EXPECT_NEAR(heart->color.b, 0.5f, 1e-5f);
    EXPECT_NEAR(heart->color.a, 0.5f, 1e-5f);
    EXPECT_NEAR(glow->color.a, 0.5f, 1e-5f);
    EXPECT_TRUE(glow->Enabled());
    EXPECT_TRUE(badge.ActiveSelf());
    s.Frames(2);
    EXPECT_FALSE(badge.ActiveSelf());
}

TEST(AnimatorUi, MissingTargetsAreReportedOnceAndSkipped) {
    AnimScene s(R"({
        "states": [{"name": "A", "clip": "A"}],
        "clips": {"A": {"loop": true, "length": 1, "curves": [
            {"property": "Text.alpha", "keys": [[0, 0], [1, 1]]},
            {"path": "Nowhere", "property": "scale", "keys": [[0, [2, 2, 2]]]},
            {"property": "position", "keys": [[0, [0, 0, 0]], [1, [1, 0, 0]]]}
        ]}}
    })");
    // Capture starts before the first frame and spans five of them, so an error repeated per frame
    // would give ten entries instead of two.
    LogCapture log;
    s.Frames(5);
    EXPECT_EQ(log.Errors().size(), 2u);  // no Text on the object, no child "Nowhere"
    EXPECT_NEAR(s.object->GetTransform().LocalPosition().x, 0.5f, 1e-5f);  // the rest still plays
}
