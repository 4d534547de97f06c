#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhysicsTestScene.h"

using namespace physics_test;

namespace {

// Destroys the other object of its first contact, and does more world changes on request.
struct Smasher : Component {
    int contacts = 0;
    bool disableOther = false;
    void OnContact(const Contact& c) override {
        ++contacts;
        Destroy(c.object);
        if (disableOther) c.collider->SetEnabled(false);
    }
};

// Does everything a game handler may do to the world in one go.
struct Meddler : Component {
    int contacts = 0;
    SceneObject* spawned = nullptr;
    void OnContact(const Contact& c) override {
        if (contacts++ > 0) return;
        SceneObject& other = *c.object;
        other.SetLayer(5);
        if (c.body) {
            c.body->SetKinematic(true);
            c.body->SetKinematic(false);
            c.body->AddForce({0, 5, 0}, ForceMode::Impulse);
        }
        spawned = GetScene().CreateObject("Spawned");
        spawned->GetTransform().SetPosition({0, 3, 0});
        spawned->AddComponent<SphereCollider>();
        spawned->AddComponent<RigidBody>()->AddForce({1, 0, 0}, ForceMode::Impulse);
        Physics::IgnoreCollision(c.thisCollider, c.collider);
        Physics::IgnoreLayerCollision(5, 6);
        GetObject().AddComponent<ContactLog>();
    }
};

}  // namespace

TEST(Contacts, EveryStepWhileTouchingWithTheFirstFlagOnce) {
    PhysicsScene s;
    SceneObject* floor = s.Floor();
    auto* floorLog = floor->AddComponent<ContactLog>();
    SceneObject* ball = s.Ball("Ball", {0, 1.5f, 0});
    auto* ballLog = ball->AddComponent<ContactLog>();
    s.Step(300);  // lands, rests, falls asleep: contacts continue throughout

    ASSERT_FALSE(ballLog->events.empty());
    std::uint64_t firstFrame = ballLog->events.front().frame;
    EXPECT_EQ(ballLog->events.size(), 300u - (firstFrame - 1));
    for (std::size_t i = 0; i < ballLog->events.size(); ++i) {
        const ContactEvent& e = ballLog->events[i];
        EXPECT_EQ(e.frame, firstFrame + i);
        EXPECT_EQ(e.first, i == 0);
        EXPECT_EQ(e.object, floor);
        EXPECT_EQ(e.body, nullptr);  // static scenery
        EXPECT_EQ(e.self, ball->GetComponent<SphereCollider>());
        EXPECT_EQ(e.other, floor->GetComponent<BoxCollider>());
        EXPECT_NEAR(e.normal.y, 1.0f, 1e-3f);  // from the floor towards the ball
    }
    EXPECT_TRUE(Body(ball)->IsSleeping());
    ASSERT_EQ(floorLog->events.size(), ballLog->events.size());
    EXPECT_EQ(floorLog->events.front().body, Body(ball));
    EXPECT_TRUE(floorLog->events.front().first);
    EXPECT_NEAR(floorLog->events.front().normal.y, -1.0f, 1e-3f);
}

TEST(Contacts, TouchingAgainIsAFirstContactAgain) {
    PhysicsScene s;
    s.Floor();
    SceneObject* ball = s.Ball("Ball", {0, 0.5f, 0});
    auto* log = ball->AddComponent<ContactLog>();
    s.Step(10);
    Body(ball)->SetPosition({0, 2, 0});
    s.Step(60);
    int firsts = 0;
    for (auto& e : log->events) firsts += e.first ? 1 : 0;
    EXPECT_EQ(firsts, 2);
}

TEST(Contacts, ReachDisabledComponentsAndEveryComponentOfBothObjects) {
    PhysicsScene s;
    SceneObject* floor = s.Floor();
    auto* disabled = floor->AddComponent<ContactLog>();
    disabled->SetEnabled(false);
    auto* second = floor->AddComponent<ContactLog>();
    SceneObject* ball = s.Ball("Ball", {0, 0.49f, 0});
    s.Step(5);
    EXPECT_FALSE(disabled->events.empty());
    EXPECT_EQ(disabled->events.size(), second->events.size());
}

