#include "engine/anim/Animator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "AnimTestSupport.h"

using namespace animtest;

namespace {

// Idle and Run drive the arm's local position; a from-any "die" leads to Die.
const char* kFighter = R"({
    "parameters": {"isRunning": false, "die": false},
    "states": [{"name": "Idle", "clip": "Idle"}, {"name": "Run", "clip": "Run"}, {"name": "Die", "clip": "Die"}],
    "transitions": [
        {"from": "Idle", "to": "Run", "conditions": {"isRunning": true}, "duration": 0.5},
        {"from": "Run", "to": "Idle", "conditions": {"isRunning": false}},
        {"from": "*", "to": "Die", "conditions": {"die": true}}
    ],
    "clips": {
        "Idle": {"loop": true, "length": 1, "curves": [{"path": "Arm", "property": "position", "keys": [[0, [0, 0, 0]]]}]},
        "Run": {"loop": true, "length": 1, "curves": [{"path": "Arm", "property": "position", "keys": [[0, [10, 0, 0]]]}]},
        "Die": {"length": 2}
    }
})";

}  // namespace

TEST(Animator, BoolParametersDriveTransitions) {
    AnimScene s(kFighter);
    Transform& arm = s.Child("Arm");
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "Idle");
    EXPECT_FALSE(s.animator->GetBool("isRunning"));
    s.animator->SetBool("isRunning", true);
    EXPECT_TRUE(s.animator->GetBool("isRunning"));
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "Run");
    EXPECT_TRUE(s.animator->IsInTransition());
    // The new state's own transitions wait until the blend into it is over.
    s.animator->SetBool("isRunning", false);
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "Run");
    s.Frames(4);  // the 0.5 s blend is over; the way back has no blend
    EXPECT_EQ(s.animator->CurrentStateName(), "Idle");
    EXPECT_FALSE(s.animator->IsInTransition());
    EXPECT_EQ(arm.LocalPosition(), Vector3(0, 0, 0));

    // From any state, and it does not restart the state it leads to.
    s.animator->SetBool("die", true);
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "Die");
    s.Frames(3);
    EXPECT_NEAR(s.animator->CurrentNormalizedTime(), 0.2, 1e-6);  // 4 frames of 0.1 s into 2 s, first one at 0.1
    // Unknown parameters read false and say so once.
    LogCapture log;
    s.animator->SetBool("isFlying", true);
    EXPECT_FALSE(s.animator->GetBool("isFlying"));
    s.animator->SetBool("isFlying", true);
    EXPECT_EQ(log.Errors().size(), 1u);
}

// An id names the parameter in whichever controller the animator plays, including one handed
// over after the id was first used, where the same name sits at another index.
TEST(Animator, AParameterIdFollowsTheNameIntoEveryController) {
    const AnimParameterId die = Animator::ParameterId("die");
    EXPECT_EQ(Animator::ParameterId("die").value, die.value);
    EXPECT_NE(Animator::ParameterId("isRunning").value, die.value);
    AnimScene s(kFighter);  // "die" is its second parameter
    s.animator->SetBool(die, true);
    EXPECT_TRUE(s.animator->GetBool("die"));
    EXPECT_FALSE(s.animator->GetBool("isRunning"));
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "Die");

    s.animator->SetController(MakeController(R"({
        "parameters": {"a": false, "b": false, "c": false, "die": false},
        "states": [{"name": "Idle"}, {"name": "Down"}],
        "transitions": [{"from": "*", "to": "Down", "conditions": {"die": true}}]
    })"));
    EXPECT_FALSE(s.animator->GetBool(die));
    s.animator->SetBool(die, true);
    EXPECT_TRUE(s.animator->GetBool("die"));
    EXPECT_FALSE(s.animator->GetBool("b"));
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "Down");

    // A name the controller lacks, and an id never resolved, read false and write nothing; the
    // unknown name is said once.
    LogCapture log;
    const AnimParameterId flying = Animator::ParameterId("isFlying");
    s.animator->SetBool(flying, true);
    s.animator->SetBool(flying, true);
    EXPECT_FALSE(s.animator->GetBool(flying));
    s.animator->SetBool(AnimParameterId{}, true);
    EXPECT_FALSE(s.animator->GetBool(AnimParameterId{}));
    EXPECT_EQ(log.Errors().size(), 1u);
    for (const char* name : {"a", "b", "c"}) EXPECT_FALSE(s.animator->GetBool(name)) << name;
}

