/*
 * Checks when destroyed objects and components go, and in what order their OnDestroy hooks run.
 * Destroy only records a request; Scene::EndFrame carries out those that are due, calling hooks
 * before the objects are freed. The tests watch this from two sides: Recorder components write
 * their hooks to a shared log, and Ref handles turn false once their target is gone. Raw pointers
 * to a destroyed target must therefore not be used after EndFrame. Many cases act from inside an
 * OnDestroy, where the set of doomed objects can still change.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CoreTestSupport.h"

using namespace engine;
using namespace coretest;

namespace {
using Calls = std::vector<std::string>;
}

TEST(Destroy, ObjectGoesAtTheEndOfTheFrameWithItsChildren) {
    TestScene t;
    // Physics steps need not line up with frames, so they are kept out of logs that are compared
    // exactly.
    t.log.recordSteps = false;
    Recorder* parent = t.Add("p");
    Recorder* child = t.Add("c", &parent->GetTransform());
    Recorder* grandchild = t.Add("g", &child->GetTransform());
    Recorder* other = t.Add("o");
    // The Refs do not keep their targets alive, so they can be asked after EndFrame, when the raw
    // pointers may dangle.
    Ref<SceneObject> refParent(&parent->GetObject());
    Ref<SceneObject> refGrandchild(&grandchild->GetObject());
    Ref<Recorder> refChild(child);
    bool childSetInParentsOnDestroy = false;
    // Runs in the parent's OnDestroy and notes whether the grandchild still exists then: hooks may
    // still reach the tree below them.
    parent->onDestroy = [&](Recorder&) { childSetInParentsOnDestroy = refGrandchild.IsSet(); };
    t.Frame();
    t.log.Clear();

    // Frame() is split into its two halves so that the request falls between them and the state
    // before EndFrame can be examined.
    t.scene.RunFrame(t.frameTime);
    t.scene.Destroy(&parent->GetObject());
    t.scene.DrawOverlay();
    EXPECT_TRUE(refParent);
    EXPECT_TRUE(refChild);
    EXPECT_TRUE(refGrandchild);
    EXPECT_EQ(t.scene.ObjectCount(), 4u);
    t.log.Clear();
    t.scene.EndFrame();
    EXPECT_EQ(t.log.calls, (Calls{"p.destroy", "c.destroy", "g.destroy"}));  // parents first
    EXPECT_TRUE(childSetInParentsOnDestroy);
    EXPECT_FALSE(refParent);
    EXPECT_FALSE(refChild);
    EXPECT_FALSE(refGrandchild);
    // Four objects less the parent, child and grandchild leave one.
    EXPECT_EQ(t.scene.ObjectCount(), 1u);
    ASSERT_EQ(t.scene.Roots().size(), 1u);
    EXPECT_EQ(t.scene.Roots()[0], &other->GetObject());
    EXPECT_EQ(t.scene.Find("p"), nullptr);
    t.log.Clear();
    t.Frame();
    EXPECT_EQ(t.log.calls, (Calls{"o.frame", "o.after"}));
}

TEST(Destroy, ChildAloneLeavesItsParentsChildList) {
    TestScene t;
    t.log.recordSteps = false;
    SceneObject* p = t.scene.CreateObject("P");
    SceneObject* a = t.scene.CreateObject("A", &p->GetTransform());
    SceneObject* b = t.scene.CreateObject("B", &p->GetTransform());
    t.scene.Destroy(a);
    t.Frame();
    // The list closes the gap: with A gone, B moves from index 1 to index 0.
    ASSERT_EQ(p->GetTransform().ChildCount(), 1);
    EXPECT_EQ(p->GetTransform().GetChild(0), &b->GetTransform());
}

TEST(Destroy, ObjectStillWorksForTheRestOfTheFrame) {
    TestScene t;
    t.log.recordSteps = false;
    Recorder* a = t.Add("a");
    // The request comes from inside the frame hook, yet the after hook of the same frame must
    // still run before OnDestroy.
    a->onFrame = [&](Recorder& self) { self.Destroy(&self.GetObject()); };
    t.Frame();
    EXPECT_EQ(t.log.calls, (Calls{"a.create", "a.start", "a.frame", "a.after", "a.destroy"}));
}

TEST(Destroy, SingleComponent) {
    TestScene t;
    t.log.recordSteps = false;
    SceneObject* o = t.scene.CreateObject("O");
    Recorder* keep = t.Attach(o, "keep");
    Recorder* drop = t.Attach(o, "drop");
    Ref<Recorder> refDrop(drop);
    Ref<SceneObject> refObject(o);
    t.Frame();
    t.scene.Destroy(drop);
    // A pending request does not change lookup or the component list; both stay as they were until
    // the frame ends.
    EXPECT_EQ(o->GetComponent<Recorder>(), keep);
    EXPECT_EQ(o->Components().size(), 2u);  // still there until the end of the frame
    EXPECT_TRUE(refDrop);
    t.log.Clear();
    t.Frame();
    // Hooks go phase by phase, not component by component: both frame hooks come before either
    // after hook, and drop still takes part in both phases.
    EXPECT_EQ(t.log.calls,
              (Calls{"keep.frame", "drop.frame", "keep.after", "drop.after", "drop.destroy"}));
    EXPECT_FALSE(refDrop);
    EXPECT_TRUE(refObject);
    ASSERT_EQ(o->Components().size(), 1u);
    EXPECT_EQ(o->Components()[0].get(), keep);
    t.log.Clear();
    t.Frame();
    EXPECT_EQ(t.log.calls, (Calls{"keep.frame", "keep.after"}));
}

TEST(Destroy, OnDestroyRunsOnceHoweverOftenItIsAskedFor) {
    TestScene t;
    t.log.recordSteps = false;
    Recorder* p = t.Add("p");
    Recorder* c = t.Add("c", &p->GetTransform());
    Recorder* lone = t.Add("lone");
    // The child is asked for before its parent, so it is doomed both by itself and as part of the
    // parent's tree. It must still get one OnDestroy.
    t.scene.Destroy(&c->GetObject());
    t.scene.Destroy(&p->GetObject());
    t.scene.Destroy(&p->GetObject());
    t.scene.Destroy(p);  // the component and its object in one frame
    t.scene.Destroy(lone);
    t.scene.Destroy(lone);
    // This request falls due after lone has gone. Ten frames at 1/60 make about 0.167 seconds,
    // which runs past the 0.1 delay, so the late request is met too.
    t.scene.Destroy(&lone->GetObject(), 0.1f);
    t.Frames(10);
    EXPECT_EQ(t.log.Count("p.destroy"), 1);
    EXPECT_EQ(t.log.Count("c.destroy"), 1);
    EXPECT_EQ(t.log.Count("lone.destroy"), 1);
    EXPECT_EQ(t.scene.ObjectCount(), 0u);
    // Destroy is overloaded for objects and components, so a bare nullptr would be ambiguous. Both
    // overloads must ignore null.
    t.scene.Destroy(static_cast<SceneObject*>(nullptr));
    t.scene.Destroy(static_cast<Component*>(nullptr));
    t.Frame();
}

TEST(Destroy, OnDestroyOnlyWhereOnCreateRan) {
    TestScene t;
    t.log.recordSteps = false;
    // During a load OnCreate is held back until FinishLoad. Objects switched off before then never
    // get it, which is the state this test needs.
    t.scene.BeginLoad();
    Recorder* asleep = t.Add("asleep");
    asleep->GetObject().SetActive(false);
    Recorder* awake = t.Add("awake");
    // This child goes along with its awake parent, but its own OnCreate never ran, so no OnDestroy
    // may be logged for it.
    t.Add("sleepingChild", &awake->GetTransform())->GetObject().SetActive(false);
    t.scene.FinishLoad();
    t.Frame();
    t.scene.Destroy(&asleep->GetObject());
    t.scene.Destroy(&awake->GetObject());
    t.log.Clear();
    t.Frame();
    EXPECT_EQ(t.log.Matching("destroy"), Calls{"awake.destroy"});
}

TEST(Destroy, OnDestroyMayDestroyAndCreateObjects) {
    TestScene t;
    t.log.recordSteps = false;
    Recorder* a = t.Add("a");
    Recorder* b = t.Add("b");
    t.Add("bystander");
    Ref<SceneObject> refB(&b->GetObject());
    // Filled in from inside the hook and read after EndFrame, so a Ref is used to show whether the
    // new object survived.
    Ref<SceneObject> spawned;
    Template tpl = MakeTemplate("Spawn", [&](Scene& s) {
        SceneObject* o = s.CreateObject("spawned");
        t.Attach(o, "spawned");
        return o;
    });
    // Two changes while the batch is being processed: b joins the doomed set, and a new object
    // enters the scene outside it.
    a->onDestroy = [&](Recorder& self) {
        self.Destroy(&b->GetObject());
        spawned = self.Instantiate(tpl, {0, 1, 0}, Quaternion::Identity());
    };
    t.Frame();
    t.scene.Destroy(&a->GetObject());
    t.log.Clear();
    t.scene.RunFrame(t.frameTime);
    t.scene.EndFrame();
    // b goes in the same end of frame; the new object is created inside the OnDestroy and lives on.
    EXPECT_EQ(t.log.calls, (Calls{"a.frame", "b.frame", "bystander.frame", "a.after", "b.after",
                                  "bystander.after", "a.destroy", "spawned.create", "b.destroy"}));
    EXPECT_FALSE(refB);
    ASSERT_TRUE(spawned);
    EXPECT_EQ(spawned->Name(), "spawned");
    t.log.Clear();
    t.Frame();
    // The new object starts before the frame hooks of this frame, then follows bystander, which is
    // older, in both phases.
    EXPECT_EQ(t.log.calls, (Calls{"spawned.start", "bystander.frame", "spawned.frame",
                                  "bystander.after", "spawned.after"}));
}

TEST(Destroy, ObjectsPutUnderADoomedParentDuringOnDestroyGoWithIt) {
    TestScene t;
    t.log.recordSteps = false;
    Recorder* doomed = t.Add("doomed");
    SceneObject* survivor = t.scene.CreateObject("survivor");
    Recorder* child = t.Add("child", &doomed->GetTransform());
    Recorder* moved = t.Add("moved");
    // The three Refs follow objects that change sides during the hook: two come under the doomed
    // parent and one leaves it.
    Ref<SceneObject> refMade, refMoved(&moved->GetObject()), refChild(&child->GetObject());
    doomed->onDestroy = [&](Recorder& self) {
        // A new child, an existing object moved under the doomed one, and a doomed child moved out.
        refMade = &t.Add("made", &self.GetTransform())->GetObject();
        moved->GetTransform().SetParent(&self.GetTransform());
        child->GetTransform().SetParent(&survivor->GetTransform());
    };
    t.Frame();
    t.scene.Destroy(&doomed->GetObject());
    t.log.Clear();
    t.scene.EndFrame();
    EXPECT_FALSE(refMade);
    EXPECT_FALSE(refMoved);
    EXPECT_EQ(t.log.Count("made.destroy"), 1);
    EXPECT_EQ(t.log.Count("moved.destroy"), 1);
    // The child moved out before its turn stays, under the survivor.
    EXPECT_TRUE(refChild);
    EXPECT_EQ(t.log.Count("child.destroy"), 0);
    ASSERT_EQ(survivor->GetTransform().ChildCount(), 1);
    EXPECT_EQ(survivor->GetTransform().GetChild(0), &child->GetTransform());
    ASSERT_EQ(t.scene.Roots().size(), 1u);
    // The two left are survivor and child; since child now hangs under survivor, there is only one
    // root.
    EXPECT_EQ(t.scene.ObjectCount(), 2u);
    t.log.Clear();
    t.Frames(2);
    EXPECT_EQ(t.log.Count("child.frame"), 2);
}

// An OnDestroy that moves a child out of the doomed tree keeps it (a body left where its owner
// fell); whatever is still under a doomed object when its turn comes, or was asked for itself,
// goes.
TEST(Destroy, ChildMovedOutDuringOnDestroyIsSpared) {
    struct Case {
        const char* name;
        // Runs in the parent's OnDestroy: p is the doomed parent, c its child, s a survivor,
        // d another doomed root.
        std::function<void(TestScene&, Recorder& p, Recorder& c, SceneObject& s, Recorder& d)> move;
        bool childStays;
    };
    // What decides is where the child hangs when its turn comes, not where it was when the parent
    // was asked for. Passing through the root and back therefore saves nothing, and a direct
    // request dooms the child wherever it hangs.
    const Case cases[] = {
        {"to the root, keeping its world placement",
         [](TestScene&, Recorder&, Recorder& c, SceneObject&, Recorder&) {
             c.GetTransform().SetParent(nullptr, true);
         },
         true},
        {"under a survivor",
         [](TestScene&, Recorder&, Recorder& c, SceneObject& s, Recorder&) {
             c.GetTransform().SetParent(&s.GetTransform());
         },
         true},
        {"under a survivor that is itself under the survivor's root",
         [](TestScene& t, Recorder&, Recorder& c, SceneObject& s, Recorder&) {
             SceneObject* deeper = t.scene.CreateObject("deeper", &s.GetTransform());
             c.GetTransform().SetParent(&deeper->GetTransform());
         },
         true},
        {"under another doomed object",
         [](TestScene&, Recorder&, Recorder& c, SceneObject&, Recorder& d) {
             // d was asked for in the same frame and has yet to take its turn, so the child goes
             // with its new parent.
             c.GetTransform().SetParent(&d.GetTransform());
         },
         false},
        {"out, but asked for itself as well",
         [](TestScene& t, Recorder&, Recorder& c, SceneObject&, Recorder&) {
             c.GetTransform().SetParent(nullptr, true);
             t.scene.Destroy(&c.GetObject());
         },
         false},
        {"out and back in",
         [](TestScene&, Recorder& p, Recorder& c, SceneObject&, Recorder&) {
             c.GetTransform().SetParent(nullptr, true);
             c.GetTransform().SetParent(&p.GetTransform());
         },
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TestScene t;
        t.log.recordSteps = false;
        Recorder* p = t.Add("p");
        p->GetTransform().SetPosition({3, 0, 0});
        Recorder* c = t.Add("c", &p->GetTransform());
        // With the parent at (3, 0, 0), the child's world position is (3, 1, 0). The checks below
        // expect it unchanged after a move that spares the child, also where SetParent gets no
        // second argument.
        c->GetTransform().SetLocalPosition({0, 1, 0});
        Recorder* g = t.Add("g", &c->GetTransform());
        SceneObject* s = t.scene.CreateObject("s");
        Recorder* d = t.Add("d");
        p->onDestroy = [&](Recorder& self) { k.move(t, self, *c, *s, *d); };
        Ref<SceneObject> refChild(&c->GetObject()), refGrandchild(&g->GetObject());
        t.Frame();
        t.scene.Destroy(&p->GetObject());
        t.scene.Destroy(&d->GetObject());
        t.log.Clear();
        t.scene.EndFrame();
        EXPECT_EQ(refChild.IsSet(), k.childStays);
        EXPECT_EQ(refGrandchild.IsSet(), k.childStays);  // its subtree goes the same way
        EXPECT_EQ(t.log.Count("c.destroy"), k.childStays ? 0 : 1);
        EXPECT_EQ(t.log.Count("g.destroy"), k.childStays ? 0 : 1);
        EXPECT_EQ(t.log.Count("p.destroy"), 1);
        // Only in these cases does c still point to a live object; in the others it was freed by
        // EndFrame.
        if (k.childStays) {
            EXPECT_NEAR(c->GetTransform().Position().x, 3.0f, 1e-5f);
            EXPECT_NEAR(c->GetTransform().Position().y, 1.0f, 1e-5f);
            EXPECT_EQ(&g->GetTransform().Parent()->GetObject(), &c->GetObject());
            t.log.Clear();
            t.Frame();
            EXPECT_EQ(t.log.Matching(".frame"), (Calls{"c.frame", "g.frame"}));
        }
        // Run for both outcomes, so that anything stale left behind by the move would be met by
        // later frames.
        t.Frames(2);
    }
}

// The child is spared, not what was asked of it: a component destroyed on it still goes.
TEST(Destroy, AComponentAskedForOnAChildThatIsMovedOutStillGoes) {
    TestScene t;
    t.log.recordSteps = false;
    Recorder* p = t.Add("p");
    Recorder* c = t.Add("c", &p->GetTransform());
    Recorder* part = t.Attach(&c->GetObject(), "part");
    p->onDestroy = [&](Recorder&) { c->GetTransform().SetParent(nullptr, true); };
    Ref<Recorder> refC(c), refPart(part);
    t.Frame();
    // The component is asked for before the parent object, yet the log below expects p.destroy
    // first. Both requests are carried out by the same EndFrame.
    t.scene.Destroy(part);
    t.scene.Destroy(&p->GetObject());
    t.log.Clear();
    t.scene.EndFrame();
    EXPECT_TRUE(refC);
    EXPECT_FALSE(refPart);
    EXPECT_EQ(t.log.calls, (Calls{"p.destroy", "part.destroy"}));
    // The recorder "c" remains; only "part" was taken off the object.
    ASSERT_EQ(c->GetObject().Components().size(), 1u);
    t.Frames(2);
}

// A child that moves itself out in its own OnDestroy has been told it is destroyed: it goes.
TEST(Destroy, ChildMovingItselfOutInItsOwnOnDestroyGoesAnyway) {
    TestScene t;
    t.log.recordSteps = false;
    Recorder* p = t.Add("p");
    Recorder* c = t.Add("c", &p->GetTransform());
    // By now the batch has reached the child itself. That is the difference from a move made in
    // the parent's hook, which comes before the child's turn.
    c->onDestroy = [](Recorder& self) { self.GetTransform().SetParent(nullptr, true); };
    Ref<SceneObject> refChild(&c->GetObject());
    t.Frame();
    t.scene.Destroy(&p->GetObject());
    t.scene.EndFrame();
    EXPECT_FALSE(refChild);
    EXPECT_EQ(t.scene.ObjectCount(), 0u);
    // The move made the child a root for a moment, so it must also be taken out of the root list.
    EXPECT_TRUE(t.scene.Roots().empty());
    t.Frames(2);
}

// Cleaning up a doomed tree from its OnDestroy ("for each child: Destroy(child)") asks again for
// what the batch already frees; the requests are no-ops, and nothing is read after it is freed.
TEST(Destroy, OnDestroyMayAskAgainForWhatIsAlreadyGoing) {
    struct Case {
        const char* name;
        std::function<void(Scene&, Recorder& self, Recorder& child)> cleanup;
    };
    const Case cases[] = {
        {"each child",
         [](Scene& s, Recorder& self, Recorder&) {
             // Looping over the live child list relies on Destroy only recording the request;
             // unlinking a child here would disturb the iteration.
             for (Transform* k : self.GetTransform().Children()) s.Destroy(&k->GetObject());
         }},
        {"its own object again",
         [](Scene& s, Recorder& self, Recorder&) { s.Destroy(&self.GetObject()); }},
        {"its own component", [](Scene& s, Recorder& self, Recorder&) { s.Destroy(&self); }},
        {"a child's component", [](Scene& s, Recorder&, Recorder& child) { s.Destroy(&child); }},
        {"a child, after a delay",
         [](Scene& s, Recorder&, Recorder& child) { s.Destroy(&child.GetObject(), 0.5f); }},
        {"a child's component, after a delay",
         [](Scene& s, Recorder&, Recorder& child) { s.Destroy(&child, 0.5f); }},
        {"a new child, made and destroyed here",
         [](Scene& s, Recorder& self, Recorder&) {
             SceneObject* made = s.CreateObject("made", &self.GetTransform());
             s.Destroy(made);
             // The component is added to an object already asked for, and then asked for as well.
             // Built by the default constructor, it has no log, so its hooks leave the counts
             // below unchanged.
             s.Destroy(made->AddComponent<Recorder>());
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TestScene t;
        t.log.recordSteps = false;
        Recorder* p = t.Add("p");
        Recorder* c = t.Add("c", &p->GetTransform());
        t.Add("g", &c->GetTransform());
        Recorder* other = t.Add("other");
        p->onDestroy = [&](Recorder& self) { k.cleanup(t.scene, self, *c); };
        t.Frame();
        t.scene.Destroy(&p->GetObject());
        t.scene.EndFrame();
        EXPECT_EQ(t.log.Count("p.destroy"), 1);
        EXPECT_EQ(t.log.Count("c.destroy"), 1);
        EXPECT_EQ(t.log.Count("g.destroy"), 1);
        ASSERT_EQ(t.scene.ObjectCount(), 1u);
        EXPECT_EQ(t.scene.Roots()[0], &other->GetObject());
        // 40 frames at 1/60 make about 0.67 seconds, beyond the 0.5 delay, so the delayed requests
        // fall due after their targets were freed.
        t.Frames(40);  // past any delay
        EXPECT_EQ(t.scene.ObjectCount(), 1u);
    }
}

TEST(Destroy, AfterADelayInGameSeconds) {
    struct Case {
        const char* name;
        float frameTime;
        float delay;
        int frames;  // frames run after the request
        bool gone;
    };
    // Game time is summed frame by frame from the request. At 0.1 a frame, four frames give 0.4
    // and a 0.5 delay is still open; the fifth closes it. At 1/60, 29 frames give about 0.483 and
    // 30 give 0.5. Rounding in the sum must not cost an extra frame, and a zero delay behaves like
    // a plain request.
    const Case cases[] = {
        {"0.5 at 0.1: not yet after 4 frames", 0.1f, 0.5f, 4, false},
        {"0.5 at 0.1: gone at the end of frame 5", 0.1f, 0.5f, 5, true},
        {"0.3 at 0.1: the summed frames fall short by a hair", 0.1f, 0.3f, 3, true},
        {"0.5 at 1/60: not after 29", 1.0f / 60.0f, 0.5f, 29, false},
        {"0.5 at 1/60: gone after 30", 1.0f / 60.0f, 0.5f, 30, true},
        {"no delay: this frame", 0.1f, 0.0f, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene t;
        t.log.recordSteps = false;
        t.frameTime = c.frameTime;
        SceneObject* o = t.scene.CreateObject("O");
        Ref<SceneObject> ref(o);
        t.scene.Destroy(o, c.delay);
        t.Frames(c.frames);
        EXPECT_EQ(!ref, c.gone);
    }
}

TEST(Destroy, DelayIsFrozenAtTimeScaleZero) {
    TestScene t;
    t.log.recordSteps = false;
    t.frameTime = 0.1f;
    SceneObject* o = t.scene.CreateObject("O");
    Recorder* part = t.Add("part");
    Ref<SceneObject> ref(o);
    Ref<Recorder> refPart(part);
    Ref<SceneObject> refPartObject(&part->GetObject());
    // Two frames bring the clock to 0.2, short of 0.25. The 50 frames at scale zero add nothing,
    // and one more normal frame reaches 0.3, so both requests fall due there.
    t.scene.Destroy(o, 0.25f);
    t.scene.Destroy(part, 0.25f);
    t.Frames(2);
    Time::SetTimeScale(0.0f);
    t.Frames(50);
    EXPECT_TRUE(ref);
    EXPECT_TRUE(refPart);
    Time::SetTimeScale(1.0f);
    t.Frame();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(refPart);
    EXPECT_TRUE(refPartObject);  // only the component went
}

TEST(Destroy, DelayedRequestOfSomethingAlreadyGone) {
    TestScene t;
    t.log.recordSteps = false;
    t.frameTime = 0.1f;
    SceneObject* o = t.scene.CreateObject("O");
    Recorder* r = t.Attach(o, "r");
    // At 0.1 a frame, the object's 0.2 request falls due first and takes r with it. The requests
    // at 0.3 and 0.4 then find their targets gone, and six frames run past both.
    t.scene.Destroy(r, 0.3f);
    t.scene.Destroy(o, 0.2f);
    t.scene.Destroy(o, 0.4f);
    t.Frames(6);
    EXPECT_EQ(t.log.Count("r.destroy"), 1);
    EXPECT_EQ(t.scene.ObjectCount(), 0u);
}

TEST(Destroy, SceneTeardownCallsOnDestroyForWhatWasCreated) {
    // Declared outside the block because the scene's destructor still logs OnDestroy calls at the
    // closing brace.
    CallLog log;
    int spawned = 0;
    {
        Time::Reset();
        Scene scene;
        scene.BeginLoad();
        SceneObject* a = scene.CreateObject("a");
        a->AddComponent<Recorder>(&log, "a");
        SceneObject* asleep = scene.CreateObject("asleep");
        // Switched off before the load finishes, so it never gets OnCreate, and teardown must not
        // log an OnDestroy for it.
        asleep->SetActive(false);
        asleep->AddComponent<Recorder>(&log, "asleep");
        scene.FinishLoad();
        auto* b = scene.CreateObject("b")->AddComponent<Recorder>(&log, "b");
        // An OnDestroy at teardown that creates, destroys and stops routines must be safe.
        b->onDestroy = [&](Recorder& self) {
            // Counts runs of this hook. Asking again for its own object during teardown must not
            // bring a second one.
            ++spawned;
            self.GetScene().CreateObject("late")->AddComponent<Recorder>(&log, "late");
            self.Destroy(&self.GetObject());
            self.StopAllRoutines();
        };
        scene.RunFrame(0.1f);
        scene.EndFrame();
        // Drops the create, start and frame entries, so that what remains comes from the teardown
        // alone.
        log.Clear();
    }
    Time::Reset();
    EXPECT_EQ(spawned, 1);
    // The object made during teardown is created and destroyed like the others, after the hook
    // that made it.
    EXPECT_EQ(log.calls, (Calls{"a.destroy", "b.destroy", "late.create", "late.destroy"}));
}