TEST(Contacts, ColliderOnAChildReportsItselfAndReachesTheBodyObject) {
    PhysicsScene s;
    SceneObject* left = s.scene.CreateObject("LeftPad");
    left->GetTransform().SetPosition({-2, -0.5f, 0});
    left->AddComponent<BoxCollider>();
    auto* leftLog = left->AddComponent<ContactLog>();
    SceneObject* right = s.scene.CreateObject("RightPad");
    right->GetTransform().SetPosition({2, -0.5f, 0});
    right->AddComponent<BoxCollider>();
    auto* rightLog = right->AddComponent<ContactLog>();

    // One body, a box collider on its object over the left pad, a sphere on a child over the right.
    SceneObject* body = s.scene.CreateObject("Body");
    body->GetTransform().SetPosition({-2, 1, 0});
    auto* box = body->AddComponent<BoxCollider>();
    auto* rb = body->AddComponent<RigidBody>();
    rb->SetConstraints(FreezeRotation);
    auto* bodyLog = body->AddComponent<ContactLog>();
    SceneObject* child = s.scene.CreateObject("Child", &body->GetTransform());
    child->GetTransform().SetLocalPosition({4, 0, 0});
    auto* sphere = child->AddComponent<SphereCollider>();
    auto* childLog = child->AddComponent<ContactLog>();
    s.Step(60);

    ASSERT_FALSE(leftLog->events.empty());
    ASSERT_FALSE(rightLog->events.empty());
    EXPECT_EQ(leftLog->events.back().other, box);
    EXPECT_EQ(rightLog->events.back().other, sphere);
    EXPECT_EQ(rightLog->events.back().body, rb);
    EXPECT_EQ(rightLog->events.back().object, child);
    // The child's contacts reach its object and the body's object; the box's only the body's.
    EXPECT_EQ(childLog->CountWith(right), rightLog->CountWith(child));
    EXPECT_EQ(childLog->CountWith(left), 0);
    EXPECT_EQ(bodyLog->CountWith(right), rightLog->CountWith(child));
    EXPECT_EQ(bodyLog->CountWith(left), leftLog->CountWith(body));
    for (auto& e : bodyLog->events)
        EXPECT_EQ(e.self, e.object == right ? static_cast<Collider*>(sphere) : box);
}

TEST(Contacts, DestroyingInsideAHandlerKeepsTheDispatchGoing) {
    PhysicsScene s;
    SceneObject* floor = s.Floor();
    auto* smasher = floor->AddComponent<Smasher>();
    smasher->disableOther = true;
    auto* after = floor->AddComponent<ContactLog>();  // after the smasher on the same object
    SceneObject* a = s.Ball("A", {-2, 0.49f, 0});
    SceneObject* b = s.Ball("B", {2, 0.49f, 0});
    auto* aLog = a->AddComponent<ContactLog>();
    auto* bLog = b->AddComponent<ContactLog>();
    Ref<SceneObject> ra(a), rb(b);

    s.scene.RunFrame(0.02f);
    // Both landed in the same step: each side of both pairs was told, destroyed or not.
    EXPECT_EQ(smasher->contacts, 2);
    EXPECT_EQ(after->events.size(), 2u);
    EXPECT_EQ(aLog->events.size(), 1u);
    EXPECT_EQ(bLog->events.size(), 1u);
    EXPECT_TRUE(ra && rb);  // destruction waits for the end of the frame
    s.scene.EndFrame();
    EXPECT_FALSE(ra);
    EXPECT_FALSE(rb);
    s.Step(5);
    EXPECT_EQ(smasher->contacts, 2);
    EXPECT_EQ(s.World().BodiesInWorld(), 0);
    EXPECT_EQ(s.World().TouchingPairs(), 0);
}

TEST(Contacts, HandlersMayChangeTheWorld) {
    PhysicsScene s;
    SceneObject* floor = s.Floor();
    auto* meddler = floor->AddComponent<Meddler>();
    SceneObject* ball = s.Ball("Ball", {0, 0.5f, 0});
    auto* ballLog = ball->AddComponent<ContactLog>();
    s.Step();
    EXPECT_EQ(meddler->contacts, 1);
    EXPECT_EQ(ballLog->events.size(), 1u);  // its own side still delivered after the meddling
    ASSERT_NE(meddler->spawned, nullptr);
    s.Step(60);
    // The ignore pair holds: the ball fell through; the spawned ball landed and was pushed.
    EXPECT_LT(Pos(ball).y, -1.0f);
    EXPECT_EQ(ball->Layer(), 5);
    EXPECT_NEAR(Pos(meddler->spawned).y, 0.5f, 0.05f);
    EXPECT_GT(Pos(meddler->spawned).x, 0.1f);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(5, 6));
    auto* lateLog = floor->GetComponent<Meddler>()->GetObject().Components().back().get();
    EXPECT_FALSE(static_cast<ContactLog*>(lateLog)->events.empty());
}

