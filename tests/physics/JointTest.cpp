/*
 * Hangs boxes from an anchor by joints, steps the world and reads back where they ended up. Chain
 * builds the line of bodies, element 0 being the anchor and element i jointed to i - 1. JointGap
 * and DroopDegrees measure it from the objects' transforms, so a joint that reports itself active
 * but doesn't hold still fails. The tests cover swinging back, stopping at limits, waiting while
 * kinematic, breaking, and being carried by a moved anchor.
 */
#include <gtest/gtest.h>

#include "PhysicsTestScene.h"

using namespace physics_test;

namespace {

// A kinematic anchor and `links` boxes in a line along `dir` from it, each linked to the one
// before by a joint at their shared end.
template <class J>
std::vector<SceneObject*> Chain(PhysicsScene& s, int links, Vector3 start, Vector3 dir) {
    std::vector<SceneObject*> chain;
    SceneObject* anchor = s.Box("Anchor", start, {0.2f, 0.2f, 0.2f});
    Body(anchor)->SetKinematic(true);
    chain.push_back(anchor);
    // Wants `dir` to be a unit vector along an axis. Down gives (0.2, 0.8, 0.2), and as centres
    // are 1 apart that leaves 0.2 between neighbouring links. Without fabs the same direction
    // would give a length of -0.4.
    Vector3 size = Vector3(0.2f, 0.2f, 0.2f) +
                   Vector3(std::fabs(dir.x), std::fabs(dir.y), std::fabs(dir.z)) * 0.6f;
    for (int i = 1; i <= links; ++i) {
        SceneObject* link =
            s.Box("Link" + std::to_string(i), start + dir * static_cast<float>(i), size);
        Body(link)->SetDrag(0.5f);  // settles instead of swinging for ever
        Body(link)->SetAngularDrag(0.5f);
        auto* j = link->AddComponent<J>();
        j->connectedBody = Body(chain.back());
        j->anchor = dir * -0.5f;
        j->axis = dir;
        // A hinge along the chain could only twist its link; across it, the link can swing and
        // droop.
        if constexpr (std::is_same_v<J, HingeJoint>) j->axis = Vector3::Forward();
        chain.push_back(link);
    }
    return chain;
}

// How far apart the two ends of joint i have drifted.
float JointGap(const std::vector<SceneObject*>& chain, std::size_t i, Vector3 dir) {
    // Both points are the spot halfway between the two centres at the start, one seen from each
    // body, so the gap begins at 0. `i` must be at least 1 and `dir` the one given to Chain.
    Vector3 mine = chain[i]->GetTransform().TransformPoint(dir * -0.5f);
    Vector3 theirs = chain[i - 1]->GetTransform().TransformPoint(dir * 0.5f);
    return Vector3::Distance(mine, theirs);
}

// Angle below the horizontal of a single link hung sideways from its anchor.
float DroopDegrees(const std::vector<SceneObject*>& chain) {
    // Holds only for a chain built towards Left, whose pivot is 0.5 to that side of the anchor. A
    // level link gives 0 degrees, d.y = -0.5 gives 30, and straight down gives 90.
    Vector3 pivot = chain[0]->GetTransform().TransformPoint({-0.5f, 0, 0});
    Vector3 d = (Pos(chain[1]) - pivot).Normalized();
    return std::asin(-d.y) * Mathf::Rad2Deg;
}

}  // namespace

TEST(Joints, ChainsHangTogetherAndSwingBack) {
    const Vector3 down = Vector3::Down();
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "cone-twist" : "hinge");
        PhysicsScene s;
        auto chain = kind == 0 ? Chain<CharacterJoint>(s, 4, {0, 10, 0}, down)
                               : Chain<HingeJoint>(s, 4, {0, 10, 0}, down);
        s.Step();
        Body(chain.back())->AddForce({2, 0, 0}, ForceMode::Impulse);
        s.Step(20);
        EXPECT_GT(Pos(chain.back()).x, 0.2f);  // it swung
        s.Step(600);
        EXPECT_FLOAT_EQ(Pos(chain[0]).y, 10.0f);
        for (std::size_t i = 1; i < chain.size(); ++i) {
            EXPECT_TRUE(chain[i]->GetComponent<Joint>()->IsActive());
            EXPECT_LT(JointGap(chain, i, down), 0.02f);
            // Back near the vertical: sleep ends the last slow swing a little early.
            EXPECT_NEAR(Pos(chain[i]).x, 0.0f, 0.3f);
            EXPECT_NEAR(Pos(chain[i]).y, 10.0f - static_cast<float>(i), 0.1f);
        }
    }
}

