/*
 * Checks that a Ref follows the life of its object or component: it stays set until a requested
 * destruction takes effect at the end of the frame, then reads as null and as gone. Each test
 * builds a TestScene, takes references, requests a destruction and finishes the frame, with
 * RunFrame and EndFrame called apart where the state in between matters.
 */
#include <gtest/gtest.h>

#include "CoreTestSupport.h"

using namespace engine;
using namespace coretest;

namespace {
struct Base : Component {};
struct Derived : Base {};
}  // namespace

TEST(Ref, EmptyAndSet) {
    TestScene t;
    Ref<SceneObject> empty;
    Ref<SceneObject> null(nullptr);
    EXPECT_FALSE(empty);
    EXPECT_FALSE(null.IsSet());
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_TRUE(empty == null);  // two missing references are equal
    SceneObject* o = t.scene.CreateObject("O");
    Ref<SceneObject> r(o);
    EXPECT_TRUE(r);
    EXPECT_EQ(r.Get(), o);
    EXPECT_EQ(r->Name(), "O");
    EXPECT_TRUE(r == o);
    EXPECT_FALSE(r == empty);
    EXPECT_FALSE(r.IsGone());
    // Letting go by Reset is not the same as losing the target, so IsGone stays false here.
    r.Reset();
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.IsGone());
}

TEST(Ref, UnsetWhenItsObjectIsDestroyedAtTheEndOfTheFrame) {
    TestScene t;
    SceneObject* o = t.scene.CreateObject("O");
    auto* d = o->AddComponent<Derived>();
    Ref<SceneObject> object(o);
    Ref<Transform> transform(&o->GetTransform());
    Ref<Derived> component(d);
    Ref<Base> asBase(component);  // a reference converts to one of a base type
    Ref<Component> copy = asBase;
    EXPECT_EQ(asBase.Get(), d);
    t.scene.Destroy(o);
    t.scene.RunFrame(t.frameTime);
    for (bool set :
         {object.IsSet(), transform.IsSet(), component.IsSet(), asBase.IsSet(), copy.IsSet()})
        EXPECT_TRUE(set);  // still set before the end of the frame
    t.scene.EndFrame();
    for (bool set :
         {object.IsSet(), transform.IsSet(), component.IsSet(), asBase.IsSet(), copy.IsSet()})
        EXPECT_FALSE(set);
    // Gone, which a reference that never pointed anywhere is not.
    EXPECT_TRUE(object.IsGone());
    EXPECT_TRUE(copy.IsGone());
    EXPECT_FALSE(Ref<SceneObject>().IsGone());
    EXPECT_EQ(component.Get(), nullptr);
    // Called by name, the operator hands back the pointer without dereferencing it; the usual
    // arrow form would go through null.
    EXPECT_EQ(transform.operator->(), nullptr);
    // Equality treats a gone reference as missing, like an empty one; IsGone is what tells the two
    // apart.
    EXPECT_TRUE(object == Ref<SceneObject>());
}

TEST(Ref, ComponentDestroyedAloneLeavesItsObjectSet) {
    TestScene t;
    SceneObject* o = t.scene.CreateObject("O");
    auto* d = o->AddComponent<Derived>();
    Ref<Derived> component(d);
    Ref<SceneObject> object(o);
    t.scene.Destroy(d);
    t.Frame();
    EXPECT_FALSE(component);
    EXPECT_TRUE(object);
}

TEST(Ref, ChildrenOfADestroyedParentAreUnset) {
    TestScene t;
    SceneObject* p = t.scene.CreateObject("P");
    SceneObject* c = t.scene.CreateObject("C", &p->GetTransform());
    Ref<SceneObject> child(c);
    Ref<Transform> childTransform(&c->GetTransform());
    // Only the parent is named; the child and its transform must go with it.
    t.scene.Destroy(p);
    t.Frame();
    EXPECT_FALSE(child);
    EXPECT_FALSE(childTransform);
}

TEST(Ref, SetInsideOnDestroyOfItsOwnBatch) {
    TestScene t;
    Recorder* a = t.Add("a");
    Recorder* b = t.Add("b");
    Ref<Recorder> refB(b);
    bool bSetInA = false;
    // The flag starts as false, so the test also fails if this hook never runs.
    a->onDestroy = [&](Recorder&) { bSetInA = refB.IsSet(); };
    t.scene.Destroy(&b->GetObject());
    t.scene.Destroy(&a->GetObject());
    t.Frame();
    EXPECT_TRUE(bSetInA);
    EXPECT_FALSE(refB);
}

TEST(Ref, SceneTeardownUnsetsEverything) {
    // Declared outside the block to outlive the scene: a reference must still answer after its
    // scene is gone.
    Ref<SceneObject> object;
    Ref<Derived> component;
    {
        TestScene t;
        SceneObject* o = t.scene.CreateObject("O");
        object = o;
        component = o->AddComponent<Derived>();
        EXPECT_TRUE(object);
    }
    EXPECT_FALSE(object);
    EXPECT_FALSE(component);
}
