/*
 * Checks how scene objects and their components answer queries: activation through parents, lookup
 * by type or path, layers, names, hook masks and change stamps. Several tests share a fixture that
 * builds one small tree anew for each test, and Marker ids turn results into lists of strings, so
 * the comparisons cover order as well as membership. The stamp test applies its changes one after
 * another to a single tree, so its cases depend on their order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreTestSupport.h"

using namespace engine;
using namespace coretest;

namespace {

struct Marker : Component {
    std::string id;
    explicit Marker(std::string i) : id(std::move(i)) {}
};
// Being a Marker too, it must turn up in lookups for Marker, while a lookup for Special must pass
// over plain Markers.
struct Special : Marker {
    using Marker::Marker;
};
struct Other : Component {};

std::vector<std::string> Ids(const std::vector<Marker*>& ms) {
    std::vector<std::string> out;
    for (Marker* m : ms) out.push_back(m->id);
    return out;
}

// Root
//   A (inactive)      Marker a
//     A1              Marker a1
//   B                 Marker b, Other
//     B1              Marker b1, Special b1x
//   C                 Marker c (disabled)
struct Hierarchy : ::testing::Test {
    TestScene t;
    SceneObject *root, *a, *a1, *b, *b1, *c;
    Other* other = nullptr;
    // Siblings are made in the order A, B, C and parents before their children; the expected lists
    // in the tests rely on this order.
    void SetUp() override {
        root = t.scene.CreateObject("Root");
        root->AddComponent<Marker>("root");
        a = t.scene.CreateObject("A", &root->GetTransform());
        a->AddComponent<Marker>("a");
        a1 = t.scene.CreateObject("A1", &a->GetTransform());
        a1->AddComponent<Marker>("a1");
        b = t.scene.CreateObject("B", &root->GetTransform());
        b->AddComponent<Marker>("b");
        other = b->AddComponent<Other>();
        b1 = t.scene.CreateObject("B1", &b->GetTransform());
        b1->AddComponent<Marker>("b1");
        b1->AddComponent<Special>("b1x");
        c = t.scene.CreateObject("C", &root->GetTransform());
        // Only the component is switched off and C itself stays active, which lets the tests tell
        // a disabled component from an inactive object.
        c->AddComponent<Marker>("c")->SetEnabled(false);
        // Clears A's own flag only: A1 keeps its own flag set and is inactive just through its
        // parent.
        a->SetActive(false);
    }
};

}  // namespace

TEST_F(Hierarchy, ActiveInHierarchyFollowsTheParents) {
    EXPECT_FALSE(a->ActiveSelf());
    EXPECT_TRUE(a1->ActiveSelf());
    EXPECT_FALSE(a1->ActiveInHierarchy());
    EXPECT_TRUE(b1->ActiveInHierarchy());
    // Turning the root off and on again must not disturb the flags below it: B1 comes back, while
    // A1 stays inactive because A is still off.
    root->SetActive(false);
    EXPECT_FALSE(b1->ActiveInHierarchy());
    root->SetActive(true);
    EXPECT_TRUE(b1->ActiveInHierarchy());
    EXPECT_FALSE(a1->ActiveInHierarchy());
    // Both conditions are needed: c is disabled on an active object, b's Marker passes both, and
    // a1's is enabled under an inactive parent.
    EXPECT_FALSE(c->GetComponent<Marker>()->IsActiveAndEnabled());
    EXPECT_TRUE(b->GetComponent<Marker>()->IsActiveAndEnabled());
    EXPECT_FALSE(a1->GetComponent<Marker>()->IsActiveAndEnabled());
}

TEST_F(Hierarchy, LookupOnTheObject) {
    EXPECT_EQ(b1->GetComponent<Marker>()->id, "b1");  // first in order
    EXPECT_EQ(b1->GetComponent<Special>()->id, "b1x");
    EXPECT_EQ(b1->GetComponent<Other>(), nullptr);
    std::vector<Marker*> ms;
    b1->GetComponents(ms);
    EXPECT_EQ(Ids(ms), (std::vector<std::string>{"b1", "b1x"}));
    // Inactive objects and disabled components still answer for themselves.
    EXPECT_EQ(a->GetComponent<Marker>()->id, "a");
    EXPECT_EQ(c->GetComponent<Marker>()->id, "c");
}

TEST_F(Hierarchy, LookupInChildren) {
    struct Case {
        const char* name;
        // A pointer to member, so the table names a field and this->*k.from reads it from the
        // running fixture.
        SceneObject* Hierarchy::*from;
        bool includeInactive;
        const char* first;  // "" for none
        std::vector<std::string> all;
    };
    // The starting object is held to the same rule as its descendants. From A with active only the
    // result is empty; from A1 too, though its own flag is set, because A is off. Disabled
    // components are not filtered out, so c appears in the active-only list.
    const Case cases[] = {
        {"root, active only", &Hierarchy::root, false, "root", {"root", "b", "b1", "b1x", "c"}},
        {"root, all", &Hierarchy::root, true, "root", {"root", "a", "a1", "b", "b1", "b1x", "c"}},
        {"inactive object, active only", &Hierarchy::a, false, "", {}},
        {"inactive object, all", &Hierarchy::a, true, "a", {"a", "a1"}},
        {"child of inactive, active only", &Hierarchy::a1, false, "", {}},
        {"leaf", &Hierarchy::b1, false, "b1", {"b1", "b1x"}},
        {"disabled component counts", &Hierarchy::c, false, "c", {"c"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SceneObject* from = this->*k.from;
        Marker* m = from->GetComponentInChildren<Marker>(k.includeInactive);
        EXPECT_EQ(m ? m->id : std::string(), k.first);
        std::vector<Marker*> ms;
        from->GetComponentsInChildren(ms, k.includeInactive);
        EXPECT_EQ(Ids(ms), k.all);
    }
    // From a component, and scene wide.
    Marker* onB = b->GetComponent<Marker>();
    EXPECT_EQ(onB->GetComponentInChildren<Special>()->id, "b1x");
    std::vector<Marker*> every;
    t.scene.FindComponents(every);
    EXPECT_EQ(Ids(every), (std::vector<std::string>{"root", "b", "b1", "b1x", "c"}));
    EXPECT_EQ(t.scene.FindComponent<Other>(), other);
    EXPECT_EQ(t.scene.FindComponent<Marker>(true)->id, "root");
}

TEST_F(Hierarchy, LookupInParentsAndTheTopmostAncestor) {
    EXPECT_EQ(b1->GetComponentInParent<Marker>()->id, "b1");  // the object itself first
    EXPECT_EQ(b1->GetComponentInParent<Other>(), other);
    EXPECT_EQ(b1->GetComponent<Special>()->GetComponentInParent<Other>(), other);
    // The path up from A1 is A, then Root; the Other on B lies on a side branch and must not be
    // found.
    EXPECT_EQ(a1->GetComponentInParent<Other>(), nullptr);
    EXPECT_EQ(&a1->GetTransform().Root(), &root->GetTransform());
    EXPECT_EQ(&root->GetTransform().Root(), &root->GetTransform());
    const Transform& constLeaf = b1->GetTransform();
    EXPECT_EQ(&constLeaf.Root(), &root->GetTransform());
    // The topmost ancestor, then its descendants: how a hit finds the fighter it belongs to.
    Other* found = a1->GetTransform().Root().GetObject().GetComponentInChildren<Other>();
    // Climbing passes through the inactive A, and the way down from Root meets B, which is active.
    EXPECT_EQ(found, other);
}

TEST_F(Hierarchy, FindByPath) {
    EXPECT_EQ(t.scene.Find("Root"), root);
    EXPECT_EQ(t.scene.Find("Root/B/B1"), b1);
    EXPECT_EQ(t.scene.Find("Root/A/A1"), a1);  // inactive objects are found by path
    EXPECT_EQ(t.scene.Find("B"), nullptr);     // not a root
    EXPECT_EQ(t.scene.Find("Root/Nope"), nullptr);
    EXPECT_EQ(t.scene.Find(""), nullptr);
    // An empty name in the path names nothing, rather than the object before it.
    for (const char* malformed : {"Root/", "/Root", "Root//B", "Root/B/", "/"}) {
        SCOPED_TRACE(malformed);
        EXPECT_EQ(t.scene.Find(malformed), nullptr);
    }
    // This path is relative: it starts with a child's name, not with the name of the object
    // searched from.
    EXPECT_EQ(root->GetTransform().Find("B/B1"), &b1->GetTransform());
}

TEST(SceneObject, Layers) {
    TestScene t;
    SceneObject* o = t.scene.CreateObject("O");
    LogCapture capture;
    struct Case {
        int layer;
        bool accepted;
        int after;
    };
    // The cases share one object and run in order. Layers 0 and 31 are accepted; 32 and -1 are
    // refused, each with one logged error, and leave the 31 set before them. The 7 then shows that
    // a refusal does not block later calls.
    const Case cases[] = {
        {0, true, 0}, {31, true, 31}, {32, false, 31}, {-1, false, 31}, {7, true, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        EXPECT_EQ(o->SetLayer(c.layer), c.accepted);
        EXPECT_EQ(o->Layer(), c.after);
    }
    EXPECT_EQ(capture.Errors().size(), 2u);
}

TEST(SceneObject, NameTagAndComponentOwner) {
    TestScene t;
    SceneObject* o = t.scene.CreateObject("Player");
    o->SetTag("hero");
    auto* m = o->AddComponent<Marker>("m");
    EXPECT_EQ(o->Tag(), "hero");
    EXPECT_EQ(&m->GetObject(), o);
    EXPECT_EQ(&m->GetTransform(), &o->GetTransform());
    EXPECT_EQ(&m->GetScene(), &t.scene);
    EXPECT_EQ(m->Name(), "Player");
    o->SetName("Renamed");
    EXPECT_EQ(m->Name(), "Renamed");
    EXPECT_EQ(m->TypeName(), "");
}

TEST(SceneObject, HookMaskOnlyForOverriddenHooks) {
    struct FrameOnly : Component {
        void OnFrame() override {}
    };
    struct StepAndOverlay : Component {
        void OnPhysicsStep() override {}
        void OnDrawOverlay() override {}
    };
    // Overrides nothing itself; the mask must still count the hook overridden in its base.
    struct Inherits : FrameOnly {};
    struct Listener : Component {
        void OnContact(const Contact&) override {}
    };
    struct InheritsListener : Listener {};
    EXPECT_EQ(HookMaskOf<Other>(), 0u);
    EXPECT_EQ(HookMaskOf<Listener>(), kHookContact);
    EXPECT_EQ(HookMaskOf<InheritsListener>(), kHookContact);
    EXPECT_EQ(HookMaskOf<FrameOnly>(), kHookFrame);
    EXPECT_EQ(HookMaskOf<Inherits>(), kHookFrame);
    EXPECT_EQ(HookMaskOf<StepAndOverlay>(), kHookPhysicsStep | kHookDrawOverlay);
    EXPECT_EQ(HookMaskOf<Recorder>(),
              kHookPhysicsStep | kHookFrame | kHookAfterFrame | kHookDrawOverlay);
}

namespace {
// Interfaces that sit after Component in the layout, so that reaching them moves the pointer:
// a lookup that kept the wrong offset, or the answer of another type, would show here.
struct Damageable {
    virtual ~Damageable() = default;
    virtual int Armour() const = 0;
};
struct Glowing {
    virtual ~Glowing() = default;
    virtual float Brightness() const { return 0.5f; }
};
// Armour is held per instance, so the test can give each crate its own value and see whose was
// read.
struct Crate : Component, Damageable {
    int armour = 3;
    int Armour() const override { return armour; }
};
// Damageable comes after Glowing here but straight after Component in Crate, so the two types
// usually need different pointer offsets for the same lookup.
struct Lamp : Component, Glowing, Damageable {
    int Armour() const override { return 1; }
    float Brightness() const override { return 2.0f; }
};
struct Ember : Lamp {
    float Brightness() const override { return 0.25f; }
};
}  // namespace

TEST(SceneObject, LookupByInterfaceAcrossManyObjectsAndTypes) {
    TestScene t;
    // The same types met again and again, in different orders and mixes: answers found once are
    // reused, and each object still gets its own component.
    std::vector<SceneObject*> objects;
    // The remainders by 2 and 3 give six different mixes: O0 Other and Crate, O1 Lamp, O2 Other
    // and Ember, O3 Crate, O4 Other and Lamp, O5 Ember.
    for (int i = 0; i < 6; ++i) {
        SceneObject* o = t.scene.CreateObject("O" + std::to_string(i));
        if (i % 2 == 0) o->AddComponent<Other>();
        if (i % 3 == 0) o->AddComponent<Crate>()->armour = 10 + i;
        if (i % 3 == 1) o->AddComponent<Lamp>();
        if (i % 3 == 2) o->AddComponent<Ember>();
        objects.push_back(o);
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE("object " + std::to_string(i) + ", pass " + std::to_string(pass));
            SceneObject* o = objects[static_cast<std::size_t>(i)];
            Damageable* d = o->GetComponent<Damageable>();
            ASSERT_NE(d, nullptr);
            // O0 gives 10 and O3 gives 13, so an answer taken from the wrong crate would show;
            // Lamps and Embers give 1.
            EXPECT_EQ(d->Armour(), i % 3 == 0 ? 10 + i : 1);
            // Damageable and Component are unrelated bases, so the way across is a dynamic_cast,
            // which looks at the whole object.
            EXPECT_EQ(dynamic_cast<Component*>(d)->GetObject().Name(), o->Name());
            Glowing* g = o->GetComponent<Glowing>();
            EXPECT_EQ(g != nullptr, i % 3 != 0);
            if (g) { EXPECT_FLOAT_EQ(g->Brightness(), i % 3 == 1 ? 2.0f : 0.25f); }
            EXPECT_EQ(o->GetComponent<Lamp>() != nullptr, i % 3 != 0);  // an Ember is a Lamp
            EXPECT_EQ(o->GetComponent<Ember>() != nullptr, i % 3 == 2);
            EXPECT_EQ(o->GetComponent<Other>() != nullptr, i % 2 == 0);
            // No object here has a Marker, and a miss has to stay a miss on the second pass too.
            EXPECT_EQ(o->GetComponent<Marker>(), nullptr);
            std::vector<Damageable*> all;
            o->GetComponents(all);
            EXPECT_EQ(all.size(), 1u);
        }
    }
    // A component that is not attached yet is still answered, by dynamic_cast itself.
    Lamp loose;
    EXPECT_EQ(ComponentCast<Damageable>(&loose), static_cast<Damageable*>(&loose));
    EXPECT_EQ(ComponentCast<Crate>(&loose), nullptr);
    EXPECT_EQ(ComponentCast<Crate>(nullptr), nullptr);
}

// A kind's stamp moves with every change that can alter a lookup of objects carrying that kind,
// and not with the churn of objects that carry none.
TEST_F(Hierarchy, ComponentStampMovesOnlyWithChangesToItsKind) {
    Scene& s = t.scene;
    struct Case {
        const char* name;
        void (*change)(Hierarchy&);
        bool marker, other;
        bool layout = true;  // in every case but activation
    };
    // The cases run in order on one tree and build on each other: New is renamed New2, goes under
    // C and back to the root, and is destroyed last. C gets an Other and a Special before it moves
    // under B, so it carries both kinds when that move is expected to shift both stamps, and the
    // later path is Root/B/C/New2. Inserting or reordering a case can break the ones after it.
    const Case cases[] = {
        {"an object made at the root", [](Hierarchy& h) { h.t.scene.CreateObject("New"); }, false,
         false},
        {"an object made under a parent",
         [](Hierarchy& h) { h.t.scene.CreateObject("Leaf", &h.b1->GetTransform()); }, false,
         false},
        {"an Other added", [](Hierarchy& h) { h.c->AddComponent<Other>(); }, false, true},
        {"a subclass of Marker added", [](Hierarchy& h) { h.c->AddComponent<Special>("cx"); },
         true, false},
        {"an object with a Marker renamed", [](Hierarchy& h) { h.a1->SetName("A2"); }, true,
         false},
        {"an object without components renamed",
         [](Hierarchy& h) { h.t.scene.Find("New")->SetName("New2"); }, false, false},
        {"an object with a Marker reparented",
         [](Hierarchy& h) { h.c->GetTransform().SetParent(&h.b->GetTransform()); }, true, true},
        {"an object without components reparented",
         [](Hierarchy& h) { h.t.scene.Find("New2")->GetTransform().SetParent(&h.c->GetTransform()); },
         false, false},
        {"and moved back to the root",
         [](Hierarchy& h) { h.t.scene.Find("Root/B/C/New2")->GetTransform().SetParent(nullptr); },
         false, false},
        {"a parent of Markers moved among its siblings",
         [](Hierarchy& h) { h.b->GetTransform().SetAsFirstSibling(); }, true, true},
        {"a root without components moved among the roots",
         [](Hierarchy& h) { h.t.scene.Find("New2")->GetTransform().SetAsFirstSibling(); }, false,
         false},
        {"an object shown", [](Hierarchy& h) { h.a->SetActive(true); }, false, false, false},
        {"a lone Other destroyed",
         [](Hierarchy& h) {
             h.t.scene.Destroy(h.other);
             // Ending the frame belongs to the change, so the stamps are compared after both
             // calls.
             h.t.scene.EndFrame();
         },
         false, true},
        {"an object with Markers destroyed",
         [](Hierarchy& h) {
             // B1 carries a Marker and a Special but no Other, so the Other stamp must hold still.
             h.t.scene.Destroy(h.b1);
             h.t.scene.EndFrame();
         },
         true, false},
        {"an object without components destroyed",
         [](Hierarchy& h) {
             // Found by its bare name since an earlier case moved it back among the roots.
             h.t.scene.Destroy(h.t.scene.Find("New2"));
             h.t.scene.EndFrame();
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read afresh for each case, so that a comparison sees this change alone. Only whether a
        // stamp differs matters, not by how much.
        const auto layout = s.LayoutStamp();
        const auto marker = s.ComponentStamp<Marker>(), other = s.ComponentStamp<Other>();
        c.change(*this);
        EXPECT_EQ(s.LayoutStamp() != layout, c.layout);
        EXPECT_EQ(s.ComponentStamp<Marker>() != marker, c.marker);
        EXPECT_EQ(s.ComponentStamp<Other>() != other, c.other);
    }

    // A kind first asked for in a later scene (even at the same address) starts fresh there.
    auto first = std::make_unique<Scene>("One");
    const auto stamp = first->ComponentStamp<Marker>();
    first.reset();
    Scene second("Two");
    // A match would make anyone holding the old stamp take the new scene for unchanged.
    EXPECT_NE(second.ComponentStamp<Marker>(), stamp);
}
