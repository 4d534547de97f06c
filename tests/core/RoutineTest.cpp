/*
 * Checks the coroutines that components run: when their waits resume, which component owns them,
 * and how they end by finishing, being stopped, throwing or losing their owner. The components
 * defined here supply routines that record steps and wake frames, and a Guard local counts each
 * coroutine frame that is destroyed. A test hands a routine to StartRoutine, which runs it to its
 * first wait, then advances the scene and compares the records with the handle and with the
 * scene's count of routines.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CoreTestSupport.h"

using namespace engine;
using namespace coretest;

namespace {

// Counts its destruction: shows that a routine's locals are destroyed when it ends.
struct Guard {
    // Must outlive the coroutine frame, since the destructor writes through it. Runner points it
    // at its own member, so its routines have to be ended before the component is freed.
    int* destroyed;
    ~Guard() { ++*destroyed; }
};

// Each routine shows one way to wait or to end, and the tests read the results from the public
// fields.
struct Runner : Component {
    int steps = 0;
    int localsDestroyed = 0;
    // Time::FrameCount() at each finished wait. The first frame run in a new TestScene counts as
    // 1.
    std::vector<std::uint64_t> wakeFrames;
    // Read by StopsItself after its first wait, so the test has to store the handle before it runs
    // a frame.
    RoutineHandle self;

    Routine EndsAtOnce() {
        Guard g{&localsDestroyed};
        ++steps;
        // Makes this function a coroutine although it never waits, so the body runs inside
        // StartRoutine and finishes there.
        co_return;
    }
    Routine WaitOnce(float seconds) {
        Guard g{&localsDestroyed};
        co_await Wait(seconds);
        wakeFrames.push_back(Time::FrameCount());
    }
    // A wait begins only when the one before it has ended, so the overshoot of each wait adds up
    // instead of evening out. At 0.03 a frame, one wait of 0.1 takes 4 frames and five take 20,
    // while a single wait of 0.5 takes 17.
    Routine WaitRepeated(float seconds, int times) {
        for (int i = 0; i < times; ++i) co_await Wait(seconds);
        wakeFrames.push_back(Time::FrameCount());
    }
    // Never ends by itself. The step is counted before the wait and the frame after it, so steps
    // is one ahead of wakeFrames: after the start and three frames they hold 4 and 3 entries.
    Routine EveryFrame() {
        Guard g{&localsDestroyed};
        for (;;) {
            ++steps;
            co_await NextFrame();
            wakeFrames.push_back(Time::FrameCount());
        }
    }
    // Ends with steps at 2, one from before the stop and one from after it. A running coroutine
    // cannot be destroyed under its own feet, so the stop waits for the next co_await.
    Routine StopsItself() {
        Guard g{&localsDestroyed};
        co_await NextFrame();
        ++steps;
        StopRoutine(self);
        ++steps;  // the rest of this step still runs
        co_await NextFrame();
        ++steps;  // never reached
    }
    Routine Throws() {
        // Puts the exception into a later resume, during a frame, rather than into the
        // StartRoutine call.
        co_await NextFrame();
        throw std::runtime_error("boom");
    }
};

// gtest makes a new fixture for each TEST_F, so every test gets its own scene and its frame
// numbers start over. The object's name is looked for in the error log by the throwing test.
struct RoutineFixture : ::testing::Test {
    TestScene t;
    SceneObject* object = nullptr;
    Runner* runner = nullptr;
    void SetUp() override {
        object = t.scene.CreateObject("R");
        runner = object->AddComponent<Runner>();
    }
};

}  // namespace

TEST_F(RoutineFixture, EndingInTheFirstStepGivesAnEmptyHandle) {
    RoutineHandle h = runner->StartRoutine(runner->EndsAtOnce());
    // The routine was over before StartRoutine returned, so there is nothing left for a handle to
    // refer to.
    EXPECT_FALSE(h);
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(runner->steps, 1);  // ran at once
    EXPECT_EQ(runner->localsDestroyed, 1);
    EXPECT_EQ(t.scene.Routines().Count(), 0u);
}

TEST_F(RoutineFixture, StartRunsToTheFirstWaitAndTheHandleTracksIt) {
    RoutineHandle h = runner->StartRoutine(runner->WaitOnce(0.05f));
    EXPECT_TRUE(h);
    EXPECT_EQ(t.scene.Routines().Count(), 1u);
    t.frameTime = 0.02f;
    // Two frames make 0.04, short of 0.05; the third makes 0.06 and wakes the routine.
    t.Frames(2);
    EXPECT_TRUE(h);
    t.Frame();
    EXPECT_FALSE(h);
    EXPECT_EQ(runner->wakeFrames, (std::vector<std::uint64_t>{3}));
    EXPECT_EQ(runner->localsDestroyed, 1);
    EXPECT_EQ(t.scene.Routines().Count(), 0u);
}

TEST(Routine, WaitsOfGameSecondsAtTheBoundary) {
    struct Case {
        const char* name;
        float frameTime;
        float seconds;
        int times;
        // The frame in which the last of the waits has to end.
        std::uint64_t wakeFrame;
    };
    const Case cases[] = {
        {"0.5 at 0.1", 0.1f, 0.5f, 1, 5},
        {"0.1 x 5 at 0.1", 0.1f, 0.1f, 5, 5},
        {"0.3 at 0.1: 0.1f x 3 falls short of 0.3f by a hair", 0.1f, 0.3f, 1, 3},
        {"0.5 at 1/60", 1.0f / 60.0f, 0.5f, 1, 30},
        {"0.1 x 5 at 1/60", 1.0f / 60.0f, 0.1f, 5, 30},
        {"1 at 1/60", 1.0f / 60.0f, 1.0f, 1, 60},
        {"0.2 x 5 at 1/60", 1.0f / 60.0f, 0.2f, 5, 60},
        // Each wait counts from the frame it began in: 0.12, 0.24, 0.36, 0.48, 0.60.
        {"0.1 x 5 at 0.03", 0.03f, 0.1f, 5, 20},
        {"0.5 at 0.03", 0.03f, 0.5f, 1, 17},
        {"a wait of 0 lasts one frame", 0.1f, 0.0f, 1, 1},
        {"a negative wait lasts one frame", 0.1f, -1.0f, 1, 1},
        {"shorter than a frame", 0.1f, 0.01f, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case, so that every wakeFrame is counted from the same beginning.
        // In the 0.3 case a strict comparison of the float sum would wake the routine in frame 4;
        // the expected 3 needs some tolerance at the boundary.
        TestScene t;
        t.frameTime = c.frameTime;
        auto* r = t.scene.CreateObject("R")->AddComponent<Runner>();
        r->StartRoutine(r->WaitRepeated(c.seconds, c.times));
        // The five extra frames let a late wake still be recorded, so a failure shows the wrong
        // frame instead of an empty list.
        t.Frames(static_cast<int>(c.wakeFrame) + 5);
        EXPECT_EQ(r->wakeFrames, (std::vector<std::uint64_t>{c.wakeFrame}));
    }
}

TEST_F(RoutineFixture, WaitsStopAtTimeScaleZeroWhileRealTimeRuns) {
    t.frameTime = 0.1f;
    // Two frames of 0.1 bring this wait to 0.2 of its 0.25. The ten frames at scale zero add
    // nothing, and frame 13 takes it to 0.3, past the end.
    RoutineHandle timed = runner->StartRoutine(runner->WaitOnce(0.25f));
    auto* framer = object->AddComponent<Runner>();
    framer->StartRoutine(framer->EveryFrame());
    t.Frames(2);
    Time::SetTimeScale(0.0f);
    t.Frames(10);
    EXPECT_TRUE(timed);
    EXPECT_TRUE(runner->wakeFrames.empty());
    EXPECT_NEAR(Time::GameTime(), 0.2, 1e-6);
    EXPECT_NEAR(Time::RealTime(), 1.2, 1e-6);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.1f);
    // Two frames before the pause and ten during it.
    EXPECT_EQ(framer->wakeFrames.size(), 12u);  // the next-frame wait is not a timed one
    Time::SetTimeScale(1.0f);
    t.Frame();
    EXPECT_EQ(runner->wakeFrames, (std::vector<std::uint64_t>{13}));
    EXPECT_FALSE(timed);
}

TEST_F(RoutineFixture, NextFrameResumesOncePerFrameInTheRoutinePhase) {
    runner->StartRoutine(runner->EveryFrame());
    // The first step ran inside StartRoutine, before any frame.
    EXPECT_EQ(runner->steps, 1);
    t.Frames(3);
    EXPECT_EQ(runner->wakeFrames, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(runner->steps, 4);
}

TEST_F(RoutineFixture, RoutineStartedDuringAFrameFirstResumesInTheNext) {
    t.Frame();
    auto* starter = object->AddComponent<Recorder>(&t.log, "s");
    starter->onFrame = [&](Recorder&) {
        // The hook runs every frame. The first start sets steps to 1 at once, so this condition
        // keeps a second routine from being started.
        if (runner->steps == 0) runner->StartRoutine(runner->EveryFrame());
    };
    t.Frame();  // starts it in OnFrame of frame 2; its first wait began in frame 2
    EXPECT_EQ(runner->steps, 1);
    EXPECT_TRUE(runner->wakeFrames.empty());
    t.Frame();
    EXPECT_EQ(runner->wakeFrames, (std::vector<std::uint64_t>{3}));
}

TEST_F(RoutineFixture, StopFromOutsideEndsItAndDestroysItsLocals) {
    RoutineHandle h = runner->StartRoutine(runner->EveryFrame());
    t.Frames(2);
    // Copies refer to the same routine: ending it through one handle empties the other as well.
    RoutineHandle copy = h;
    runner->StopRoutine(h);
    EXPECT_FALSE(h);
    EXPECT_FALSE(copy);
    // A routine that is waiting is destroyed inside the StopRoutine call, without a frame in
    // between.
    EXPECT_EQ(runner->localsDestroyed, 1);
    t.Frames(2);
    EXPECT_EQ(runner->wakeFrames.size(), 2u);
    EXPECT_EQ(t.scene.Routines().Count(), 0u);
    // Stopping again, or an empty handle, is harmless.
    runner->StopRoutine(copy);
    RoutineHandle none;
    runner->StopRoutine(none);
}

TEST_F(RoutineFixture, StopFromInsideEndsItAtItsNextWait) {
    // The handle is stored only after the first step has run. That is early enough because the
    // routine reads it after its first wait; in the first step it would still be empty.
    runner->self = runner->StartRoutine(runner->StopsItself());
    t.Frame();
    EXPECT_FALSE(runner->self);
    EXPECT_EQ(runner->steps, 2);
    // One frame is enough: the routine reached its next wait in the same step and was ended there.
    EXPECT_EQ(runner->localsDestroyed, 1);
    t.Frames(3);
    EXPECT_EQ(runner->steps, 2);
    EXPECT_EQ(t.scene.Routines().Count(), 0u);
}

TEST_F(RoutineFixture, StopAllRoutinesEndsOnlyTheOwnersRoutines) {
    // Both runners sit on one object, so the test tells ownership by component from ownership by
    // object.
    auto* other = object->AddComponent<Runner>();
    runner->StartRoutine(runner->EveryFrame());
    runner->StartRoutine(runner->WaitOnce(5.0f));
    RoutineHandle kept = other->StartRoutine(other->EveryFrame());
    runner->StopAllRoutines();
    EXPECT_EQ(runner->localsDestroyed, 2);
    EXPECT_TRUE(kept);
    t.Frame();
    EXPECT_TRUE(runner->wakeFrames.empty());
    EXPECT_EQ(other->wakeFrames.size(), 1u);
}

namespace {

// All routines write to one trace, which shows how the steps of nested routines interleave.
struct Nested : Component {
    std::vector<std::string> trace;
    // The test stores outer, while Outer itself stores inner. StopsOuter reads outer, so it must
    // be set before the frame in which that routine is started.
    RoutineHandle outer, inner;
    int innerLocals = 0;
    Routine Inner() {
        Guard g{&innerLocals};
        trace.push_back("inner.begin");
        co_await NextFrame();
        trace.push_back("inner.resumed@" + std::to_string(Time::FrameCount()));
        co_await NextFrame();
        trace.push_back("inner.end");
    }
    Routine Outer() {
        trace.push_back("outer.begin");
        co_await NextFrame();
        inner = StartRoutine(Inner());
        // Inner is at its first wait by now, so its handle is set; a routine that had already
        // finished would give an empty one.
        trace.push_back(inner ? "outer.started" : "outer.empty");
        // Long enough that the outer routine is still waiting when the test ends, well after the
        // inner one has finished.
        co_await Wait(10.0f);
        trace.push_back("outer.end");
    }
    // Started from the outer routine's step, it stops that very routine, which is still running.
    Routine StopsOuter() {
        StopRoutine(outer);
        trace.push_back("stopper");
        // The stopper does not depend on the routine that started it: it resumes in the next frame
        // although that one has ended.
        co_await NextFrame();
        trace.push_back("stopper.resumed");
    }
    Routine OuterThatIsStopped() {
        trace.push_back("victim.begin");
        co_await NextFrame();
        // StopsOuter runs on top of this routine's own stack frame, so the stop can only be noted
        // here and carried out at the wait below.
        StartRoutine(StopsOuter());
        trace.push_back("victim.goes on until its wait");
        co_await NextFrame();
        trace.push_back("victim.never");
    }
};

}  // namespace

TEST(Routine, ARoutineStartsAnother) {
    TestScene t;
    auto* n = t.scene.CreateObject("N")->AddComponent<Nested>();
    n->outer = n->StartRoutine(n->Outer());
    t.Frame();  // outer resumes in frame 1, the inner one runs to its first wait inside it
    EXPECT_EQ(n->trace, (std::vector<std::string>{"outer.begin", "inner.begin", "outer.started"}));
    t.Frame();  // not resumed again in frame 1's pass, but in frame 2
    t.Frame();
    EXPECT_EQ(n->trace, (std::vector<std::string>{"outer.begin", "inner.begin", "outer.started",
                                                  "inner.resumed@2", "inner.end"}));
    EXPECT_FALSE(n->inner);
    EXPECT_TRUE(n->outer);
}

TEST(Routine, StoppingARoutineThatIsRunningFurtherUpTheStack) {
    TestScene t;
    auto* n = t.scene.CreateObject("N")->AddComponent<Nested>();
    n->outer = n->StartRoutine(n->OuterThatIsStopped());
    // Frame 1 stops the victim, frame 2 resumes and finishes the stopper, and frame 3 shows that
    // nothing more is written.
    t.Frames(3);
    EXPECT_EQ(n->trace,
              (std::vector<std::string>{"victim.begin", "stopper", "victim.goes on until its wait",
                                        "stopper.resumed"}));
    EXPECT_FALSE(n->outer);
    EXPECT_EQ(t.scene.Routines().Count(), 0u);
}

namespace {

struct LocalsWatcher : Component {
    int* destroyed;
    explicit LocalsWatcher(int* d) : destroyed(d) {}
    // Waits twice, so with 0 seconds it is over in the second frame, while with 5 seconds it is
    // still waiting when the tests destroy its owner.
    Routine Hold(float seconds) {
        Guard g{destroyed};
        co_await Wait(seconds);
        co_await Wait(seconds);
    }
};

}  // namespace

TEST(Routine, ObjectDestroyedWhileItsRoutinesWait) {
    int destroyed = 0;  // outlives the scene: routine locals write to it at teardown
    TestScene t;
    SceneObject* o = t.scene.CreateObject("O");
    SceneObject* child = t.scene.CreateObject("Child", &o->GetTransform());
    auto* a = o->AddComponent<LocalsWatcher>(&destroyed);
    auto* c = child->AddComponent<LocalsWatcher>(&destroyed);
    RoutineHandle ha = a->StartRoutine(a->Hold(5.0f));
    RoutineHandle hn = a->StartRoutine(a->Hold(0.0f));  // mid-wait on a next-frame wait
    RoutineHandle hc = c->StartRoutine(c->Hold(5.0f));
    t.Frame();
    t.scene.Destroy(o);
    // Runs the frame without its end, to look at the routines after the request and before the
    // destruction.
    t.scene.RunFrame(t.frameTime);
    EXPECT_TRUE(ha);          // still running until the destruction takes effect
    EXPECT_EQ(destroyed, 1);  // the two one-frame waits of hn are over
    t.scene.EndFrame();
    EXPECT_FALSE(ha);
    EXPECT_FALSE(hc);
    // The one from before, plus the long waits of the parent and of the child, which goes with its
    // parent.
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(t.scene.Routines().Count(), 0u);
    // Nothing may be resumed any more, as the components these routines ran on are gone.
    t.Frames(2);
}

TEST(Routine, DestroyingOneComponentEndsOnlyItsRoutines) {
    int destroyed = 0;  // outlives the scene: routine locals write to it at teardown
    TestScene t;
    SceneObject* o = t.scene.CreateObject("O");
    auto* a = o->AddComponent<LocalsWatcher>(&destroyed);
    auto* b = o->AddComponent<LocalsWatcher>(&destroyed);
    a->StartRoutine(a->Hold(5.0f));
    a->StartRoutine(a->Hold(5.0f));
    RoutineHandle hb = b->StartRoutine(b->Hold(5.0f));
    t.scene.Destroy(a);
    t.Frame();
    EXPECT_EQ(destroyed, 2);
    // Its Guard adds to the counter only at scene teardown, after these checks.
    EXPECT_TRUE(hb);
    EXPECT_EQ(t.scene.Routines().Count(), 1u);
}

namespace {

// Starts a routine in the last hook its component gets, when ending the owner's routines just once
// beforehand would miss it.
struct StartsInOnDestroy : Component {
    int* destroyed;
    explicit StartsInOnDestroy(int* d) : destroyed(d) {}
    Routine Hold() {
        Guard g{destroyed};
        co_await Wait(1.0f);
    }
    void OnDestroy() override { StartRoutine(Hold()); }
};

}  // namespace

TEST(Routine, RoutineStartedInOnDestroyDoesNotOutliveItsOwner) {
    int destroyed = 0;  // outlives the scene: routine locals write to it at teardown
    TestScene t;
    SceneObject* o = t.scene.CreateObject("O");
    auto* lone = o->AddComponent<StartsInOnDestroy>(&destroyed);
    SceneObject* p = t.scene.CreateObject("P");
    p->AddComponent<StartsInOnDestroy>(&destroyed);
    // Two ways to go: one component alone, and one along with its object.
    t.scene.Destroy(lone);
    t.scene.Destroy(p);
    t.Frame();
    // A Guard exists only once the routine's body has run, so 2 shows that both routines started
    // and that both were ended.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(t.scene.Routines().Count(), 0u);
    // At scene teardown too.
    o->AddComponent<StartsInOnDestroy>(&destroyed);
}

TEST(Routine, SceneTeardownEndsWaitingRoutines) {
    int destroyed = 0;
    {
        TestScene t;
        auto* w = t.scene.CreateObject("O")->AddComponent<LocalsWatcher>(&destroyed);
        w->StartRoutine(w->Hold(5.0f));
        t.Frame();
    }
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RoutineFixture, AThrowingRoutineIsEndedAndLogged) {
    LogCapture capture;
    RoutineHandle h = runner->StartRoutine(runner->Throws());
    // The exception must not come out of this call; the scene catches it and writes one error.
    t.Frame();
    EXPECT_FALSE(h);
    // An ASSERT, because the lines below index the first error and must not run on an empty list.
    ASSERT_EQ(capture.Errors().size(), 1u);
    // Which routine died, and why: the owner's object and the exception's text.
    EXPECT_NE(capture.Errors()[0].find("routine"), std::string::npos) << capture.Errors()[0];
    EXPECT_NE(capture.Errors()[0].find("'R'"), std::string::npos) << capture.Errors()[0];
    EXPECT_NE(capture.Errors()[0].find("boom"), std::string::npos) << capture.Errors()[0];
    EXPECT_EQ(t.scene.Routines().Count(), 0u);
    // One more frame shows that the scene keeps running after the failure.
    t.Frame();
}

namespace {

// Routines that live on one component and are started from another.
struct Member : Component {
    int* ticks;
    int* locals;
    Member(int* t, int* l) : ticks(t), locals(l) {}
    Routine Tick() {
        Guard g{locals};
        for (;;) {
            ++*ticks;
            co_await NextFrame();
        }
    }
    // The arguments are taken by value and so live in the coroutine frame across the waits. With 1
    // and "x" each pass adds 1 + 1 - 1 = 1, the same as Tick, which lets all cases share one
    // expected count.
    Routine TickBy(int step, std::string label) {
        Guard g{locals};
        for (;;) {
            *ticks += step + static_cast<int>(label.size()) - 1;
            co_await NextFrame();
        }
    }
    // A const method may still count, because const covers the pointer and not the int it points
    // to. Here the owner has to be found through a const object.
    Routine ConstTick() const {
        Guard g{locals};
        for (;;) {
            ++*ticks;
            co_await NextFrame();
        }
    }
    Routine ThrowsAtOnce() {
        throw std::logic_error("bad spawn table");
        // Never reached, but it makes the function a coroutine. Without it the exception would
        // leave the plain call, before StartRoutine had a routine to run.
        co_return;
    }
};

// No member function here: the owner has to be found from the component passed as the argument.
Routine TickOf(Member& m) {
    Guard g{m.locals};
    for (;;) {
        ++*m.ticks;
        co_await NextFrame();
    }
}

Routine TickOfPointer(Member* m) {
    Guard g{m->locals};
    for (;;) {
        ++*m->ticks;
        co_await NextFrame();
    }
}

// Has no routines of its own; it only lends its StartRoutine, so that the starter and the owner
// are different components.
struct Starter : Component {};

}  // namespace

// `starter->StartRoutine(member->Tick())` runs code of `member`: the routine belongs to member's
// object, whoever started it, so it can never run on after that object is gone.
TEST(Routine, ARoutineIsOwnedByTheComponentItRunsOnWhoeverStartsIt) {
    struct Case {
        const char* name;
        // Makes the routine without starting it; the starter does that.
        std::function<Routine(Member&)> make;
    };
    const Case cases[] = {
        {"member routine", [](Member& m) { return m.Tick(); }},
        {"member routine with arguments", [](Member& m) { return m.TickBy(1, "x"); }},
        {"const member routine", [](Member& m) { return m.ConstTick(); }},
        {"free routine of a component", [](Member& m) { return TickOf(m); }},
        {"free routine of a component pointer", [](Member& m) { return TickOfPointer(&m); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ticks = 0, locals = 0;  // outlive the scene
        TestScene t;
        auto* starter = t.scene.CreateObject("Starter")->AddComponent<Starter>();
        SceneObject* memberObject = t.scene.CreateObject("Member");
        auto* member = memberObject->AddComponent<Member>(&ticks, &locals);
        RoutineHandle h = starter->StartRoutine(c.make(*member));
        ASSERT_TRUE(h);
        // The starter going takes nothing of the member's with it.
        starter->StopAllRoutines();
        t.scene.Destroy(&starter->GetObject());
        t.Frames(2);
        EXPECT_TRUE(h);
        // One tick from the start and one from each of the two frames.
        EXPECT_EQ(ticks, 3);
        // Its own object going ends it, locals and all.
        t.scene.Destroy(memberObject);
        t.Frame();
        EXPECT_FALSE(h);
        EXPECT_EQ(locals, 1);
        EXPECT_EQ(t.scene.Routines().Count(), 0u);
        t.Frames(2);
        // The destruction takes effect at the end of its frame, so that frame still gave the
        // fourth tick; the two after it give none.
        EXPECT_EQ(ticks, 4);
    }
}

TEST(Routine, StopAllRoutinesOfTheComponentItRunsOnEndsIt) {
    int ticks = 0, locals = 0;
    TestScene t;
    auto* starter = t.scene.CreateObject("Starter")->AddComponent<Starter>();
    auto* member = t.scene.CreateObject("Member")->AddComponent<Member>(&ticks, &locals);
    RoutineHandle h = starter->StartRoutine(member->Tick());
    // Called on the member, not on the starter, and it ends the waiting routine at once, with no
    // frame run.
    member->StopAllRoutines();
    EXPECT_FALSE(h);
    EXPECT_EQ(locals, 1);
}

TEST(Routine, ARoutineOfAComponentDestroyedBeforeItStartsDoesNotRun) {
    int ticks = 0, locals = 0;
    TestScene t;
    auto* starter = t.scene.CreateObject("Starter")->AddComponent<Starter>();
    SceneObject* memberObject = t.scene.CreateObject("Member");
    auto* member = memberObject->AddComponent<Member>(&ticks, &locals);
    // The body does not begin until the routine is started, so ticks is still 0.
    Routine r = member->Tick();  // made, not started
    t.scene.Destroy(memberObject);
    t.Frame();  // the member is freed here
    // The routine still refers to the freed member, so even its first step would touch freed
    // memory. StartRoutine has to notice that the owner is gone and give back an empty handle.
    RoutineHandle h = starter->StartRoutine(std::move(r));
    EXPECT_FALSE(h);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(t.scene.Routines().Count(), 0u);
}

TEST(Routine, AThrowingRoutineNamesTheComponentItRanOn) {
    int ticks = 0, locals = 0;
    TestScene t;
    LogCapture capture;
    auto* starter = t.scene.CreateObject("Starter")->AddComponent<Starter>();
    auto* member = t.scene.CreateObject("Spawner")->AddComponent<Member>(&ticks, &locals);
    // Throws within this call; the exception is logged and the caller just gets an empty handle.
    RoutineHandle h = starter->StartRoutine(member->ThrowsAtOnce());
    EXPECT_FALSE(h);
    ASSERT_EQ(capture.Errors().size(), 1u);
    const std::string& line = capture.Errors()[0];
    EXPECT_NE(line.find("'Spawner'"), std::string::npos) << line;
    EXPECT_NE(line.find("Member"), std::string::npos) << line;  // the component's type
    EXPECT_NE(line.find("bad spawn table"), std::string::npos) << line;
    EXPECT_EQ(t.scene.Routines().Count(), 0u);
    // The failure stays counted although the routine itself is no longer held.
    EXPECT_EQ(t.scene.Routines().Failures(), 1u);
}