TEST(Animator, BlendMixesTheTwoStatesOverItsDuration) {
    AnimScene s(kFighter);
    Transform& arm = s.Child("Arm");
    s.Frame();
    s.animator->SetBool("isRunning", true);
    const float expected[] = {2, 4, 6, 8, 10, 10};
    for (float x : expected) {
        s.Frame();
        EXPECT_NEAR(arm.LocalPosition().x, x, 1e-4f);
    }
    EXPECT_FALSE(s.animator->IsInTransition());
}

TEST(Animator, RotationsBlendTheShortWay) {
    AnimScene s(R"({
        "parameters": {"turn": false},
        "states": [{"name": "A", "clip": "A"}, {"name": "B", "clip": "B"}],
        "transitions": [{"from": "A", "to": "B", "conditions": {"turn": true}, "duration": 0.2}],
        "clips": {
            "A": {"curves": [{"path": "Bone", "property": "rotation", "keys": [[0, [0, 350, 0]]]}]},
            "B": {"curves": [{"path": "Bone", "property": "rotation", "keys": [[0, [0, 30, 0]]]}]}
        }
    })");
    Transform& bone = s.Child("Bone");
    s.Frame();
    s.animator->SetBool("turn", true);
    s.Frame();  // halfway
    // From -10 to 30 degrees through 10, not the long way round through 190.
    const Vector3 fwd = bone.LocalRotation() * Vector3::Forward();
    EXPECT_NEAR(std::atan2(fwd.x, fwd.z) * Mathf::Rad2Deg, 10.0f, 0.5f);
}

TEST(Animator, ExitTimeLandsExactlyAndTheRestOfTheFrameGoesOn) {
    // A non-looping 1 s clip, then B at its end; B's event 0.05 s in must fire in the frame that
    // crosses A's end, since the frame holds 0.2 s past it.
    AnimScene s(R"({
        "states": [{"name": "A", "clip": "A"}, {"name": "B", "clip": "B"}],
        "transitions": [{"from": "A", "to": "B", "exitTime": 1}],
        "clips": {
            "A": {"length": 1, "events": [{"time": 1, "method": "Close"}]},
            "B": {"length": 2, "events": [{"time": 0.05, "method": "Attack"}]}
        }
    })", 0.3f);
    s.Frames(3);  // 0.9 s
    EXPECT_EQ(s.animator->CurrentStateName(), "A");
    EXPECT_EQ(s.events->Count("Close"), 0);
    s.Frame();  // 1.2 s
    EXPECT_EQ(s.animator->CurrentStateName(), "B");
    EXPECT_EQ(s.events->Count("Close"), 1);   // A's end event, exactly once
    EXPECT_EQ(s.events->Count("Attack"), 1);  // already inside B
    EXPECT_NEAR(s.animator->CurrentNormalizedTime(), 0.1, 1e-5);  // 0.2 s of 2 s
    s.Frames(5);
    EXPECT_EQ(s.events->Count("Close"), 1);
    EXPECT_EQ(s.events->Count("Attack"), 1);
}