TEST(Joints, LimitsStopALinkDrooping) {
    // A link held out sideways droops under gravity until its limit, 30 degrees.
    {
        SCOPED_TRACE("hinge");
        PhysicsScene s;
        auto chain = Chain<HingeJoint>(s, 1, {0, 10, 0}, Vector3::Left());
        auto* hinge = chain[1]->GetComponent<HingeJoint>();
        hinge->useLimits = true;
        // Limited both ways, so the check doesn't depend on which sense of turning counts as
        // positive.
        hinge->minAngle = -30.0f;
        hinge->maxAngle = 30.0f;
        s.Step(300);
        EXPECT_NEAR(DroopDegrees(chain), 30.0f, 3.0f);
    }
    {
        SCOPED_TRACE("cone-twist");
        PhysicsScene s;
        auto chain = Chain<CharacterJoint>(s, 1, {0, 10, 0}, Vector3::Left());
        auto* joint = chain[1]->GetComponent<CharacterJoint>();
        joint->swing1Limit = 30.0f;
        joint->swing2Limit = 30.0f;
        s.Step(300);
        EXPECT_NEAR(DroopDegrees(chain), 30.0f, 3.0f);
    }
    {
        SCOPED_TRACE("free hinge");
        PhysicsScene s;
        auto chain = Chain<HingeJoint>(s, 1, {0, 10, 0}, Vector3::Left());
        s.Step(300);
        EXPECT_GT(DroopDegrees(chain), 60.0f);  // no limit: it swings far past 30
    }
}

TEST(Joints, LimpBodyStaysStillWhileKinematicAndFallsJointedOnRelease) {
    PhysicsScene s;
    s.Floor();
    const Vector3 dir = Vector3::Left();
    auto chain = Chain<CharacterJoint>(s, 3, {0, 3, 0}, dir);
    for (SceneObject* o : chain) {
        Body(o)->SetKinematic(true);
        o->GetComponent<BoxCollider>()->SetEnabled(false);
    }
    s.Step(50);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        EXPECT_FALSE(chain[i]->GetComponent<Joint>()->IsActive());  // nothing to solve
        EXPECT_FLOAT_EQ(Pos(chain[i]).y, 3.0f);
    }
    for (SceneObject* o : chain) {
        // The anchor is released too, so nothing holds the chain up and all four boxes can reach
        // the floor.
        Body(o)->SetKinematic(false);
        o->GetComponent<BoxCollider>()->SetEnabled(true);
    }
    s.Step(300);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        // Half the 0.2 thickness; a link standing on end would have its centre at 0.4.
        EXPECT_NEAR(Pos(chain[i]).y, 0.1f, 0.06f);  // lying on the floor
        if (i > 0) {
            EXPECT_TRUE(chain[i]->GetComponent<Joint>()->IsActive());
            EXPECT_LT(JointGap(chain, i, dir), 0.03f);
        }
    }
}

TEST(Joints, BreakWhenTheConnectedBodyGoes) {
    PhysicsScene s;
    auto chain = Chain<CharacterJoint>(s, 2, {0, 10, 0}, Vector3::Down());
    s.Step(5);
    s.scene.Destroy(chain[1]);
    s.Step(50);
    auto* joint = chain[2]->GetComponent<Joint>();
    EXPECT_TRUE(joint->IsBroken());
    EXPECT_FALSE(joint->IsActive());
    // The link starts at 8, so a joint still holding it could not let it below 5.
    EXPECT_LT(Pos(chain[2]).y, 5.0f);  // free fall
}

TEST(Joints, AColliderlessKinematicAnchorStillHoldsAndCarriesItsLink) {
    PhysicsScene s;
    SceneObject* anchor = s.scene.CreateObject("Hand");  // a bone of a living fighter: no collider
    anchor->GetTransform().SetPosition({0, 10, 0});
    anchor->AddComponent<RigidBody>()->SetKinematic(true);
    SceneObject* link = s.Box("Link", {0, 9, 0}, {0.2f, 0.8f, 0.2f});
    Body(link)->SetDrag(2.0f);
    Body(link)->SetAngularDrag(2.0f);
    auto* joint = link->AddComponent<CharacterJoint>();
    joint->connectedBody = Body(anchor);
    joint->anchor = {0, 0.5f, 0};
    s.Step(20);
    // One dynamic end is enough to keep the joint in use, unlike the limp chain, where both ends
    // were kinematic.
    EXPECT_TRUE(joint->IsActive());
    EXPECT_NEAR(Pos(link).y, 9.0f, 0.02f);
    // Moved through its transform in one jump; the link is left 3 behind and has to be pulled
    // along until it hangs at x 3, y 9.
    anchor->GetTransform().SetPosition({3, 10, 0});
    s.Step(300);
    EXPECT_NEAR(Pos(link).x, 3.0f, 0.2f);
    EXPECT_NEAR(Pos(link).y, 9.0f, 0.1f);
    EXPECT_EQ(Body(anchor)->Position(), Vector3(3, 10, 0));
}
