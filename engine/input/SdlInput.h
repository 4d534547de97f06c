#pragma once

// Turns SDL events into Input state: keys by scancode (so WASD stays where it is on any keyboard
// layout), mouse and touch in drawable pixels with the origin at the bottom left, game
// controllers opened when plugged in (also while running) and closed when pulled, typed text,
// and focus loss (everything released so no key sticks down). The window runner owns one.

#include <cstdint>

#include "engine/input/Input.h"

union SDL_Event;
struct _SDL_GameController;

namespace engine {

// SDL_Scancode to Key; Key::Unknown for keys the game has no name for.
Key KeyFromSdlScancode(int scancode);

class SdlInputFeed {
public:
    SdlInputFeed() = default;
    ~SdlInputFeed() { Close(); }
    SdlInputFeed(const SdlInputFeed&) = delete;
    SdlInputFeed& operator=(const SdlInputFeed&) = delete;

    // After SDL_Init with SDL_INIT_GAMECONTROLLER: opens the pads already present and points the
    // Input clipboard at SDL's.
    void Open();
    void Close();

    // pixelScale: drawable pixels per window point; drawableHeight flips y to bottom-left.
    void Feed(const SDL_Event& e, float pixelScale, int drawableWidth, int drawableHeight);

    // Radial dead zone applied to raw sticks (fraction of full deflection).
    static constexpr float kDeadZone = 0.2f;
    static Vector2 ApplyDeadZone(Vector2 raw);

private:
    void AddPad(int deviceIndex);
    void RemovePad(std::int32_t instanceId);
    int SlotOf(std::int32_t instanceId) const;

    struct Pad {
        _SDL_GameController* controller = nullptr;
        std::int32_t instanceId = -1;
        Vector2 rawStick;
    };
    Pad pads_[Input::kMaxGamepads];
    bool open_ = false;
};

}  // namespace engine