TEST(Animator, ChainsOfExitTimesDoNotDrift) {
    // A countdown made of three one-second states: with 1/60 s frames (not a divisor of one
    // second in binary) the third state still starts at exactly 2 s of animation time.
    AnimScene s(R"({
        "states": [{"name": "Three", "clip": "S"}, {"name": "Two", "clip": "S"}, {"name": "One", "clip": "S"}, {"name": "Go"}],
        "transitions": [{"from": "Three", "to": "Two", "exitTime": 1}, {"from": "Two", "to": "One", "exitTime": 1},
                        {"from": "One", "to": "Go", "exitTime": 1}],
        "clips": {"S": {"length": 1, "events": [{"time": 0, "method": "Tick"}]}}
    })", 1.0f / 60.0f);
    s.Frames(150);  // 2.5 s
    EXPECT_EQ(s.animator->CurrentStateName(), "One");
    EXPECT_NEAR(s.animator->CurrentNormalizedTime(), 0.5, 1e-4);
    EXPECT_EQ(s.events->Count("Tick"), 3);
    s.Frames(31);
    EXPECT_EQ(s.animator->CurrentStateName(), "Go");
}

TEST(Animator, LoopingExitTimeWaitsForTheNextPass) {
    AnimScene s(R"({
        "parameters": {"stop": false},
        "states": [{"name": "Loop", "clip": "L"}, {"name": "End"}],
        "transitions": [{"from": "Loop", "to": "End", "exitTime": 0.5, "conditions": {"stop": true}}],
        "clips": {"L": {"loop": true, "length": 1}}
    })", 0.25f);
    s.Frames(3);  // 0.75 passes: beyond this pass's 0.5
    s.animator->SetBool("stop", true);
    s.Frame();  // 1.0
    EXPECT_EQ(s.animator->CurrentStateName(), "Loop");
    s.Frame();  // 1.25
    EXPECT_EQ(s.animator->CurrentStateName(), "Loop");
    s.Frame();  // 1.5: due
    EXPECT_EQ(s.animator->CurrentStateName(), "End");
    EXPECT_NEAR(s.animator->CurrentNormalizedTime(), 0.0, 1e-6);
}

TEST(Animator, EventsFireOnceForTheSpanEachFrameAdvances) {
    struct Case {
        const char* what;
        float frame;
        int frames;
        float eventTime;
        bool loop;
        int expected;
        double firstAt;  // game time of the frame that fires it (-1: none)
    };
    const Case cases[] = {
        {"between two frames", 0.1f, 10, 0.25f, false, 1, 0.3},
        {"exactly on a frame end", 0.25f, 8, 0.5f, false, 1, 0.5},
        {"at the very start", 0.1f, 5, 0.0f, false, 1, 0.1},
        {"at the clip's end", 0.25f, 12, 1.0f, false, 1, 1.0},
        {"beyond the frames run", 0.1f, 3, 0.5f, false, 0, -1},
        {"every pass of a loop", 0.1f, 25, 0.25f, true, 3, 0.3},
        {"loop start on every pass", 0.25f, 9, 0.0f, true, 3, 0.25},
        {"several passes in one long frame", 4.5f, 1, 0.25f, true, 5, 4.5},
    };
    for (const Case& c : cases) {
        AnimScene s(std::string(R"({"states": [{"name": "A", "clip": "A"}], "clips": {"A": {"length": 1, "loop": )") +
                        (c.loop ? "true" : "false") + R"(, "events": [{"time": )" + std::to_string(c.eventTime) +
                        R"(, "method": "Attack"}]}}})",
                    c.frame);
        s.Frames(c.frames);
        EXPECT_EQ(s.events->Count("Attack"), c.expected) << c.what;
        if (c.firstAt >= 0 && !s.events->calls.empty()) {
            EXPECT_NEAR(s.events->calls[0].second, c.firstAt, 1e-5) << c.what;
        }
    }
}

