#pragma once

// A game controller that exists only inside SDL: SDL's virtual joystick, described as a game
// controller so that SDL maps it as it maps a real pad. What is set on it reaches the game the
// way a real pad's presses do: as SDL controller events, read by SdlInputFeed in the next poll.
// Input scripts use it in window runs (`pad ...` lines), so that they drive the real event path.

#include <string>

#include "engine/core/Math.h"
#include "engine/input/Input.h"

struct _SDL_Joystick;

namespace engine {

class SdlVirtualPad {
public:
    static constexpr const char* kName = "Ball Arena script pad";

    SdlVirtualPad() = default;
    ~SdlVirtualPad() { Detach(); }
    SdlVirtualPad(const SdlVirtualPad&) = delete;
    SdlVirtualPad& operator=(const SdlVirtualPad&) = delete;

    // After SDL_Init with SDL_INIT_GAMECONTROLLER. The pad is plugged in at once; the game sees it
    // arrive with the next poll of events. It is read whether or not the window has the keyboard
    // focus (SDL's background events hint), since a script drives the run either way.
    bool Attach(std::string* error);
    void Detach();
    bool Attached() const { return joystick_ != nullptr; }

    void SetButton(GamepadButton b, bool down);
    // The left stick as the hardware reports it, -1..1 each, right and up positive (the dead zone
    // is the reader's, as for a real pad).
    void SetStick(Vector2 raw);

private:
    _SDL_Joystick* joystick_ = nullptr;
};

}  // namespace engine