namespace {

// Notes its start, steps and contacts in order.
struct StartWatcher : Component {
    std::vector<std::string> events;
    void OnStart() override { events.push_back("start"); }
    void OnPhysicsStep() override { events.push_back("step"); }
    void OnContact(const Contact&) override { events.push_back("contact"); }
};

// Once armed, makes a StartWatcher in the next step, in the way the case says.
struct WatcherMaker : Component {
    enum class How { OnTheOtherObjectInAContact, NewObjectInAContact, OnTheOtherObjectInAStep };
    How how = How::OnTheOtherObjectInAContact;
    bool armed = false;
    SceneObject* other = nullptr;
    StartWatcher* made = nullptr;
    void Make(SceneObject& touching) {
        armed = false;
        if (how == How::NewObjectInAContact) {
            SceneObject* o = GetScene().CreateObject("Coin");
            o->GetTransform().SetPosition({3, 0.49f, 0});
            o->AddComponent<SphereCollider>()->radius = 0.5f;
            o->AddComponent<RigidBody>();
            made = o->AddComponent<StartWatcher>();
        } else {
            made = touching.AddComponent<StartWatcher>();
        }
    }
    void OnPhysicsStep() override {
        if (armed && how == How::OnTheOtherObjectInAStep) Make(*other);
    }
    void OnContact(const Contact& c) override {
        if (armed && how != How::OnTheOtherObjectInAStep) Make(*c.object);
    }
};

}  // namespace