TEST(Animator, EventsCallEveryComponentWithTheMethodAndLogAMissingOne) {
    AnimScene s(R"({"states": [{"name": "Throw", "clip": "T"}], "clips": {"T": {"length": 1,
        "events": [{"time": 0.1, "method": "Attack"}]}}})");
    auto* second = s.object->AddComponent<EventLog>();
    s.Frame();
    EXPECT_EQ(s.events->Count("Attack"), 1);
    EXPECT_EQ(second->Count("Attack"), 1);

    // Nobody on this object has the method: one error, however often the event comes.
    auto* bare = s.scene.CreateObject("Bare")->AddComponent<Animator>();
    bare->SetController(MakeController(R"({"states": [{"name": "A", "clip": "A"}],
        "clips": {"A": {"loop": true, "length": 0.1, "events": [{"time": 0.05, "method": "Attack"}]}}})"));
    LogCapture log;
    s.Frames(5);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("\"Attack\""), std::string::npos) << log.Errors()[0];
    EXPECT_NE(log.Errors()[0].find("Bare"), std::string::npos) << log.Errors()[0];
}

TEST(Animator, AnEventThatPlaysAnotherStateEndsTheUpdate) {
    AnimScene s(R"({"states": [{"name": "A", "clip": "A"}, {"name": "B", "clip": "B"}],
        "clips": {"A": {"length": 1, "events": [{"time": 0.1, "method": "Attack"}, {"time": 0.15, "method": "Close"}]},
                  "B": {"length": 1, "events": [{"time": 0, "method": "Tick"}]}}})",
                0.2f);
    s.events->onCall = [&](const std::string& m) {
        if (m == "Attack") s.animator->Play("B");
    };
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "B");
    EXPECT_EQ(s.events->Count("Close"), 0);  // A's later event is not raised
    s.Frame();
    EXPECT_EQ(s.events->Count("Tick"), 1);  // B starts from its beginning
}

TEST(Animator, PlayRestartsAStateAndDisabledAnimatorsStandStill) {
    AnimScene s(kFighter);
    s.Child("Arm");
    s.Frames(3);
    s.animator->Play("Die");
    EXPECT_EQ(s.animator->CurrentStateName(), "Die");
    s.Frames(2);
    EXPECT_NEAR(s.animator->CurrentNormalizedTime(), 0.1, 1e-6);
    s.animator->Play("Die");
    s.Frame();
    EXPECT_NEAR(s.animator->CurrentNormalizedTime(), 0.05, 1e-6);
    LogCapture log;
    s.animator->Play("Fly");
    EXPECT_EQ(s.animator->CurrentStateName(), "Die");
    EXPECT_EQ(log.Errors().size(), 1u);

    s.animator->SetEnabled(false);
    s.Frames(3);
    EXPECT_NEAR(s.animator->CurrentNormalizedTime(), 0.05, 1e-6);
}

TEST(Animator, EnablingOrActivatingRestartsAtTheDefaultState) {
    AnimScene s(kFighter);
    s.Child("Arm");
    s.Frame();
    s.animator->Play("Die");
    s.Frame();
    s.animator->SetEnabled(false);
    s.Frame();
    s.animator->SetEnabled(true);
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "Idle");

    s.animator->Play("Die");
    s.Frame();
    s.object->SetActive(false);
    s.Frame();
    s.object->SetActive(true);
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "Idle");

    // Play while disabled is what the animator starts with.
    s.animator->SetEnabled(false);
    s.Frame();
    s.animator->Play("Die");
    s.animator->SetEnabled(true);
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "Die");
}

TEST(Animator, RunsAfterOnFrameAndBeforeRoutinesAndAfterFrame) {
    AnimScene s(R"({"parameters": {"go": false}, "states": [{"name": "Idle"}, {"name": "Throw", "clip": "T"}],
        "transitions": [{"from": "Idle", "to": "Throw", "conditions": {"go": true}}],
        "clips": {"T": {"length": 1, "events": [{"time": 0, "method": "Attack"}]}}})");
    std::vector<std::string> order;
    struct Driver : Component {
        Animator* animator = nullptr;
        std::vector<std::string>* order = nullptr;
        void OnFrame() override {
            order->push_back("frame");
            animator->SetBool("go", true);
        }
        void OnAfterFrame() override { order->push_back("after"); }
    };
    auto* d = s.scene.CreateObject("Driver")->AddComponent<Driver>();
    d->animator = s.animator;
    d->order = &order;
    s.events->onCall = [&](const std::string& m) { order.push_back(m); };
    s.Frame();
    // The bool set in OnFrame is taken in the same frame, and the event comes before OnAfterFrame.
    EXPECT_EQ(order, (std::vector<std::string>{"frame", "Attack", "after"}));
}

