#include "game/match/MatchEvents.h"

#include <algorithm>

#include "engine/core/Component.h"

namespace game {

namespace {

// Enough for a full arena's health bars, the HUD and the camera before the list ever grows.
constexpr std::size_t kInitialCapacity = 64;

}  // namespace

void MatchEvents::Subscribe(engine::Component& owner, MatchListener& listener) {
    if (raising_ == 0) Compact();
    for (const Entry& e : entries_)
        if (e.listener == &listener && e.owner.Get() == &owner) return;  // already listening
    if (entries_.capacity() == 0) entries_.reserve(kInitialCapacity);
    entries_.push_back({engine::Ref<engine::Component>(&owner), &listener});
}

void MatchEvents::Unsubscribe(const MatchListener& listener) {
    for (Entry& e : entries_)
        if (e.listener == &listener) e.listener = nullptr;
    if (raising_ == 0) Compact();
}

std::size_t MatchEvents::ListenerCount() {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(),
                      [](const Entry& e) { return e.listener && e.owner.IsSet(); }));
}

void MatchEvents::Compact() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const Entry& e) { return !e.listener || !e.owner.IsSet(); }),
                   entries_.end());
}

template <class Call>
void MatchEvents::Raise(Call&& call) {
    ++raising_;
    // By index, up to the count at the start: a handler may subscribe (the vector may grow and
    // move) or unsubscribe (the entry is only cleared while events are being raised).
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n && i < entries_.size(); ++i) {
        MatchListener* l = entries_[i].listener;
        if (l && entries_[i].owner.IsSet()) call(*l);
    }
    --raising_;
}

void MatchEvents::WaitingForPlayers(int fighters) {
    Raise([fighters](MatchListener& l) { l.OnWaitingForPlayers(fighters); });
}
void MatchEvents::Countdown() {
    Raise([](MatchListener& l) { l.OnCountdown(); });
}
void MatchEvents::CountdownEnded() {
    Raise([](MatchListener& l) { l.OnCountdownEnded(); });
}
void MatchEvents::CountersChanged() {
    Raise([](MatchListener& l) { l.OnCountersChanged(); });
}
void MatchEvents::FighterGrew(MovingControl& fighter) {
    Raise([&fighter](MatchListener& l) { l.OnFighterGrew(fighter); });
}
void MatchEvents::FighterDied(MovingControl& fighter) {
    Raise([&fighter](MatchListener& l) { l.OnFighterDied(fighter); });
}
void MatchEvents::MatchOver() {
    Raise([](MatchListener& l) { l.OnMatchOver(); });
}
void MatchEvents::PlayerCountedHit() {
    Raise([](MatchListener& l) { l.OnPlayerCountedHit(); });
}
void MatchEvents::PlayerAimed() {
    Raise([](MatchListener& l) { l.OnPlayerAimed(); });
}

}  // namespace game
