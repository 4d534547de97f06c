// The UI components as scene data writes them: field names, enums, bindings by name.

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "engine/data/SceneLoader.h"
#include "engine/ui/UiModule.h"

using namespace uitest;

// Loads one scene from JSON, then drives it with injected touches, so field parsing, layout and
// the binding from a button to a named method are checked together.
TEST(UiSceneData, ComponentsReadFromJsonAndAButtonCallsItsBinding) {
    // Must precede the load: the JSON names TapCounter, Tap and EndEditNote, the last being
    // registered for EndEdit. A static flag makes repeat calls harmless.
    RegisterTestMethods();
    RegisterUi(Registry::Instance());
    // Time, Input and Screen are global state shared by tests, so they are reset before the scene
    // is built.
    Time::Reset();
    Input::Reset();
    Screen::Reset();
    auto result = SceneLoader::LoadText(R"({"objects": [
      {"name": "Receiver", "components": [{"type": "TapCounter"}]},
      {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [640, 360], "matchWidthOrHeight": 0}],
       "children": [
        {"name": "StartButton", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
          {"type": "Image", "color": [0, 0, 0, 0.25]},
          {"type": "Button", "onClick": {"target": "Receiver", "method": "Tap"}}]},
        {"name": "Coins", "components": [
          {"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
           "anchoredPosition": [-10, -10], "sizeDelta": [120, 40]},
          {"type": "Text", "text": "0 ∞", "fontSize": 30, "color": [1, 0.8, 0, 1], "alignment": "UpperRight"}]},
        {"name": "Nick", "active": false, "components": [
          {"type": "RectTransform", "sizeDelta": [300, 40]},
          {"type": "InputField", "characterLimit": 15, "placeholder": "Nickname",
           "onEndEdit": {"target": "Receiver", "method": "EndEditNote"}}]},
        {"name": "Stick", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
           "anchoredPosition": [20, 20], "sizeDelta": [100, 100]},
          {"type": "Joystick", "deadZone": 0.1, "axes": "Horizontal", "snapX": true}]}
      ]}
    ]})",
                                        "UiData", "UiData.json");
    // ASSERT rather than EXPECT, because the next line dereferences the scene, which a failed load
    // would not provide.
    ASSERT_TRUE(result) << result.error;
    Scene& scene = *result.scene;
    // Input::BeginFrame has to come before the feed, and the feed before RunFrame, so that
    // injected touches belong to the frame that handles them.
    auto frame = [&](const std::function<void()>& feed) {
        Input::BeginFrame();
        feed();
        scene.RunFrame(1.0f / 60.0f);
        scene.EndFrame();
    };
    frame([] {});
    // The top-right corner is anchored at (1280, 720) and moved by -10 units, or -20 pixels, to
    // (1260, 700). Taking off the 240 x 80 pixel size gives (1020, 620).
    auto* coins = scene.Find("Canvas/Coins")->GetComponent<RectTransform>();
    // 1280 x 720 on a 640-wide reference: two pixels per unit.
    EXPECT_EQ(coins->ScreenRect(), (UiRect{1020, 620, 240, 80}));
    EXPECT_EQ(scene.Find("Canvas/Coins")->GetComponent<Text>()->alignment, TextAlignment::UpperRight);
    auto* stick = scene.Find("Canvas/Stick")->GetComponent<Joystick>();
    EXPECT_EQ(stick->axes, JoystickAxes::Horizontal);
    // Nick is inactive, yet Find must still return it with its fields loaded.
    EXPECT_EQ(scene.Find("Canvas/Nick")->GetComponent<InputField>()->characterLimit, 15);

    auto* counter = scene.Find("Receiver")->GetComponent<TapCounter>();
    // Press and release arrive within a single frame, and the tap must still count once.
    frame([] {
        Input::InjectTouch(1, {640, 500}, TouchPhase::Began);
        Input::InjectTouch(1, {640, 500}, TouchPhase::Ended);
    });
    frame([] {});
    EXPECT_EQ(counter->taps, 1);
    // The stick sits over the full-screen button and takes the press there instead.
    frame([] { Input::InjectTouch(2, {140, 140}, TouchPhase::Began); });
    // The stick covers 40 to 240 pixels on both axes, so its centre is (140, 140). This move is 90
    // pixels right and 60 up, short of the 100-pixel half-width.
    frame([] { Input::InjectTouch(2, {230, 200}, TouchPhase::Moved); });
    EXPECT_FLOAT_EQ(stick->Horizontal(), 1.0f);  // snapped
    EXPECT_FLOAT_EQ(stick->Vertical(), 0.0f);    // horizontal only
    // The release point is also inside the full-screen button, so an unchanged tap count shows
    // that the touch stayed with the stick.
    frame([] { Input::InjectTouch(2, {230, 200}, TouchPhase::Ended); });
    frame([] {});
    EXPECT_EQ(counter->taps, 1);
}

TEST(UiSceneData, BadUiFieldsAreRefusedWithTheirPath) {
    RegisterTestMethods();
    RegisterUi(Registry::Instance());
    struct Case {
        const char* component;
        // A fragment to look for in the error, not the whole text.
        const char* message;
    };
    const Case cases[] = {
        {R"({"type": "Text", "alignment": "Centre"})", "components[0].alignment: expected one of UpperLeft"},
        {R"({"type": "Button", "onClick": {"target": null, "method": "NoSuchMethod"}})", "onClick.method"},
        {R"({"type": "Joystick", "axes": "Diagonal"})", "components[0].axes: expected one of Both"},
        {R"({"type": "RectTransform", "pivot": [0.5]})", "components[0].pivot: expected a vector [x, y]"},
    };
    for (const Case& c : cases) {
        // One object with one component keeps the index in the expected paths at components[0].
        auto result = SceneLoader::LoadText(std::string(R"({"objects": [{"name": "A", "components": [)") + c.component + "]}]}",
                                            "Bad", "Bad.json");
        EXPECT_FALSE(result) << c.component;
        EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
    }
}