TEST(Animator, UnscaledTimeKeepsPlayingWhileTheGameIsPaused) {
    const char* json = R"({"states": [{"name": "A", "clip": "A"}], "clips": {"A": {"length": 1}}})";
    AnimScene paused(json), ui(json);
    ui.animator->unscaledTime = true;
    Time::SetTimeScale(0.0f);
    paused.Frames(2);
    ui.Frames(2);
    Time::SetTimeScale(1.0f);
    EXPECT_NEAR(paused.animator->CurrentNormalizedTime(), 0.0, 1e-9);
    EXPECT_NEAR(ui.animator->CurrentNormalizedTime(), 0.2, 1e-6);
}

TEST(Animator, DestroyedDuringItsOwnEventIsSafe) {
    AnimScene s(R"({"states": [{"name": "A", "clip": "A"}], "clips": {"A": {"loop": true, "length": 0.05,
        "curves": [{"property": "scale", "keys": [[0, [1, 1, 1]], [0.05, [2, 2, 2]]]}],
        "events": [{"time": 0.01, "method": "Attack"}]}}})");
    s.events->onCall = [&](const std::string&) { s.scene.Destroy(s.object); };
    s.Frame();
    s.Frame();
    EXPECT_EQ(s.scene.ObjectCount(), 0u);
}

// A check that found no transition is not repeated while the state, the blend and the parameters
// stay as they were; any of them changing must be checked again.
TEST(Animator, ConditionsAreCheckedAgainWhenTheStateOrAParameterChanges) {
    AnimScene s(R"({
        "parameters": {"go": false, "back": false},
        "states": [{"name": "A"}, {"name": "B"}, {"name": "C"}],
        "transitions": [
            {"from": "B", "to": "C", "conditions": {"go": true}},
            {"from": "C", "to": "A", "conditions": {"back": true}}
        ]
    })");
    s.animator->SetBool("go", true);
    s.Frames(2);
    EXPECT_EQ(s.animator->CurrentStateName(), "A");  // A has no way out
    s.animator->Play("B");  // B's way out already holds
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "C");
    s.Frame();
    s.animator->SetBool("back", true);
    s.animator->SetBool("back", false);
    s.animator->SetBool("back", true);  // set, cleared and set again between two frames
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "A");
}

// A from-any transition with an exit time leaves every state, those without a way of their own
// included.
TEST(Animator, AFromAnyExitTimeLeavesEveryState) {
    AnimScene s(R"({
        "parameters": {"done": false},
        "states": [{"name": "A", "clip": "A"}, {"name": "B", "clip": "A"}, {"name": "End"}],
        "transitions": [
            {"from": "A", "to": "B", "conditions": {"done": true}},
            {"from": "*", "to": "End", "exitTime": 1, "conditions": {"done": true}}
        ],
        "clips": {"A": {"length": 0.5, "curves": [{"path": "Arm", "property": "position", "keys": [[0, [0, 0, 0]]]}]}}
    })");
    s.Child("Arm");
    s.Frames(2);
    s.animator->SetBool("done", true);
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "B");
    s.Frames(5);  // B's 0.5 s are over
    EXPECT_EQ(s.animator->CurrentStateName(), "End");
}

