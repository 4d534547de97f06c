/*
 * Pins down the order of calls inside a scene's frame and the moment at which a component is
 * created and started. Recorder components and the small systems defined here write to one shared
 * log; a test clears it, runs a frame or changes an object, and compares the list. Creation
 * happens as soon as an object is active and no load is in progress, while the start waits for the
 * next frame or physics step. Other tests count physics steps against frame time, time scale and
 * the step cap.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "CoreTestSupport.h"

using namespace engine;
using namespace coretest;

namespace {

using Calls = std::vector<std::string>;

// Stands in for the physics world, animation and renderer to show where their calls fall.
struct ProbeSystem : SceneSystem {
    using SceneSystem::SceneSystem;
    // Set by the test once the scene has made the system. The hooks use it unchecked, so that must
    // happen before the first frame or FinishLoad.
    CallLog* log = nullptr;
    float lastStep = 0.0f;
    void OnLoaded() override { log->Add("sys.loaded"); }
    void ProcessInput() override { log->Add("sys.input"); }
    void StepPhysics(float step) override {
        lastStep = step;
        log->Add("sys.step");
    }
    void Animate(float) override { log->Add("sys.animate"); }
    void LateFrame() override { log->Add("sys.late"); }
};

struct Ticker : Component {
    CallLog* log = nullptr;
    explicit Ticker(CallLog* l) : log(l) {}
    // Logs before it waits, so the first entry comes from StartRoutine and later ones from the
    // frames.
    Routine Each() {
        for (;;) {
            log->Add("routine");
            co_await NextFrame();
        }
    }
};

// Counts steps per frame and checks what the clock says inside a step.
struct StepCounter : Component {
    // Steps run since the previous OnFrame. This counts per frame only because all steps of a
    // frame come before its OnFrame.
    std::vector<int> perFrame;
    int steps = 0;
    // Negative until a step has run, which tells the tests that there is no step length to check.
    float stepDelta = -1.0f;
    void OnPhysicsStep() override {
        ++steps;
        stepDelta = Time::DeltaTime();
    }
    void OnFrame() override {
        perFrame.push_back(steps);
        steps = 0;
    }
};

}  // namespace

TEST(SceneFrame, HooksRunInFrameOrder) {
    TestScene t;
    auto& sys = t.scene.System<ProbeSystem>();
    sys.log = &t.log;
    SceneObject* o = t.scene.CreateObject("A");
    o->AddComponent<Recorder>(&t.log, "a");
    auto* ticker = o->AddComponent<Ticker>(&t.log);
    // Drops what the setup logged, such as the creation of the recorder.
    t.log.Clear();
    // Starting runs the routine to its first wait at once.
    ticker->StartRoutine(ticker->Each());
    EXPECT_EQ(t.log.calls, Calls{"routine"});
    t.log.Clear();

    t.scene.RunFrame(0.05f);  // two steps of 0.02, 0.01 left over
    t.scene.DrawOverlay();
    // Only a request: the list below has no destroy entry, which comes with EndFrame.
    t.scene.Destroy(o);
    // In each step the component is called before the system. Routines resume after animation and
    // before the after-frame hooks.
    EXPECT_EQ(t.log.calls,
              (Calls{"a.start", "sys.input", "a.step", "sys.step", "a.step", "sys.step", "a.frame",
                     "sys.animate", "routine", "a.after", "sys.late", "a.overlay"}));
    t.log.Clear();
    t.scene.EndFrame();
    EXPECT_EQ(t.log.calls, Calls{"a.destroy"});
    EXPECT_NEAR(t.scene.PhysicsRemainder(), 0.01f, 1e-5f);
    EXPECT_FLOAT_EQ(sys.lastStep, 0.02f);
}

TEST(SceneFrame, PhysicsStepsPerFrame) {
    struct Case {
        const char* name;
        float frameTime;
        float timeScale;
        int maxSteps;
        // Unused time is carried over: 0.05 a frame gives 2 steps and leaves 0.01, so the next
        // frame has 0.06 and gives 3. At 1/60, six frames add up to 0.1, exactly five steps; the
        // sum then starts again from zero, so frame 7 has none.
        std::vector<int> steps;  // expected steps in each of the first frames
    };
    const Case cases[] = {
        {"shorter than a step", 0.01f, 1.0f, 8, {0, 1, 0, 1}},
        {"exactly a step", 0.02f, 1.0f, 8, {1, 1, 1, 1}},
        {"1/60 reaches the step boundary on frame 6",
         1.0f / 60.0f,
         1.0f,
         8,
         {0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}},
        {"several, remainder carried", 0.05f, 1.0f, 8, {2, 3, 2, 3}},
        {"0.1 is five steps", 0.1f, 1.0f, 8, {5, 5, 5}},
        {"long frame capped, the rest dropped", 0.5f, 1.0f, 8, {8, 8, 8}},
        {"cap of 3", 0.1f, 1.0f, 3, {3, 3}},
        // 8 steps leave 0.01; the next frame needs 9, runs 8 and drops what is left.
        {"remainder then cap", 0.17f, 1.0f, 8, {8, 8, 8}},
        {"time scale 0 runs none", 0.05f, 0.0f, 8, {0, 0, 0}},
        {"time scale 0.5 halves game time", 0.04f, 0.5f, 8, {1, 1, 1}},
        {"time scale 2 doubles it", 0.02f, 2.0f, 8, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene t;
        t.frameTime = c.frameTime;
        // The scale belongs to the static Time and not to the scene, so each case sets its own.
        Time::SetTimeScale(c.timeScale);
        t.scene.SetMaxStepsPerFrame(c.maxSteps);
        auto* counter = t.scene.CreateObject("C")->AddComponent<StepCounter>();
        t.Frames(static_cast<int>(c.steps.size()));
        EXPECT_EQ(counter->perFrame, c.steps);
        // At time scale 0 no step runs and the value stays at -1, so there is nothing to compare.
        if (counter->stepDelta >= 0.0f) {
            EXPECT_FLOAT_EQ(counter->stepDelta, 0.02f);
        }
        EXPECT_FLOAT_EQ(Time::DeltaTime(), c.frameTime * c.timeScale);  // restored after the steps
    }
}

TEST(SceneFrame, StepLengthIsASetting) {
    TestScene t;
    // Five steps of 0.01 fit into a frame of 0.05, where the default length of 0.02 would give two
    // or three.
    Time::SetFixedDeltaTime(0.01f);
    t.frameTime = 0.05f;
    auto* counter = t.scene.CreateObject("C")->AddComponent<StepCounter>();
    t.Frames(2);
    EXPECT_EQ(counter->perFrame, (std::vector<int>{5, 5}));
    EXPECT_FLOAT_EQ(counter->stepDelta, 0.01f);
}

namespace {

// Makes a Recorder on a new object from inside the frame's input phase or a step.
struct MakerSystem : SceneSystem {
    using SceneSystem::SceneSystem;
    // Must be set before a frame makes use of it; the test does so right after asking for the
    // system.
    TestScene* t = nullptr;
    bool inInput = false;
    int inStep = 0;  // the step (1-based) of the frame to make it in; 0: none
    int stepsSeen = 0;
    void ProcessInput() override {
        // The input phase comes before the steps, so this restarts the count for each frame.
        stepsSeen = 0;
        if (inInput) t->Add("made");
    }
    void StepPhysics(float) override {
        // Logged before the recorder is made, so the entry of the making step falls before
        // "made.create" and is cut from the compared list.
        t->log.Add("sys.step");
        if (++stepsSeen == inStep) t->Add("made");
    }
};

}  // namespace

// What is made in the input phase or in a step starts before the next step, not after the
// frame's last one: its first step comes after its OnStart.
TEST(SceneFrame, ComponentsMadeBeforeOrDuringTheStepsStartBeforeTheNextStep) {
    struct Case {
        const char* name;
        bool inInput;
        int inStep;
        // In a step, components are called before systems. One made by the system in step 1 of 3
        // has therefore missed that step and gets the two that remain; one made in step 3 gets
        // none and starts just before its OnFrame.
        Calls expected;  // the frame's calls, from the making on
    };
    const Case cases[] = {
        {"in the input phase",
         true,
         0,
         {"made.create", "made.start", "made.step", "sys.step", "made.step", "sys.step",
          "made.step", "sys.step", "made.frame", "made.after"}},
        {"in the first of three steps",
         false,
         1,
         {"made.create", "made.start", "made.step", "sys.step", "made.step", "sys.step",
          "made.frame", "made.after"}},
        {"in the last step", false, 3, {"made.create", "made.start", "made.frame", "made.after"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene t;
        auto& sys = t.scene.System<MakerSystem>();
        sys.t = &t;
        // A first frame with nothing to make, so that the scene is already running when the
        // recorder appears.
        t.Frame();
        sys.inInput = c.inInput;
        sys.inStep = c.inStep;
        t.log.Clear();
        t.scene.RunFrame(0.06f);  // three steps of 0.02
        t.scene.EndFrame();
        Calls fromMaking = t.log.calls;
        const auto at = std::find(fromMaking.begin(), fromMaking.end(), "made.create");
        // Must hold before the erase, which would otherwise empty the list and hide what was
        // really logged.
        ASSERT_NE(at, fromMaking.end());
        fromMaking.erase(fromMaking.begin(), at);
        EXPECT_EQ(fromMaking, c.expected);
    }
}

TEST(SceneFrame, EveryCreateOfALoadBeforeAnyStart) {
    TestScene t;
    auto& sys = t.scene.System<ProbeSystem>();
    sys.log = &t.log;
    // Holds back every OnCreate until FinishLoad, so that all objects of the load exist first.
    t.scene.BeginLoad();
    Recorder* a = t.Add("a");
    t.Add("a1", &a->GetTransform());
    t.Add("b");
    // An OnCreate may look at objects later in the load: they exist, their OnCreate may be pending.
    bool sawB = false, bCreated = true;
    a->onCreate = [&](Recorder& self) {
        SceneObject* b = self.GetScene().Find("b");
        sawB = b != nullptr;
        bCreated = b && b->Components()[0]->IsCreated();
    };
    EXPECT_TRUE(t.log.calls.empty());  // nothing is created while loading
    t.scene.FinishLoad();
    EXPECT_TRUE(sawB);
    EXPECT_FALSE(bCreated);
    EXPECT_EQ(t.log.calls, (Calls{"a.create", "a1.create", "b.create", "sys.loaded"}));
    t.log.Clear();
    t.Frame();
    EXPECT_EQ(t.log.Matching("start"), (Calls{"a.start", "a1.start", "b.start"}));
    // Starts come before everything else the frame logs, including the system's input phase.
    EXPECT_EQ(t.log.calls.front(), "a.start");
}

TEST(SceneFrame, StartRunsOnceBeforeTheFirstFrameAndWaitsForEnable) {
    TestScene t;
    // How many steps fit depends on the frame time, which this test does not set; leaving them out
    // keeps the lists fixed.
    t.log.recordSteps = false;
    Recorder* a = t.Add("a");
    Recorder* b = t.Add("b");
    b->SetEnabled(false);
    EXPECT_EQ(t.log.calls, (Calls{"a.create", "b.create"}));  // created even when disabled
    t.log.Clear();
    t.Frames(2);
    EXPECT_EQ(t.log.Count("a.start"), 1);
    EXPECT_EQ(t.log.Matching("b."), Calls{});
    t.log.Clear();
    b->SetEnabled(true);
    t.Frame();
    EXPECT_EQ(t.log.Matching("b."), (Calls{"b.start", "b.frame", "b.after"}));
    // Two separate switches, the component's own and that of its object; either one stops the
    // calls.
    b->SetEnabled(false);
    a->GetObject().SetActive(false);
    t.log.Clear();
    t.Frame();
    EXPECT_TRUE(t.log.calls.empty());  // disabled and inactive get no calls
    a->GetObject().SetActive(true);
    t.Frame();
    EXPECT_EQ(t.log.calls, (Calls{"a.frame", "a.after"}));  // no second create or start
}

// A component that cannot start yet is parked, not re-examined every frame; each way back
// (activation, enabling, both in either order) still starts it before its first frame.
TEST(SceneFrame, ParkedStartsResumeOnActivationAndOnEnable) {
    TestScene t;
    t.log.recordSteps = false;
    Recorder* a = t.Add("a");
    Recorder* b = t.Add("b");
    a->GetObject().SetActive(false);
    b->SetEnabled(false);
    // Neither can start in these frames, a for its inactive object and b for being disabled.
    t.Frames(3);
    t.log.Clear();
    a->GetObject().SetActive(true);
    b->GetObject().SetActive(false);
    b->SetEnabled(true);  // enabled while inactive: still waits for its object
    t.Frame();
    EXPECT_EQ(t.log.calls, (Calls{"a.start", "a.frame", "a.after"}));
    t.log.Clear();
    // The last condition b was waiting for; it was enabled a frame earlier.
    b->GetObject().SetActive(true);
    t.Frame();
    EXPECT_EQ(t.log.Matching("b."), (Calls{"b.start", "b.frame", "b.after"}));
    EXPECT_EQ(t.log.Count("a.start"), 0);
}

TEST(SceneFrame, ComponentMadeDuringAFrameStartsBeforeItsFirstFrame) {
    TestScene t;
    t.log.recordSteps = false;
    Recorder* maker = t.Add("maker");
    int made = 0;
    maker->onFrame = [&](Recorder& self) {
        // Makes one object only. Without the counter the second frame would make another, and its
        // creation would show up in the list below.
        if (made++) return;
        t.Attach(self.GetScene().CreateObject("late"), "late");
    };
    t.Frame();
    // Created inside the frame at once; no after-frame before its start.
    EXPECT_EQ(t.log.Matching("late."), Calls{"late.create"});
    t.log.Clear();
    t.Frame();
    EXPECT_EQ(t.log.Matching("late."), (Calls{"late.start", "late.frame", "late.after"}));
}

TEST(SceneFrame, CopyOfATemplateCreatesInsideTheCall) {
    TestScene t;
    t.Frame();
    // A value that neither the template nor the copy uses, so an OnCreate that did not run is
    // noticed.
    Vector3 seenPosition{-1, -1, -1};
    Template tpl = MakeTemplate("Coin", [&](Scene& s) {
        SceneObject* root = s.CreateObject("Coin");
        root->GetTransform().SetLocalPosition({100, 0, 0});  // overridden by the copy's placement
        // The hook is set on the template's component and runs for the copy, where it reads the
        // position. It captures a local of the test by reference, which has to outlive the copy's
        // creation.
        t.Attach(root, "coin")->onCreate = [&](Recorder& self) {
            seenPosition = self.GetTransform().Position();
        };
        SceneObject* child = s.CreateObject("Shine", &root->GetTransform());
        t.Attach(child, "shine");
        SceneObject* hidden = s.CreateObject("Hidden", &root->GetTransform());
        // Stays inactive in the copy too, so it is missing from both the created and the started
        // components.
        hidden->SetActive(false);
        t.Attach(hidden, "hidden");
        return root;
    });
    // Drops whatever building the template may have logged.
    t.log.Clear();
    SceneObject* copy = t.scene.Instantiate(tpl, {1, 2, 3}, Quaternion::Euler(0, 90, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(t.log.calls, (Calls{"coin.create", "shine.create"}));
    EXPECT_EQ(seenPosition, (Vector3{1, 2, 3}));  // placed before its OnCreate
    t.log.Clear();
    t.Frame();
    EXPECT_EQ(t.log.Matching("start"), (Calls{"coin.start", "shine.start"}));
    EXPECT_EQ(t.log.calls.front(), "coin.start");
}

TEST(SceneFrame, CopyOfATemplateUnderAParent) {
    TestScene t;
    SceneObject* parent = t.scene.CreateObject("P");
    parent->GetTransform().SetLocalPosition({10, 0, 0});
    parent->GetTransform().SetLocalRotation(Quaternion::Euler(0, 90, 0));
    Template tpl = MakeTemplate("Ball", [&](Scene& s) {
        SceneObject* o = s.CreateObject("Ball");
        o->GetTransform().SetLocalPosition({0, 0, 1});
        return o;
    });
    // The parent is moved by 10 and turned by 90 degrees, so the copy ends up at this place only
    // if its local values are worked out back through the parent.
    SceneObject* atPlace =
        t.scene.Instantiate(tpl, {0, 5, 0}, Quaternion::Identity(), &parent->GetTransform());
    ASSERT_NE(atPlace, nullptr);
    EXPECT_EQ(atPlace->GetTransform().Parent(), &parent->GetTransform());
    // Position and rotation are world values.
    Vector3 p = atPlace->GetTransform().Position();
    EXPECT_NEAR(p.x, 0, 1e-5f);
    EXPECT_NEAR(p.y, 5, 1e-5f);
    EXPECT_NEAR(p.z, 0, 1e-5f);
    EXPECT_LT(Quaternion::Angle(atPlace->GetTransform().Rotation(), Quaternion::Identity()), 0.01f);
    // Without a placement the template's own local values hold under the parent.
    SceneObject* own = t.scene.Instantiate(tpl, &parent->GetTransform());
    ASSERT_NE(own, nullptr);
    Vector3 q = own->GetTransform().Position();
    // The template's local (0, 0, 1), turned 90 degrees about y, becomes (1, 0, 0); with the
    // parent at x = 10 that gives 11.
    EXPECT_NEAR(q.x, 11, 1e-5f);
    EXPECT_NEAR(q.z, 0, 1e-5f);
    EXPECT_EQ(parent->GetTransform().ChildCount(), 2);
}

TEST(SceneFrame, MissingTemplateIsRefusedWithAnError) {
    TestScene t;
    LogCapture capture;
    // Both forms of the call refuse an empty template, with one error each, and leave no object
    // behind.
    EXPECT_EQ(t.scene.Instantiate(Template{}, Vector3{}, Quaternion::Identity()), nullptr);
    EXPECT_EQ(t.scene.Instantiate(Template{}), nullptr);
    EXPECT_EQ(capture.Errors().size(), 2u);
    EXPECT_EQ(t.scene.ObjectCount(), 0u);
}

TEST(SceneFrame, InactiveAtLoadIsCreatedOnFirstActivation) {
    TestScene t;
    t.scene.BeginLoad();
    Recorder* door = t.Add("door");
    // Active itself, but held back by its parent, so it wakes together with the door.
    t.Add("hinge", &door->GetTransform());
    Recorder* knob = t.Add("knob", &door->GetTransform());
    knob->GetObject().SetActive(false);  // stays inactive when its parent wakes
    door->GetObject().SetActive(false);
    t.Add("wall");
    t.scene.FinishLoad();
    EXPECT_EQ(t.log.calls, Calls{"wall.create"});
    t.Frames(3);
    EXPECT_EQ(t.log.Matching("door"), Calls{});
    EXPECT_FALSE(door->IsCreated());
    t.log.Clear();

    door->GetObject().SetActive(true);
    EXPECT_EQ(t.log.calls,
              (Calls{"door.create", "hinge.create"}));  // inside the call, children too
    t.log.Clear();
    t.Frame();
    EXPECT_EQ(t.log.Matching("start"), (Calls{"door.start", "hinge.start"}));
    EXPECT_EQ(t.log.Matching("knob"), Calls{});
    t.log.Clear();

    knob->GetObject().SetActive(true);
    EXPECT_EQ(t.log.calls, Calls{"knob.create"});
    // Off and on again: nothing is created twice.
    door->GetObject().SetActive(false);
    door->GetObject().SetActive(true);
    // The log was not cleared since the knob woke, so an unchanged list means that the door's off
    // and on added nothing.
    EXPECT_EQ(t.log.calls, Calls{"knob.create"});
}

TEST(SceneFrame, ComponentAddedWhileInactiveIsCreatedOnActivation) {
    TestScene t;
    SceneObject* o = t.scene.CreateObject("O");
    t.Attach(o, "first");
    o->SetActive(false);
    // Adding to an inactive object puts off the creation until the object wakes; the first
    // component was created while it was still active.
    t.Attach(o, "second");
    EXPECT_EQ(t.log.calls, Calls{"first.create"});
    o->SetActive(true);
    EXPECT_EQ(t.log.calls, (Calls{"first.create", "second.create"}));
}

TEST(SceneFrame, MovingAnUncreatedObjectUnderAnActiveParentCreatesIt) {
    TestScene t;
    SceneObject* sleeping = t.scene.CreateObject("Sleeping");
    sleeping->SetActive(false);
    SceneObject* child = t.scene.CreateObject("Child", &sleeping->GetTransform());
    t.Attach(child, "child");
    EXPECT_TRUE(t.log.calls.empty());
    SceneObject* awake = t.scene.CreateObject("Awake");
    // The child was never inactive itself, only its old parent was. The move changes its state in
    // the hierarchy and creates it inside this call, with no frame needed.
    child->GetTransform().SetParent(&awake->GetTransform());
    EXPECT_TRUE(child->ActiveInHierarchy());
    EXPECT_EQ(t.log.calls, Calls{"child.create"});
    t.Frame();
    EXPECT_EQ(t.log.Count("child.frame"), 1);
}

TEST(SceneFrame, ObjectsMadeInCodeWhileRunningAreCreatedAtOnce) {
    TestScene t;
    // Gets the scene running first, so that what follows is made in the middle of play and not
    // during setup.
    t.Frame();
    SceneObject* parent = t.scene.CreateObject("P");
    SceneObject* child = t.scene.CreateObject("C", &parent->GetTransform());
    EXPECT_EQ(child->GetTransform().Parent(), &parent->GetTransform());
    EXPECT_EQ(child->GetTransform().LocalPosition(), Vector3{});
    t.Attach(child, "c");
    EXPECT_EQ(t.log.calls, Calls{"c.create"});
    // Only the parent counts as a root; the child was placed under it from the beginning.
    EXPECT_EQ(t.scene.Roots().size(), 1u);
}
