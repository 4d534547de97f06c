#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CoreTestSupport.h"

using namespace engine;
using namespace coretest;

namespace {

void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
void ExpectSameRotation(Quaternion a, Quaternion b, float degrees = 0.01f) {
    EXPECT_LT(Quaternion::Angle(a, b), degrees);
}

std::vector<std::string> ChildNames(const Transform& t) {
    std::vector<std::string> out;
    for (Transform* c : t.Children()) out.push_back(c->GetObject().Name());
    return out;
}
std::vector<std::string> RootNames(const Scene& s) {
    std::vector<std::string> out;
    for (SceneObject* r : s.Roots()) out.push_back(r->Name());
    return out;
}

struct Placed : ::testing::Test {
    TestScene t;
    Transform* parent = nullptr;
    Transform* child = nullptr;
    void SetUp() override {
        parent = &t.scene.CreateObject("Parent")->GetTransform();
        parent->SetLocalPosition({10, 0, 0});
        parent->SetLocalRotation(Quaternion::Euler(0, 90, 0));
        parent->SetLocalScale({2, 2, 2});
        child = &t.scene.CreateObject("Child", parent)->GetTransform();
        child->SetLocalPosition({0, 0, 1});
    }
};

}  // namespace

TEST_F(Placed, WorldFromLocal) {
    ExpectNear(child->Position(), {12, 0, 0});
    ExpectSameRotation(child->Rotation(), Quaternion::Euler(0, 90, 0));
    ExpectNear(child->Forward(), {1, 0, 0});
    ExpectNear(child->Right(), {0, 0, -1});
    ExpectNear(child->Up(), {0, 1, 0});
    ExpectNear(child->LossyScale(), {2, 2, 2});
    ExpectNear(child->TransformDirection({0, 0, 1}), {1, 0, 0});
    ExpectNear(child->InverseTransformDirection({1, 0, 0}), {0, 0, 1});
}

TEST_F(Placed, SetWorldValuesUnderAParent) {
    child->SetPosition({10, 4, -6});
    ExpectNear(child->Position(), {10, 4, -6});
    ExpectNear(child->LocalPosition(), {3, 2, 0});
    child->SetRotation(Quaternion::Identity());
    ExpectSameRotation(child->Rotation(), Quaternion::Identity());
    ExpectSameRotation(child->LocalRotation(), Quaternion::Euler(0, -90, 0));
    child->SetPositionAndRotation({0, 0, 0}, Quaternion::Euler(0, 180, 0));
    ExpectNear(child->Position(), {0, 0, 0});
    ExpectNear(child->Forward(), {0, 0, -1});
    child->SetLocalEulerAngles({0, 45, 0});
    ExpectNear(child->LocalEulerAngles(), {0, 45, 0});
    ExpectNear(child->EulerAngles(), {0, 135, 0});
    child->SetEulerAngles({0, 10, 0});
    ExpectNear(child->EulerAngles(), {0, 10, 0});
    child->Translate({0, 1, 0});
    ExpectNear(child->Position(), {0, 1, 0});
}

TEST_F(Placed, SetParentKeepingTheWorldPlacementOrTheLocalValues) {
    Transform* other = &t.scene.CreateObject("Other")->GetTransform();
    other->SetLocalPosition({0, 5, 0});
    other->SetLocalRotation(Quaternion::Euler(0, -90, 0));
    ASSERT_TRUE(child->SetParent(other, true));
    ExpectNear(child->Position(), {12, 0, 0});
    ExpectSameRotation(child->Rotation(), Quaternion::Euler(0, 90, 0));
    ExpectNear(child->LossyScale(), {2, 2, 2});
    ExpectNear(child->LocalScale(), {2, 2, 2});
    EXPECT_EQ(child->Parent(), other);
    EXPECT_EQ(parent->ChildCount(), 0);

    Vector3 local = child->LocalPosition();
    ASSERT_TRUE(child->SetParent(parent, false));
    ExpectNear(child->LocalPosition(), local);
    EXPECT_EQ(parent->GetChild(0), child);
}

TEST_F(Placed, DetachKeepsTheWorldPlacement) {
    ASSERT_TRUE(child->SetParent(nullptr));
    EXPECT_EQ(child->Parent(), nullptr);
    ExpectNear(child->Position(), {12, 0, 0});
    ExpectNear(child->LocalPosition(), {12, 0, 0});
    ExpectNear(child->LocalScale(), {2, 2, 2});
    EXPECT_EQ(RootNames(t.scene), (std::vector<std::string>{"Parent", "Child"}));
}