// A pose that holds still is not written again, so the bones' versions (which tell physics a
// kinematic body moved) stay; a bone turned by other code is posed again all the same.
TEST(Animator, AStillPoseLeavesItsBonesAloneButTakesBackAnOutsideChange) {
    AnimScene s(R"({
        "states": [{"name": "Hold", "clip": "Hold"}],
        "clips": {"Hold": {"length": 0.3, "curves": [
            {"path": "Bone", "property": "rotation", "keys": [[0, [0, 0, 0]], [0.3, [10, 37, 5]]]}]}}
    })");
    Transform& bone = s.Child("Bone");
    s.Frames(5);  // past the clip's end: the last key holds
    const Quaternion held = bone.LocalRotation();
    EXPECT_LT(Quaternion::Angle(held, Quaternion::Euler(10, 37, 5)), 0.01f);
    const std::uint32_t version = bone.Version();
    s.Frames(3);
    EXPECT_EQ(bone.Version(), version);
    EXPECT_EQ(bone.LocalRotation(), held);
    bone.SetLocalRotation(Quaternion::Euler(0, 90, 0));
    s.Frame();
    EXPECT_EQ(bone.LocalRotation(), held);
}

// An event that hands the animator another controller ends the update there, with no pose of
// the old state written through the new controller's bindings; the next update plays the new one.
TEST(Animator, AnEventThatSwapsTheControllerEndsTheUpdate) {
    AnimScene s(R"({
        "states": [{"name": "A", "clip": "A"}],
        "clips": {"A": {"loop": true, "length": 1,
                        "curves": [{"path": "Arm", "property": "position", "keys": [[0, [1, 0, 0]]]}],
                        "events": [{"time": 0.05, "method": "Tick"}]}}
    })");
    Transform& arm = s.Child("Arm");
    Transform& leg = s.Child("Leg");
    auto other = MakeController(R"({
        "states": [{"name": "B", "clip": "B"}],
        "clips": {"B": {"length": 1, "curves": [
            {"path": "Arm", "property": "position", "keys": [[0, [5, 0, 0]]]},
            {"path": "Leg", "property": "rotation", "keys": [[0, [0, 90, 0]]]}]}}
    })");
    s.events->onCall = [&](const std::string&) { s.animator->SetController(other); };
    s.Frame();  // the event fires 0.05 s in
    s.events->onCall = nullptr;
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "B");
    EXPECT_EQ(arm.LocalPosition(), Vector3(5, 0, 0));
    EXPECT_LT(Quaternion::Angle(leg.LocalRotation(), Quaternion::Euler(0, 90, 0)), 0.01f);
}

// The pose remembers where in its curves it was; a jump back (Play from an earlier point), a
// blend and a loop's wrap must still give what a fresh animator gives there, to the bit.
TEST(Animator, APoseAfterJumpsIsAFreshAnimatorsToTheBit) {
    const char* json = R"({
        "parameters": {"other": false},
        "states": [{"name": "Swing", "clip": "Swing"}, {"name": "Other", "clip": "Other"}],
        "transitions": [{"from": "Swing", "to": "Other", "conditions": {"other": true}, "duration": 0.3}],
        "clips": {
            "Swing": {"loop": true, "length": 1, "curves": [
                {"path": "Bone", "property": "rotation", "keys": [[0, [0, 0, 0]], [0.3, [40, 10, 0]], [0.6, [-20, 70, 5]], [1, [0, 0, 0]]]},
                {"path": "Bone", "property": "position", "keys": [[0, [0, 0, 0]], [0.45, [1, 2, 3]], [1, [0, 0, 0]]]}]},
            "Other": {"loop": true, "length": 0.5, "curves": [
                {"path": "Leg", "property": "rotation", "keys": [[0, [10, 0, 0]], [0.25, [-30, 0, 0]], [0.5, [10, 0, 0]]]}]}
        }
    })";
    struct Step {
        const char* what;
        float playAt;
        bool other;
        int frames;
    };
    // Each row: the first animator has played 0.8 s before it is sent to the point; the second
    // starts there.
    const Step steps[] = {
        {"forward, then back to the start of a segment", 0.3f, false, 1},
        {"forward, then back before the first key's segment", 0.0f, false, 2},
        {"round the loop", 0.95f, false, 3},
        {"into a blend", 0.55f, true, 2},
    };
    for (const Step& st : steps) {
        AnimScene a(json), b(json);
        Transform& boneA = a.Child("Bone");
        Transform& legA = a.Child("Leg");
        Transform& boneB = b.Child("Bone");
        Transform& legB = b.Child("Leg");
        a.Frames(8);  // its curves' last segments
        a.animator->Play("Swing", st.playAt);
        b.animator->Play("Swing", st.playAt);
        a.animator->SetBool("other", st.other);
        b.animator->SetBool("other", st.other);
        for (int i = 0; i < st.frames; ++i) {
            a.Frame();
            b.Frame();
            EXPECT_TRUE(SameBits(boneA.LocalRotation(), boneB.LocalRotation())) << st.what << ", frame " << i;
            EXPECT_TRUE(SameBits(boneA.LocalPosition(), boneB.LocalPosition())) << st.what << ", frame " << i;
            EXPECT_TRUE(SameBits(legA.LocalRotation(), legB.LocalRotation())) << st.what << ", frame " << i;
        }
    }
}

