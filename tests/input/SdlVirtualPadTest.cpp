#include "engine/input/SdlVirtualPad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/input/SdlInput.h"

using namespace engine;

namespace {

// The virtual pad through SDL's own joystick and game-controller layers (no video needed): what
// is set on it must come out of SDL's event queue as the same button of a real pad, read by the
// same feed the window uses.
class SdlVirtualPadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0)
            << SDL_GetError();
        Input::Reset();
        feed.Open();
    }
    void TearDown() override {
        pad.Detach();
        feed.Close();
        Input::Reset();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    }
    // One frame's events, as the window reads them.
    void Frame() {
        Input::BeginFrame();
        SDL_Event e;
        while (SDL_PollEvent(&e)) feed.Feed(e, 1.0f, 800, 600);
    }

    SdlInputFeed feed;
    SdlVirtualPad pad;
};

TEST_F(SdlVirtualPadTest, EachButtonArrivesAsThatButtonOfAPad) {
    std::string error;
    ASSERT_TRUE(pad.Attach(&error)) << error;
    Frame();
    ASSERT_EQ(Input::GamepadCount(), 1) << "plugged in, it arrives with the next poll";
    for (int i = 0; i < static_cast<int>(GamepadButton::Count); ++i) {
        const auto b = static_cast<GamepadButton>(i);
        SCOPED_TRACE(std::string(GamepadButtonName(b)));
        pad.SetButton(b, true);
        Frame();
        EXPECT_TRUE(Input::GetGamepadButtonDown(b));
        for (int j = 0; j < static_cast<int>(GamepadButton::Count); ++j) {
            if (j == i) continue;
            EXPECT_FALSE(Input::GetGamepadButton(static_cast<GamepadButton>(j))) << j;
        }
        pad.SetButton(b, false);
        Frame();
        EXPECT_FALSE(Input::GetGamepadButton(b));
    }
    pad.Detach();
    Frame();
    EXPECT_EQ(Input::GamepadCount(), 0) << "pulled out";
}

TEST_F(SdlVirtualPadTest, TheStickKeepsItsDirectionsAndThePadsDeadZone) {
    std::string error;
    ASSERT_TRUE(pad.Attach(&error)) << error;
    Frame();
    const struct {
        Vector2 raw, read;
    } cases[] = {
        {{1, 0}, {1, 0}},
        {{0, 1}, {0, 1}},  // up is up, though SDL's y grows downwards
        {{-1, 0}, {-1, 0}},
        {{0, -1}, {0, -1}},
        {{0.1f, 0}, {0, 0}},  // inside the dead zone
        {{0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.raw.x) + " " + std::to_string(c.raw.y));
        pad.SetStick(c.raw);
        Frame();
        const Vector2 read = Input::GamepadLeftStick();
        EXPECT_NEAR(read.x, c.read.x, 1e-3f);
        EXPECT_NEAR(read.y, c.read.y, 1e-3f);
    }
}

}  // namespace
