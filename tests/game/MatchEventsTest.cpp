/*
 * Checks how match events reach their listeners: in subscription order, to none that has been
 * destroyed, and correctly when a handler changes the listener list while an event is being told.
 * The listeners of a test append to one shared log, so comparing the whole log shows who heard
 * what, in which order, and that nobody else heard anything. The calls are static while the scene
 * is new for each test, so the exact listener counts also rely on earlier tests' listeners being
 * gone.
 */
#include "game/match/MatchEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "game/fighters/MovingControl.h"

namespace {

using namespace engine;
using game::MatchEvents;
using game::MatchListener;
using game::MovingControl;

// Writes "<its name>:<event>" for every event it hears; an optional hook runs inside a handler.
struct Recorder : Component, MatchListener {
    std::vector<std::string>* log = nullptr;
    std::function<void()> inside;

    void Note(const std::string& event) {
        log->push_back(GetObject().Name() + ":" + event);
        // Runs after the entry is logged, so the listener's own line stands in the log even when
        // the hook unsubscribes it.
        if (inside) inside();
    }
    void OnWaitingForPlayers(int n) override { Note("waiting " + std::to_string(n)); }
    void OnCountdown() override { Note("countdown"); }
    void OnCountdownEnded() override { Note("countdown ended"); }
    void OnCountersChanged() override { Note("counters"); }
    void OnFighterGrew(MovingControl& f) override { Note("grew " + f.GetObject().Name()); }
    void OnFighterDied(MovingControl& f) override { Note("died " + f.GetObject().Name()); }
    void OnMatchOver() override { Note("over"); }
};

class MatchEventsTest : public ::testing::Test {
protected:
    // Owns the fighter and every listener. It is declared before the log, so it is destroyed after
    // it: no event may be raised during teardown.
    Scene scene{"Events"};
    std::vector<std::string> log;
    MovingControl* fighter = nullptr;

    void SetUp() override {
        Time::Reset();
        // The fighter only names itself in the events; it never starts (no frame runs on it).
        fighter = scene.CreateObject("Fighter")->AddComponent<MovingControl>();
    }
    Recorder* Listen(const std::string& name) {
        auto* r = scene.CreateObject(name)->AddComponent<Recorder>();
        // Set before subscribing, because Note writes through this pointer without checking it.
        r->log = &log;
        MatchEvents::Subscribe(*r, *r);
        return r;
    }
    void Frame() {
        scene.RunFrame(1.0f / 60.0f);
        scene.EndFrame();
    }
};

TEST_F(MatchEventsTest, EveryEventReachesItsHandlerInSubscriptionOrder) {
    Listen("A");
    Listen("B");
    struct Case {
        std::function<void()> raise;
        std::string event;
    };
    const std::vector<Case> cases = {
        {[] { MatchEvents::WaitingForPlayers(3); }, "waiting 3"},
        {[] { MatchEvents::Countdown(); }, "countdown"},
        {[] { MatchEvents::CountdownEnded(); }, "countdown ended"},
        {[] { MatchEvents::CountersChanged(); }, "counters"},
        {[this] { MatchEvents::FighterGrew(*fighter); }, "grew Fighter"},
        {[this] { MatchEvents::FighterDied(*fighter); }, "died Fighter"},
        {[] { MatchEvents::MatchOver(); }, "over"},
    };
    for (const Case& c : cases) {
        // Leaves only this case's two entries to compare, such as "A:waiting 3" then "B:waiting
        // 3".
        log.clear();
        c.raise();
        EXPECT_EQ(log, (std::vector<std::string>{"A:" + c.event, "B:" + c.event}));
    }
}

TEST_F(MatchEventsTest, ADestroyedListenerIsNeverCalledEvenWithoutUnsubscribing) {
    Recorder* a = Listen("A");
    Listen("B");
    EXPECT_EQ(MatchEvents::ListenerCount(), 2u);
    scene.Destroy(&a->GetObject());
    // Until the end of the frame the destruction has not taken effect: A still listens.
    MatchEvents::Countdown();
    EXPECT_EQ(log, (std::vector<std::string>{"A:countdown", "B:countdown"}));
    // Carries out the destruction, so the pointer a must not be used from here on.
    Frame();
    log.clear();
    MatchEvents::Countdown();
    EXPECT_EQ(log, (std::vector<std::string>{"B:countdown"}));
    // The count falls from 2 to 1 though nobody unsubscribed A.
    EXPECT_EQ(MatchEvents::ListenerCount(), 1u);
}

TEST_F(MatchEventsTest, UnsubscribingInsideAHandlerSkipsNobodyElse) {
    Recorder* a = Listen("A");
    Recorder* b = Listen("B");
    Listen("C");
    // A takes itself and B off the list while the event is being told.
    a->inside = [a, b] {
        MatchEvents::Unsubscribe(*a);
        MatchEvents::Unsubscribe(*b);
    };
    MatchEvents::MatchOver();
    // B was still listed when the event began but is dropped before its turn. C must be reached
    // although two entries ahead of it went away; a plain index walk over the shrunken list would
    // step past it.
    EXPECT_EQ(log, (std::vector<std::string>{"A:over", "C:over"}));
    log.clear();
    MatchEvents::MatchOver();
    EXPECT_EQ(log, (std::vector<std::string>{"C:over"}));
}

TEST_F(MatchEventsTest, AListenerSubscribedInsideAHandlerHearsTheNextEventOnly) {
    Recorder* a = Listen("A");
    std::vector<Recorder*> made;
    // Each time A hears an event it brings in enough listeners to make the list grow and move.
    a->inside = [&] {
        for (int i = 0; i < 100; ++i) {
            auto* r =
                scene.CreateObject("N" + std::to_string(made.size()))->AddComponent<Recorder>();
            r->log = &log;
            made.push_back(r);
            MatchEvents::Subscribe(*r, *r);
        }
        // Makes the hook run once; otherwise each further event A hears would add another 100
        // listeners. It comes last because clearing the hook destroys the running lambda's
        // captures.
        a->inside = nullptr;
    };
    MatchEvents::CountersChanged();
    EXPECT_EQ(log, (std::vector<std::string>{"A:counters"}));
    log.clear();
    MatchEvents::CountersChanged();
    // A plus the 100 newcomers. It stops the test on failure, since front and back need a log that
    // is not empty.
    ASSERT_EQ(log.size(), 101u);
    EXPECT_EQ(log.front(), "A:counters");
    // Names count up from N0, so the last one subscribed is N99 and it is told last.
    EXPECT_EQ(log.back(), "N99:counters");
}

TEST_F(MatchEventsTest, SubscribingTwiceIsListeningOnce) {
    Recorder* a = Listen("A");
    // Listen has already subscribed A, so this repeats the same pair.
    MatchEvents::Subscribe(*a, *a);
    MatchEvents::WaitingForPlayers(1);
    EXPECT_EQ(log, (std::vector<std::string>{"A:waiting 1"}));
}

TEST_F(MatchEventsTest, WithNoListenersEventsGoNowhere) {
    MatchEvents::MatchOver();
    MatchEvents::FighterDied(*fighter);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(MatchEvents::ListenerCount(), 0u);
}

}  // namespace