namespace {
// Hands its animator another controller when its object is first switched on.
struct SwapsOnCreate : Component {
    Animator* animator = nullptr;
    std::shared_ptr<const AnimatorController> to;
    void OnCreate() override {
        if (animator) animator->SetController(to);
    }
};
}  // namespace

// A pose's write that runs other code (an object switched on, whose component hands the animator
// a smaller controller) ends the pose there: the rest of the old pose would be written through
// the new controller's bindings. The next update plays the new one.
TEST(Animator, AWriteThatSwapsTheControllerEndsThePose) {
    AnimScene s(R"({
        "states": [{"name": "A", "clip": "A"}],
        "clips": {"A": {"loop": true, "length": 1, "curves": [
            {"path": "Panel", "property": "active", "keys": [[0, true]]},
            {"path": "Arm", "property": "position", "keys": [[0, [1, 0, 0]]]},
            {"path": "Leg", "property": "position", "keys": [[0, [2, 0, 0]]]}]}}
    })");
    Transform& panel = s.Child("Panel");
    Transform& arm = s.Child("Arm");
    Transform& leg = s.Child("Leg");
    panel.GetObject().SetActive(false);  // its component is made when it first comes on
    auto* swap = panel.GetObject().AddComponent<SwapsOnCreate>();
    swap->animator = s.animator;
    swap->to = MakeController(R"({
        "states": [{"name": "B", "clip": "B"}],
        "clips": {"B": {"length": 1, "curves": [{"path": "Arm", "property": "position", "keys": [[0, [7, 0, 0]]]}]}}
    })");
    s.Frame();  // the panel comes on, and the controller changes under the pose
    EXPECT_TRUE(panel.GetObject().ActiveSelf());
    EXPECT_EQ(arm.LocalPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(leg.LocalPosition(), Vector3(0, 0, 0));
    s.Frame();
    EXPECT_EQ(s.animator->CurrentStateName(), "B");
    EXPECT_EQ(arm.LocalPosition(), Vector3(7, 0, 0));
}