TEST(Transform, DetachChildrenKeepsTheirOrderAndPlacement) {
    TestScene t;
    Transform* p = &t.scene.CreateObject("P")->GetTransform();
    p->SetLocalPosition({1, 0, 0});
    for (const char* n : {"a", "b", "c"})
        t.scene.CreateObject(n, p)->GetTransform().SetLocalPosition({0, 1, 0});
    p->DetachChildren();
    EXPECT_EQ(p->ChildCount(), 0);
    EXPECT_EQ(RootNames(t.scene), (std::vector<std::string>{"P", "a", "b", "c"}));
    ExpectNear(t.scene.Find("b")->GetTransform().Position(), {1, 1, 0});
}

TEST(Transform, SiblingOrder) {
    TestScene t;
    Transform* p = &t.scene.CreateObject("P")->GetTransform();
    Transform* a = &t.scene.CreateObject("a", p)->GetTransform();
    Transform* b = &t.scene.CreateObject("b", p)->GetTransform();
    Transform* c = &t.scene.CreateObject("c", p)->GetTransform();
    EXPECT_EQ(ChildNames(*p), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(b->SiblingIndex(), 1);
    c->SetAsFirstSibling();
    EXPECT_EQ(ChildNames(*p), (std::vector<std::string>{"c", "a", "b"}));
    c->SetAsLastSibling();
    EXPECT_EQ(ChildNames(*p), (std::vector<std::string>{"a", "b", "c"}));
    a->SetSiblingIndex(1);
    EXPECT_EQ(ChildNames(*p), (std::vector<std::string>{"b", "a", "c"}));
    a->SetSiblingIndex(99);
    EXPECT_EQ(ChildNames(*p), (std::vector<std::string>{"b", "c", "a"}));
    a->SetSiblingIndex(-5);
    EXPECT_EQ(ChildNames(*p), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(p->GetChild(3), nullptr);
    EXPECT_EQ(p->GetChild(-1), nullptr);
    // Roots have an order of their own.
    t.scene.CreateObject("Q");
    EXPECT_EQ(t.scene.Find("Q")->GetTransform().SiblingIndex(), 1);
    t.scene.Find("Q")->GetTransform().SetAsFirstSibling();
    EXPECT_EQ(RootNames(t.scene), (std::vector<std::string>{"Q", "P"}));
    EXPECT_EQ(p->SiblingIndex(), 1);
}

TEST(Transform, RefusesCyclesAndOtherScenes) {
    TestScene t;
    Transform* a = &t.scene.CreateObject("a")->GetTransform();
    Transform* b = &t.scene.CreateObject("b", a)->GetTransform();
    Transform* c = &t.scene.CreateObject("c", b)->GetTransform();
    Scene elsewhere;
    Transform* foreign = &elsewhere.CreateObject("foreign")->GetTransform();
    LogCapture capture;
    EXPECT_FALSE(a->SetParent(a));
    EXPECT_FALSE(a->SetParent(c));
    EXPECT_FALSE(b->SetParent(c, false));
    EXPECT_FALSE(c->SetParent(foreign));
    EXPECT_EQ(capture.Errors().size(), 4u);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(c->Parent(), b);
    EXPECT_EQ(ChildNames(*b), std::vector<std::string>{"c"});
    EXPECT_TRUE(c->IsChildOf(*a));
    EXPECT_FALSE(a->IsChildOf(*c));
    EXPECT_TRUE(c->SetParent(b));  // the current parent again is fine
}

TEST(Transform, ForwardAxisAndLook) {
    TestScene t;
    Transform& tr = t.scene.CreateObject("O")->GetTransform();
    ExpectNear(tr.Forward(), {0, 0, 1});
    ExpectNear(tr.Right(), {1, 0, 0});
    tr.SetForward({1, 0, 0});
    ExpectNear(tr.Forward(), {1, 0, 0});
    ExpectNear(tr.Up(), {0, 1, 0});
    ExpectNear(tr.EulerAngles(), {0, 90, 0});
    tr.SetForward({0, 0, 0});  // no direction: unchanged
    ExpectNear(tr.Forward(), {1, 0, 0});
    tr.SetPosition({1, 1, 1});
    tr.LookAt({1, 1, -4});
    ExpectNear(tr.Forward(), {0, 0, -1});
    ExpectNear(tr.Up(), {0, 1, 0});
    tr.SetRotation(Quaternion::Identity());
    tr.Rotate({0, 90, 0});
    tr.Rotate({90, 0, 0});  // about the local axes: pitch about the turned x axis
    ExpectNear(tr.Forward(), {0, -1, 0});
}

TEST(Transform, NonUniformScaledParent) {
    TestScene t;
    Transform* p = &t.scene.CreateObject("P")->GetTransform();
    p->SetLocalPosition({1, 2, 3});
    p->SetLocalScale({2, 1, 0.5f});
    Transform* c = &t.scene.CreateObject("C", p)->GetTransform();
    c->SetLocalPosition({1, 1, 1});
    ExpectNear(c->Position(), {3, 3, 3.5f});
    ExpectNear(c->LossyScale(), {2, 1, 0.5f});
    c->SetPosition({5, 2, 3});
    ExpectNear(c->LocalPosition(), {2, 0, 0});
    // Matrix, point and inverse agree through a rotated, scaled chain.
    p->SetLocalRotation(Quaternion::Euler(30, 60, 10));
    c->SetLocalRotation(Quaternion::Euler(0, -20, 45));
    c->SetLocalScale({1, 3, 1});
    for (Vector3 v : {Vector3{0, 0, 0}, Vector3{1, -2, 0.5f}, Vector3{-3, 4, 7}}) {
        Vector3 w = c->TransformPoint(v);
        ExpectNear(c->LocalToWorldMatrix().MultiplyPoint3x4(v), w);
        ExpectNear(c->InverseTransformPoint(w), v);
        ExpectNear(c->WorldToLocalMatrix().MultiplyPoint3x4(w), v);
    }
    ExpectNear(c->TransformPoint({}), c->Position());
}

TEST(Transform, VersionBumpsForTheMovedTransformAndItsChildren) {
    TestScene t;
    Transform* p = &t.scene.CreateObject("P")->GetTransform();
    Transform* c = &t.scene.CreateObject("C", p)->GetTransform();
    Transform* other = &t.scene.CreateObject("O")->GetTransform();
    std::uint32_t pv = p->Version(), cv = c->Version(), ov = other->Version();
    p->SetLocalPosition({1, 0, 0});
    EXPECT_NE(p->Version(), pv);
    EXPECT_NE(c->Version(), cv);
    EXPECT_EQ(other->Version(), ov);
}

TEST(Transform, ReparentingChangesActiveInHierarchy) {
    TestScene t;
    SceneObject* off = t.scene.CreateObject("Off");
    off->SetActive(false);
    SceneObject* o = t.scene.CreateObject("O");
    EXPECT_TRUE(o->ActiveInHierarchy());
    o->GetTransform().SetParent(&off->GetTransform());
    EXPECT_FALSE(o->ActiveInHierarchy());
    EXPECT_TRUE(o->ActiveSelf());
    o->GetTransform().SetParent(nullptr);
    EXPECT_TRUE(o->ActiveInHierarchy());
}

// World values read once are kept; every later change to the transform or to any ancestor must
// show in the next read, exactly as a walk up the chain computes it.
TEST(Transform, WorldValuesFollowEveryChangeAfterTheyWereRead) {
    TestScene t;
    Transform& top = t.scene.CreateObject("Top")->GetTransform();
    Transform& mid = t.scene.CreateObject("Mid", &top)->GetTransform();
    Transform& leaf = t.scene.CreateObject("Leaf", &mid)->GetTransform();
    Transform& other = t.scene.CreateObject("Other")->GetTransform();
    top.SetLocalPosition({1, 2, 3});
    mid.SetLocalPosition({0, 1, 0});
    mid.SetLocalRotation(Quaternion::Euler(0, 90, 0));
    leaf.SetLocalPosition({0, 0, 2});
    other.SetLocalPosition({-5, 0, 0});
    other.SetLocalRotation(Quaternion::Euler(0, 180, 0));

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"top moved", [&] { top.SetLocalPosition({4, 0, 0}); }},
        {"top turned", [&] { top.SetLocalRotation(Quaternion::Euler(0, -90, 0)); }},
        {"top scaled", [&] { top.SetLocalScale({2, 2, 2}); }},
        {"mid placed in world", [&] { mid.SetPositionAndRotation({0, 5, 0}, Quaternion::Euler(30, 0, 0)); }},
        {"leaf moved itself", [&] { leaf.SetPosition({7, 7, 7}); }},
        {"mid under another parent, locals kept", [&] { mid.SetParent(&other, false); }},
        {"the new parent moved", [&] { other.SetLocalPosition({0, 0, 9}); }},
        {"mid to the root", [&] { mid.SetParent(nullptr, false); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Read first, so that the values are held when the change comes.
        (void)leaf.Position();
        (void)leaf.Rotation();
        (void)mid.Position();
        s.change();
        const Transform* p = leaf.Parent();
        const Vector3 expected = p->TransformPoint(leaf.LocalPosition());
        Quaternion expectedRotation = leaf.LocalRotation();
        for (const Transform* a = p; a; a = a->Parent()) expectedRotation = a->LocalRotation() * expectedRotation;
        EXPECT_EQ(leaf.Position(), expected);
        EXPECT_EQ(leaf.Rotation(), expectedRotation);
        EXPECT_EQ(leaf.Position(), leaf.Position());  // the kept value is the computed one
    }
}

// A change that meets a subtree already changed and unread since stops there; any read in
// between must make the next change reach the transform read and everything above it. Checked
// over a long mixed sequence of changes and reads on a branching tree: a transform's version
// differs from its last read exactly when it or an ancestor changed in between, and its world
// pose is always what a walk up the chain gives.
TEST(Transform, VersionChangesExactlyWhenTheTransformOrAnAncestorChangedSinceItWasRead) {
    TestScene t;
    std::vector<Transform*> nodes;
    // 0 is the root; parents chosen so that the tree has chains and siblings.
    const int parentOf[] = {-1, 0, 1, 2, 1, 4, 0, 6, 6, 3};
    for (int i = 0; i < 10; ++i) {
        Transform* parent = parentOf[i] < 0 ? nullptr : nodes[static_cast<std::size_t>(parentOf[i])];
        nodes.push_back(&t.scene.CreateObject("N" + std::to_string(i), parent)->GetTransform());
    }
    const std::size_t n = nodes.size();
    std::vector<std::uint32_t> seen(n);
    std::vector<bool> changedSinceRead(n, false);
    for (std::size_t i = 0; i < n; ++i) seen[i] = nodes[i]->Version();
    std::uint32_t lcg = 12345;
    auto next = [&](std::uint32_t m) {
        lcg = lcg * 1664525u + 1013904223u;
        return (lcg >> 8) % m;
    };
    for (int step = 0; step < 4000; ++step) {
        const std::size_t i = next(static_cast<std::uint32_t>(n));
        Transform& x = *nodes[i];
        switch (next(4)) {
            case 0: {  // a change: marks x and everything below it
                x.SetLocalPosition({static_cast<float>(next(7)), 1.0f, static_cast<float>(step % 5)});
                for (std::size_t k = 0; k < n; ++k)
                    if (nodes[k]->IsChildOf(x)) changedSinceRead[k] = true;
                break;
            }
            case 1: {
                x.SetLocalRotation(Quaternion::Euler(0, static_cast<float>(next(360)), 0));
                for (std::size_t k = 0; k < n; ++k)
                    if (nodes[k]->IsChildOf(x)) changedSinceRead[k] = true;
                break;
            }
            case 2: {  // a read of the version
                SCOPED_TRACE("step " + std::to_string(step) + ", version of N" + std::to_string(i));
                const std::uint32_t v = x.Version();
                EXPECT_EQ(v != seen[i], changedSinceRead[i]);
                seen[i] = v;
                changedSinceRead[i] = false;
                break;
            }
            default: {  // a read of the world pose, which the next change must drop
                SCOPED_TRACE("step " + std::to_string(step) + ", pose of N" + std::to_string(i));
                const Transform* p = x.Parent();
                EXPECT_EQ(x.Position(), p ? p->TransformPoint(x.LocalPosition()) : x.LocalPosition());
                Quaternion expected = x.LocalRotation();
                for (const Transform* a = p; a; a = a->Parent()) expected = a->LocalRotation() * expected;
                EXPECT_EQ(x.Rotation(), expected);
                break;
            }
        }
    }
}

namespace {
// The plain walks, with every scale applied: what the transform's reads must give to the bit,
// whatever it skips or keeps.
Vector3 PlainPosition(const Transform& t) {
    Vector3 p = t.LocalPosition();
    for (const Transform* a = t.Parent(); a; a = a->Parent())
        p = a->LocalPosition() + a->LocalRotation() * Vector3::Scale(a->LocalScale(), p);
    return p;
}
Quaternion PlainRotation(const Transform& t) {
    Quaternion q = t.LocalRotation();
    for (const Transform* a = t.Parent(); a; a = a->Parent()) q = a->LocalRotation() * q;
    return q;
}
Vector3 PlainScale(const Transform& t) {
    Vector3 s = t.LocalScale();
    for (const Transform* a = t.Parent(); a; a = a->Parent()) s = Vector3::Scale(a->LocalScale(), s);
    return s;
}
Vector3 PlainInverse(const Transform& t, Vector3 world) {
    const Vector3 p = t.Parent() ? PlainInverse(*t.Parent(), world) : world;
    const Vector3 q = Quaternion::Inverse(t.LocalRotation()) * (p - t.LocalPosition());
    const Vector3 s = t.LocalScale();
    return {s.x != 0 ? q.x / s.x : 0.0f, s.y != 0 ? q.y / s.y : 0.0f, s.z != 0 ? q.z / s.z : 0.0f};
}
}  // namespace

// Reads that skip unit scales, walk once for both values, or climb without recursion must not
// move a single bit: the physics and the match are built on these values.
TEST(Transform, WorldReadsAreToTheBitThoseOfThePlainWalk) {
    TestScene t;
    // A chain of 40, deeper than any kept list of ancestors, with every kind of scale on it.
    std::vector<Transform*> chain;
    for (int i = 0; i < 40; ++i) {
        Transform* parent = chain.empty() ? nullptr : chain.back();
        Transform& x = t.scene.CreateObject("C" + std::to_string(i), parent)->GetTransform();
        x.SetLocalPosition({0.3f * static_cast<float>(i % 7), 1.1f, -0.7f});
        x.SetLocalRotation(Quaternion::Euler(static_cast<float>(13 * i % 90), static_cast<float>(29 * i), 5.0f));
        switch (i % 5) {
            case 1: x.SetLocalScale({1.25f, 1, 1}); break;
            case 2: x.SetLocalScale({1, 1, 1.0000001f}); break;
            case 3:  // scaled and back: a unit scale again
                x.SetLocalScale({3, 3, 3});
                x.SetLocalScale({1, 1, 1});
                break;
            case 4: x.SetLocalScale({0, 2, -1}); break;
            default: break;
        }
        chain.push_back(&x);
    }
    auto same = [](auto a, auto b) { return SameBits(a, b); };
    const Vector3 world{3.5f, -2.25f, 8.0f};
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{31},
                          std::size_t{32}, std::size_t{33}, std::size_t{39}}) {
        SCOPED_TRACE("depth " + std::to_string(i));
        Transform& x = *chain[i];
        // Nothing kept, then each of the two kept alone, then both.
        for (int kept = 0; kept < 4; ++kept) {
            x.SetLocalPosition(x.LocalPosition());  // drops what was kept
            if (kept & 1) (void)x.Position();
            if (kept & 2) (void)x.Rotation();
            Vector3 p;
            Quaternion q;
            x.GetPositionAndRotation(p, q);
            EXPECT_TRUE(same(p, PlainPosition(x))) << "kept " << kept;
            EXPECT_TRUE(same(q, PlainRotation(x))) << "kept " << kept;
            EXPECT_TRUE(same(x.Position(), p));
            EXPECT_TRUE(same(x.Rotation(), q));
        }
        EXPECT_TRUE(same(x.LossyScale(), PlainScale(x)));
        EXPECT_TRUE(same(x.InverseTransformPoint(world), PlainInverse(x, world)));
        EXPECT_TRUE(same(x.TransformPoint(world), [&] {
            Vector3 p = world;
            for (const Transform* a = &x; a; a = a->Parent())
                p = a->LocalPosition() + a->LocalRotation() * Vector3::Scale(a->LocalScale(), p);
            return p;
        }()));
        // Placing it in the world goes through its parent's inverse walk.
        if (Transform* parent = x.Parent()) {
            x.SetPosition(world);
            EXPECT_TRUE(same(x.LocalPosition(), PlainInverse(*parent, world)));
        }
    }
    // A reparenting that keeps the world placement may make a unit local scale or lose one.
    Transform& loose = t.scene.CreateObject("Loose")->GetTransform();
    loose.SetLocalScale({1.25f, 1, 1});
    loose.SetParent(chain[1], true);  // under a parent scaled by the same
    EXPECT_TRUE(same(loose.LossyScale(), PlainScale(loose)));
    EXPECT_TRUE(same(loose.Position(), PlainPosition(loose)));
    Transform& kid = t.scene.CreateObject("Kid", &loose)->GetTransform();
    kid.SetLocalPosition({1, 2, 3});
    EXPECT_TRUE(same(kid.Position(), PlainPosition(kid)));
    loose.SetParent(nullptr, true);
    EXPECT_TRUE(same(kid.Position(), PlainPosition(kid)));
    EXPECT_TRUE(same(kid.LossyScale(), PlainScale(kid)));
}

