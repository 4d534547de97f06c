#pragma once

#include <cstddef>
#include <vector>

#include "engine/core/Ref.h"

namespace engine {
class Component;
}

namespace game {

class MovingControl;

// What happens in a match, told to the layers above it (HUD, camera, health bars, world objects)
// without the match knowing them. Every handler is optional. Handlers run synchronously, inside
// the call that raises the event, so a listener sees the event at the very moment the match logic
// reaches it (a death pulls the camera back in the frame it happens, the HUD shows the waiting
// count before the routine waits).
class MatchListener {
public:
    // Spawning: `fighters` are in the arena or about to land (1 at the start of the sequence).
    virtual void OnWaitingForPlayers(int /*fighters*/) {}
    // Every opponent is placed; the countdown plays before the match starts.
    virtual void OnCountdown() {}
    // The countdown is over; the match starts right after the listeners have run.
    virtual void OnCountdownEnded() {}
    // The counters the HUD shows (fighters, money) may have changed, e.g. a coin was counted.
    virtual void OnCountersChanged() {}
    // A fighter finished growing after a kill.
    virtual void OnFighterGrew(MovingControl& /*fighter*/) {}
    // A fighter is being destroyed in the match; it has left the roster already.
    virtual void OnFighterDied(MovingControl& /*fighter*/) {}
    // The match is decided (one fighter left, or the player's fighter fell): the end screen opens.
    virtual void OnMatchOver() {}
    // A ball of the player's fighter made a counted hit.
    virtual void OnPlayerCountedHit() {}
    // The player's fighter entered aimed mode.
    virtual void OnPlayerAimed() {}

protected:
    ~MatchListener() = default;
};

// The ordered listener list of the match. Listeners are called in the order they subscribed.
// A listener belongs to a component: once that component is destroyed it is never called again,
// unsubscribed or not. Raising an event allocates nothing; a listener may subscribe or
// unsubscribe listeners from inside a handler (one that subscribes then hears the next event,
// not the current one).
class MatchEvents {
public:
    MatchEvents() = delete;

    static void Subscribe(engine::Component& owner, MatchListener& listener);
    static void Unsubscribe(const MatchListener& listener);
    // Live listeners (for tests and reports).
    static std::size_t ListenerCount();

    static void WaitingForPlayers(int fighters);
    static void Countdown();
    static void CountdownEnded();
    static void CountersChanged();
    static void FighterGrew(MovingControl& fighter);
    static void FighterDied(MovingControl& fighter);
    static void MatchOver();
    static void PlayerCountedHit();
    static void PlayerAimed();

private:
    struct Entry {
        engine::Ref<engine::Component> owner;
        MatchListener* listener = nullptr;  // null once unsubscribed
    };
    template <class Call>
    static void Raise(Call&& call);
    static void Compact();

    static inline std::vector<Entry> entries_;
    static inline int raising_ = 0;  // nesting depth of events being raised
};

}  // namespace game