// A bone's pose is what SetLocalRotation makes of the sampled rotation normalised once more, to
// the bit, whether or not normalising it again would change it.
TEST(Animator, APosedRotationIsTheNormalisingSettersToTheBit) {
    AnimScene s(R"({
        "states": [{"name": "Swing", "clip": "Swing"}],
        "clips": {"Swing": {"length": 1, "curves": [{"path": "Bone", "property": "rotation", "keys": [
            [0, [0, 0, 0]], [0.2, [40, 10, -7]], [0.45, [-20, 170, 5]], [0.7, [89, -33, 12]], [0.85, [0, 0, 0]],
            [1, [0, 0, 350]]]}]}}
    })", 0.0037f);
    Transform& bone = s.Child("Bone");
    Transform& reference = s.scene.CreateObject("Reference")->GetTransform();
    const AnimCurve& curve = s.animator->Controller()->clips[0].curves[0];
    // The last segment's keys lie on opposite sides: it is sampled the short way, its far key
    // turned round.
    const float* last = curve.values.data() + (curve.times.size() - 2) * 4;
    ASSERT_LT(Quaternion::Dot({last[0], last[1], last[2], last[3]}, {last[4], last[5], last[6], last[7]}), 0.0f);
    int fixed = 0, moved = 0, movedTwice = 0;
    for (int frame = 0; frame < 270; ++frame) {
        s.Frame();
        const float time = static_cast<float>(std::min(s.animator->CurrentNormalizedTime(), 1.0));
        const AnimValue v = curve.Sample(time);
        const Quaternion sampled{v.f[0], v.f[1], v.f[2], v.f[3]};
        const Quaternion once = sampled.Normalized();
        (SameBits(once, sampled) ? fixed : moved) += 1;
        movedTwice += !SameBits(once.Normalized(), once);
        reference.SetLocalRotation(once);
        ASSERT_TRUE(SameBits(bone.LocalRotation(), reference.LocalRotation())) << "frame " << frame;
    }
    // Every kind of sample came up: left as it was, changed by the first normalising, and by the
    // second too.
    EXPECT_GT(fixed, 0);
    EXPECT_GT(moved, 0);
    EXPECT_GT(movedTwice, 0);
}

// A skeleton's bone that the playing state leaves at rest is passed over while it still holds its
// rest, so its version stays; it takes the pose again when it is moved by other code, when
// another state animates it and when a blend carries it back.
TEST(Animator, ABoneAtRestIsPassedOverUntilSomethingChangesIt) {
    AnimScene s(R"({
        "states": [{"name": "Arms", "clip": "Arms"}, {"name": "Legs", "clip": "Legs"}],
        "clips": {
            "Arms": {"loop": true, "length": 1, "curves": [
                {"path": "Arm", "property": "rotation", "keys": [[0, [0, 0, 0]], [1, [0, 0, 90]]]}]},
            "Legs": {"loop": true, "length": 1, "curves": [
                {"path": "Leg", "property": "rotation", "keys": [[0, [30, 0, 0]], [1, [60, 0, 0]]]}]}
        }
    })");
    Transform& arm = s.Child("Arm");
    Transform& leg = s.Child("Leg");
    const Quaternion rest = Quaternion::Euler(0, 0, 5);
    leg.SetLocalRotation(rest);
    s.Frame();
    const Quaternion legHeld = leg.LocalRotation();
    EXPECT_LT(Quaternion::Angle(legHeld, rest), 0.01f);
    const std::uint32_t legVersion = leg.Version(), armVersion = arm.Version();
    s.Frames(3);
    EXPECT_EQ(leg.Version(), legVersion);
    EXPECT_NE(arm.Version(), armVersion);

    leg.SetLocalRotation(Quaternion::Euler(0, 45, 0));
    s.Frame();
    EXPECT_TRUE(SameBits(leg.LocalRotation(), legHeld));

    s.animator->Play("Legs", 0.5f);
    s.Frame();
    EXPECT_LT(Quaternion::Angle(leg.LocalRotation(), Quaternion::Euler(48, 0, 0)), 0.5f);
    EXPECT_LT(Quaternion::Angle(arm.LocalRotation(), Quaternion::Identity()), 0.01f);

    s.animator->CrossFade("Arms", 0.3f);
    s.Frame();
    const float halfway = Quaternion::Angle(leg.LocalRotation(), rest);
    EXPECT_GT(halfway, 5.0f);
    EXPECT_LT(halfway, 55.0f);
    s.Frames(3);  // the blend is over
    EXPECT_FALSE(s.animator->IsInTransition());
    EXPECT_TRUE(SameBits(leg.LocalRotation(), legHeld));
}