// The same, over many random chains: every sign, zeros of both signs, tiny and large values, so
// that no lane of the walks takes an operation in another order than the plain operators do.
TEST(Transform, RandomChainsReadToTheBitWhatThePlainWalkGives) {
    TestScene t;
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto value = [&](float scale) {
        switch (rng() % 8) {
            case 0:
                return 0.0f;
            case 1:
                return -0.0f;
            case 2:
                return unit(rng) * 1e-6f;
            case 3:
                return unit(rng) * 1e5f;
            default:
                return unit(rng) * scale;
        }
    };
    auto same = [](auto a, auto b) { return SameBits(a, b); };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Transform*> chain;
        const int depth = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < depth; ++i) {
            Transform* parent = chain.empty() ? nullptr : chain.back();
            Transform& x = t.scene.CreateObject("R", parent)->GetTransform();
            x.SetLocalPosition({value(10), value(10), value(10)});
            x.SetLocalRotation({value(1), value(1), value(1), value(1)});
            if (rng() % 3 == 0) x.SetLocalScale({value(3), value(3), value(3)});
            chain.push_back(&x);
        }
        const Vector3 world{value(20), value(20), value(20)};
        Transform& leaf = *chain.back();
        Vector3 p;
        Quaternion q;
        leaf.GetPositionAndRotation(p, q);
        EXPECT_TRUE(same(p, PlainPosition(leaf)));
        EXPECT_TRUE(same(q, PlainRotation(leaf)));
        leaf.SetLocalPosition(leaf.LocalPosition());  // drops what was kept: walk each alone
        EXPECT_TRUE(same(leaf.Position(), PlainPosition(leaf)));
        EXPECT_TRUE(same(leaf.Rotation(), PlainRotation(leaf)));
        EXPECT_TRUE(same(leaf.InverseTransformPoint(world), PlainInverse(leaf, world)));
        Vector3 out = world;
        for (const Transform* a = &leaf; a; a = a->Parent())
            out = a->LocalPosition() + a->LocalRotation() * Vector3::Scale(a->LocalScale(), out);
        EXPECT_TRUE(same(leaf.TransformPoint(world), out));
    }
}

// The pre-normalised setter stores its rotation to the bit and moves what hangs below it as the
// normalising one does.
TEST(Transform, ANormalizedRotationIsTakenAsItStandsAndReachesTheChildren) {
    TestScene t;
    Transform* p = &t.scene.CreateObject("P")->GetTransform();
    Transform* c = &t.scene.CreateObject("C", p)->GetTransform();
    c->SetLocalPosition({0, 0, 1});
    const Vector3 before = c->Position();
    const std::uint32_t pv = p->Version(), cv = c->Version();
    // A quarter turn about y a hair off unit length: SetLocalRotation would change its bits.
    const Quaternion q{0.0f, 0.70710f, 0.0f, 0.70712f};
    ASSERT_FALSE(SameBits(q, q.Normalized()));
    p->SetNormalizedLocalRotation(q);
    EXPECT_TRUE(SameBits(p->LocalRotation(), q));
    EXPECT_NE(p->Version(), pv);
    EXPECT_NE(c->Version(), cv);
    ExpectNear(c->Position(), {1, 0, 0});
    EXPECT_NE(c->Position(), before);
}