// Hits make things (coins, a prop's pieces) in the middle of a frame of several steps: what they
// make starts before its first step and contact, and from then on misses none of either.
TEST(Contacts, ComponentsMadeDuringTheStepsStartBeforeTheirFirstContact) {
    using How = WatcherMaker::How;
    struct Case {
        const char* name;
        How how;
    };
    const Case cases[] = {
        {"added to the touching object by a contact", How::OnTheOtherObjectInAContact},
        {"on a new object made by a contact", How::NewObjectInAContact},
        {"added to a touching object by a step", How::OnTheOtherObjectInAStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsScene s;
        SceneObject* floor = s.Floor();
        auto* maker = floor->AddComponent<WatcherMaker>();
        maker->how = c.how;
        maker->other = s.Ball("Ball", {0, 0.49f, 0});
        s.Step(3);  // resting on the floor, touching every step
        maker->armed = true;
        s.scene.RunFrame(0.1f);  // five steps: made in the first
        ASSERT_NE(maker->made, nullptr);
        const std::vector<std::string> expected = {
            "start", "step", "contact", "step", "contact", "step", "contact", "step", "contact"};
        EXPECT_EQ(maker->made->events, expected);
        s.scene.EndFrame();
        s.Step();
        const std::vector<std::string>& events = maker->made->events;
        ASSERT_EQ(events.size(), expected.size() + 2);
        EXPECT_EQ(events[expected.size()], "step");
        EXPECT_EQ(events[expected.size() + 1], "contact");
    }
}

// A disabled component never starts, yet gets its contacts: made during the steps, from the next
// step on.
TEST(Contacts, ADisabledComponentMadeDuringTheStepsGetsContactsFromTheNextStep) {
    struct Disabler : Component {
        bool armed = false;
        StartWatcher* made = nullptr;
        void OnContact(const Contact& c) override {
            if (!armed) return;
            armed = false;
            made = c.object->AddComponent<StartWatcher>();
            made->SetEnabled(false);
        }
    };
    PhysicsScene s;
    SceneObject* floor = s.Floor();
    auto* maker = floor->AddComponent<Disabler>();
    s.Ball("Ball", {0, 0.49f, 0});
    s.Step(3);
    maker->armed = true;
    s.scene.RunFrame(0.1f);
    s.scene.EndFrame();
    ASSERT_NE(maker->made, nullptr);
    EXPECT_EQ(maker->made->events,
              (std::vector<std::string>{"contact", "contact", "contact", "contact"}));
}

TEST(Contacts, KinematicAndStaticDoNotTouch) {
    PhysicsScene s;
    SceneObject* floor = s.Floor();
    auto* log = floor->AddComponent<ContactLog>();
    SceneObject* k = s.Box("K", {0, 0.4f, 0});
    Body(k)->SetKinematic(true);
    s.Step(5);
    EXPECT_TRUE(log->events.empty());
    EXPECT_EQ(s.World().TouchingPairs(), 0);
}

namespace {

// Breaks apart on the first touch: wakes a hidden piece, frees it and flings it up, all inside the
// contact handler, as a destructible prop does.
struct Breakable : Component {
    SceneObject* piece = nullptr;
    bool* broken = nullptr;  // outside the prop: the prop is gone by the time the test looks
    void OnContact(const Contact& c) override {
        if (*broken || !c.first) return;
        *broken = true;
        piece->SetActive(true);
        piece->GetTransform().SetParent(nullptr, true);
        auto* rb = piece->GetComponent<RigidBody>();
        rb->SetKinematic(false);
        rb->AddForce({0, 10, 0}, ForceMode::Impulse);
        Destroy(&GetObject());
    }
};

}  // namespace

TEST(Contacts, AHandlerMayWakeAndFlingBodiesThatWereNeverInTheWorld) {
    PhysicsScene s;
    s.Floor();
    SceneObject* prop = s.scene.CreateObject("Prop");
    prop->GetTransform().SetPosition({0, 0.5f, 0});
    prop->AddComponent<BoxCollider>();
    auto* breakable = prop->AddComponent<Breakable>();
    SceneObject* piece = s.scene.CreateObject("Piece", &prop->GetTransform());
    piece->GetTransform().SetLocalPosition({0, 1.5f, 0});
    piece->SetActive(false);
    piece->AddComponent<BoxCollider>()->size = {0.3f, 0.3f, 0.3f};
    piece->AddComponent<RigidBody>(RigidBodyDef{.isKinematic = true});
    bool broken = false;
    breakable->piece = piece;
    breakable->broken = &broken;
    s.Ball("Thrown", {0, 1.49f, 0});
    s.Step();
    ASSERT_TRUE(broken);
    EXPECT_EQ(piece->GetTransform().Parent(), nullptr);
    EXPECT_NEAR(piece->GetComponent<RigidBody>()->Velocity().y, 10.0f, 1e-4f);  // mass 1
    s.Step(10);
    EXPECT_GT(Pos(piece).y, 3.0f);  // flung up from its place at 2
    EXPECT_NEAR(Pos(piece).x, 0.0f, 1e-3f);
}

TEST(Contacts, TriggersReportButDoNotPush) {
    PhysicsScene s;
    s.Floor();
    SceneObject* zone = s.scene.CreateObject("Zone");
    zone->GetTransform().SetPosition({0, 2, 0});
    auto* box = zone->AddComponent<BoxCollider>();
    box->size = {4, 1, 4};
    box->isTrigger = true;
    auto* log = zone->AddComponent<ContactLog>();
    SceneObject* ball = s.Ball("Ball", {0, 4, 0});
    s.Step(120);
    EXPECT_NEAR(Pos(ball).y, 0.5f, 0.03f);  // fell through the zone onto the floor
    EXPECT_GT(log->CountWith(ball), 0);
    EXPECT_TRUE(log->events.front().first);
}

// Only objects with a contact handler are handed contacts, so which objects have one must follow
// handlers added, destroyed and put next to components that have none.
TEST(Contacts, HandlersComingAndGoingHearExactlyWhileTheyAreThere) {
    struct Quiet : Component {};  // no handler: counts for nothing
    PhysicsScene s;
    SceneObject* floor = s.Floor();
    SceneObject* ball = s.Ball("Ball", {0, 0.49f, 0});
    auto* quiet = ball->AddComponent<Quiet>();
    s.Step(3);
    EXPECT_EQ(s.World().TouchingPairs(), 1);  // touching all along, with no one to tell

    // Added while the pair touches: the pair is not new to it.
    auto* late = ball->AddComponent<ContactLog>();
    auto* other = ball->AddComponent<ContactLog>();
    s.Step(2);
    ASSERT_EQ(late->events.size(), 2u);
    EXPECT_FALSE(late->events.front().first);
    EXPECT_EQ(late->events.front().object, floor);

    // A component without a handler going leaves the handlers as they were; a handler going
    // leaves the other one on its object hearing.
    s.scene.Destroy(quiet);
    s.Step(1);
    EXPECT_EQ(late->events.size(), 3u);
    s.scene.Destroy(late);
    s.Step(2);
    EXPECT_EQ(other->events.size(), 5u);

    // Once the last one went, one added later is heard again.
    s.scene.Destroy(other);
    s.Step(2);
    auto* again = ball->AddComponent<ContactLog>();
    s.Step(2);
    EXPECT_EQ(again->events.size(), 2u);
    // And on the floor's side, the handler added there alone.
    auto* floorLog = floor->AddComponent<ContactLog>();
    s.Step(1);
    ASSERT_EQ(floorLog->events.size(), 1u);
    EXPECT_EQ(floorLog->events.front().object, ball);
    EXPECT_EQ(again->events.size(), 3u);
}
