/*
 * Feeds hand-made SDL events to SdlInputFeed and reads the outcome through the engine's Input
 * queries. It covers what the feed converts on the way: scancodes to keys, window points and
 * normalised finger positions to pixels counted from the bottom left, the wheel's direction and
 * the stick's dead zone. Input is shared static state, so the fixture resets it around each test,
 * and tests call BeginFrame themselves where an edge has to roll over.
 */
#include "engine/input/SdlInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace engine;

namespace {

// Events are built by hand: the feed only reads them, so no SDL video is needed.
class SdlInputTest : public ::testing::Test {
protected:
    SdlInputTest() { Input::Reset(); }
    ~SdlInputTest() override { Input::Reset(); }

    // The arguments after the event are pixels per window point and the drawable's width and
    // height; the expected positions below follow from them.
    void Feed(const SDL_Event& e) {
        feed.Feed(e, 2.0f, 800, 600);
    }  // a 2x display, 800 x 600 pixels

    static SDL_Event Key(Uint32 type, SDL_Scancode sc, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = sc;
        e.key.repeat = repeat ? 1 : 0;
        return e;
    }
    static SDL_Event Window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }

    SdlInputFeed feed;
};

TEST_F(SdlInputTest, ScancodesMapToKeys) {
    // The type is written engine::Key because plain Key here names the fixture's helper function.
    // Before :: the language ignores functions, so Key::A still finds the enum.
    const std::pair<SDL_Scancode, engine::Key> cases[] = {
        {SDL_SCANCODE_A, Key::A},
        {SDL_SCANCODE_W, Key::W},
        {SDL_SCANCODE_Z, Key::Z},
        {SDL_SCANCODE_1, Key::Alpha1},
        {SDL_SCANCODE_9, Key::Alpha9},
        {SDL_SCANCODE_0, Key::Alpha0},
        {SDL_SCANCODE_F1, Key::F1},
        {SDL_SCANCODE_F3, Key::F3},
        {SDL_SCANCODE_F11, Key::F11},
        {SDL_SCANCODE_SPACE, Key::Space},
        {SDL_SCANCODE_LCTRL, Key::LeftCtrl},
        {SDL_SCANCODE_KP_ENTER, Key::Return},
        {SDL_SCANCODE_UP, Key::Up},
        {SDL_SCANCODE_CAPSLOCK, Key::Unknown},
    };
    // Keypad Enter shares Return with the main key, and a scancode without a counterpart gives
    // Unknown.
    for (auto [sc, key] : cases) EXPECT_EQ(KeyFromSdlScancode(sc), key) << SDL_GetScancodeName(sc);
}

TEST_F(SdlInputTest, KeyRepeatIsNotANewPress) {
    Feed(Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
    EXPECT_TRUE(Input::GetKeyDown(Key::Space));
    Input::BeginFrame();
    Feed(Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE, /*repeat=*/true));
    EXPECT_FALSE(Input::GetKeyDown(Key::Space));
    Feed(Key(SDL_KEYUP, SDL_SCANCODE_SPACE));
    EXPECT_TRUE(Input::GetKeyUp(Key::Space));
}

TEST_F(SdlInputTest, MouseAndFingersArriveInDrawablePixelsFromTheBottomLeft) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 100;  // window points; 2 pixels each
    e.button.y = 50;
    Feed(e);
    // x is 100 * 2 = 200; y is flipped, 600 - 50 * 2 = 500.
    EXPECT_EQ(Input::MousePosition(), Vector2(200, 500));
    EXPECT_TRUE(Input::GetButtonDown("Fire1"));

    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.fingerId = 5;
    f.tfinger.x = 0.25f;  // normalised, y down
    f.tfinger.y = 0.75f;
    Feed(f);
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 5);
    // Fingers scale by the drawable size alone: 0.25 * 800 = 200 and (1 - 0.75) * 600 = 150.
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(200, 150));
    f.type = SDL_FINGERUP;
    Feed(f);
    // The finger went down and up in one frame, so its end shows only after the next BeginFrame.
    Input::BeginFrame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
}

// Once focus is lost the key's own release may never arrive, so the feed has to let go of it
// itself.
TEST_F(SdlInputTest, LosingFocusReleasesEverything) {
    Feed(Key(SDL_KEYDOWN, SDL_SCANCODE_W));
    Input::BeginFrame();
    Feed(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_FALSE(Input::GetKey(Key::W));
    EXPECT_TRUE(Input::GetKeyUp(Key::W));
    Feed(Window(SDL_WINDOWEVENT_LEAVE));
    EXPECT_FALSE(Input::MousePresent());
}

TEST_F(SdlInputTest, TextAndWheel) {
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::snprintf(t.text.text, sizeof t.text.text, "%s", "ё∞");
    Feed(t);
    EXPECT_EQ(Input::InputString(), "ё∞");
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = 1;
    // A flipped wheel reports its values with the opposite sign, so the feed negates them: 1
    // becomes -1.
    w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    Feed(w);
    EXPECT_EQ(Input::MouseScrollDelta(), Vector2(0, -1));
}

TEST_F(SdlInputTest, StickDeadZoneIsRadialAndRescaled) {
    struct Case {
        Vector2 raw, expected;
    };
    // The stick's length is tested and rescaled, and its direction kept. (0.1, 0.1) has length
    // 0.14, below 0.2. (0.6, 0.8) has length 1 and stays as it is; treating each axis alone would
    // turn it into (0.5, 0.75).
    const Case cases[] = {
        {{0.1f, 0.1f}, {0, 0}},        // inside the dead zone
        {{1, 0}, {1, 0}},              // full deflection stays 1
        {{0, -0.6f}, {0, -0.5f}},      // (0.6 - 0.2) / 0.8
        {{0.6f, 0.8f}, {0.6f, 0.8f}},  // length 1 on a diagonal
    };
    for (const Case& c : cases) {
        Vector2 v = SdlInputFeed::ApplyDeadZone(c.raw);
        EXPECT_NEAR(v.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-5f);
    }
}

}  // namespace
