/*
 * Checks how a spline node picks a front and a back handle from the objects below it, how it pulls
 * them onto its forward line, and how a handle finds its node. The choice comes first, made by a
 * frame or by the first read of a handle position, and later moves do not change it. UpdateNode
 * and the position getters and setters then work on the chosen pair. Handles therefore have to
 * stand where the choice expects them before the first frame or read. Each test builds its own
 * rig, so no choice carries over between tests.
 */
#include "game/spline/Kq_SplineNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SplineTestRig.h"

using namespace spline_test;
using game::Kq_SplineHandle;
using game::Kq_SplineNode;

TEST(Kq_SplineNode, AlignmentPutsEachHandleOnTheForwardLineAtItsOwnDistance) {
    const Vector3 p{1, 2, 3};
    struct Case {
        const char* what;
        Vector3 front, back;                // where the handles are moved to, from p
        Vector3 alignedFront, alignedBack;  // where alignment puts them, from p
    };
    // A handle's offset is projected onto +x and held at least 0.1 out on its own side. Front (-2,
    // 1, 0) projects to -2 and ends at 0.1; back (0, 0, 3) projects to 0 and ends at -0.1. Front
    // (2, 5, 0) only loses its sideways 5 and stays 2 out.
    const Case cases[] = {
        {"pulled through and sideways", {-2, 1, 0}, {0, 0, 3}, {0.1f, 0, 0}, {-0.1f, 0, 0}},
        {"sideways keeps the projection", {2, 5, 0}, {-3, -1, 2}, {2, 0, 0}, {-3, 0, 0}},
        {"closer than 0.1", {0.05f, 0, 0}, {-0.02f, 0, 0}, {0.1f, 0, 0}, {-0.1f, 0, 0}},
        {"independent distances", {4, 0, 0}, {-0.5f, 0, 0}, {4, 0, 0}, {-0.5f, 0, 0}},
    };
    for (const Case& k : cases) {
        SplineRig rig;
        // Facing +x; back handle first, 1 behind, so the choice is the usual one.
        Kq_SplineNode* node = rig.AddNode(p, AxisX().rotation, {-1, 0, 0}, {1, 0, 0});
        // The choice has to be settled before the handles move. In the first case the back handle
        // ends level with the node, and as the first child it would then be taken as the front.
        rig.Frame();
        engine::Transform* back = SplineRig::Child(node, 0);
        engine::Transform* front = SplineRig::Child(node, 1);
        front->SetPosition(p + k.front);
        back->SetPosition(p + k.back);
        node->UpdateNode();
        ExpectVec(front->Position(), p + k.alignedFront, 1e-5f, k.what);
        ExpectVec(back->Position(), p + k.alignedBack, 1e-5f, k.what);
        ExpectVec(node->HandleFrontPosition(), p + k.alignedFront, 1e-5f, k.what);
    }
}

// Handles are taken depth first in sibling order, active objects only; the first two count.
TEST(Kq_SplineNode, HandleChoice) {
    struct HandleSetup {
        int parent;   // -1: the node object; otherwise the index of an earlier entry (its object)
        float along;  // distance along the node's forward (+z); NaN allowed
        bool active;
        bool hasHandle;
    };
    struct Case {
        const char* what;
        std::vector<HandleSetup> objects;
        int front, back;  // indices into objects; -1: none
    };
    const float nan = NAN;
    // Only the sign of the first handle's distance decides: behind makes it the back, zero or
    // ahead the front, and the second handle takes the other role wherever it lies. NaN ends up on
    // the same side as behind.
    const std::vector<Case> cases = {
        {"first behind becomes the back", {{-1, -0.5f, true, true}, {-1, 0.7f, true, true}}, 1, 0},
        {"first ahead becomes the front", {{-1, 0.5f, true, true}, {-1, -0.7f, true, true}}, 0, 1},
        {"first level with the node is the front",
         {{-1, 0.0f, true, true}, {-1, 2.0f, true, true}},
         0,
         1},
        {"both ahead: the first is the front",
         {{-1, 2.0f, true, true}, {-1, 1.0f, true, true}},
         0,
         1},
        {"not-a-number distance: the second is the front",
         {{-1, nan, true, true}, {-1, 1.0f, true, true}},
         1,
         0},
        {"inactive handle skipped",
         {{-1, 3.0f, false, true}, {-1, -1.0f, true, true}, {-1, 1.0f, true, true}},
         2,
         1},
        {"third ignored",
         {{-1, 1.0f, true, true}, {-1, -1.0f, true, true}, {-1, 5.0f, true, true}},
         0,
         1},
        // A grandchild under the first child comes before the second child.
        {"depth first",
         {{-1, 0.3f, true, false}, {0, 2.0f, true, true}, {-1, 1.0f, true, true}},
         1,
         2},
        {"one handle: none chosen", {{-1, 1.0f, true, true}}, -1, -1},
        {"no handle", {}, -1, -1},
    };
    for (const Case& k : cases) {
        // A fresh rig per case, because a choice once made would stick to the node.
        SplineRig rig;
        Kq_SplineNode* node = rig.MakeNode({0, 0, 0});
        std::vector<SceneObject*> objects;
        for (const HandleSetup& h : k.objects) {
            SceneObject* parent = h.parent < 0 ? &node->GetObject() : objects[h.parent];
            SceneObject* o = rig.scene.CreateObject("H", &parent->GetTransform());
            // World positions keep the distance along +z equal to h.along even for a nested
            // object. The x values 0.25, 0.5, 0.75 identify the object, and none equals the node's
            // own 0, which stands for no handle chosen.
            o->GetTransform().SetPosition(
                {0.25f * static_cast<float>(objects.size() + 1), 0, h.along});
            if (h.hasHandle) o->AddComponent<Kq_SplineHandle>();
            o->SetActive(h.active);
            objects.push_back(o);
        }
        // No frame has run: reading a handle position makes the choice.
        const Vector3 front = node->HandleFrontPosition();
        const Vector3 back = node->HandleBackPosition();
        const Vector3 expectFront =
            k.front < 0 ? node->NodePosition() : objects[k.front]->GetTransform().Position();
        const Vector3 expectBack =
            k.back < 0 ? node->NodePosition() : objects[k.back]->GetTransform().Position();
        // Positions are distinct per object; a NaN one only matches NaN.
        auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        EXPECT_TRUE(same(front.x, expectFront.x))
            << k.what << ": " << front.x << " vs " << expectFront.x;
        EXPECT_TRUE(same(back.x, expectBack.x))
            << k.what << ": " << back.x << " vs " << expectBack.x;
    }
}

// The back handle is written off the forward line on purpose: it stays at y = 3, since neither
// writing nor reading a position aligns it.
TEST(Kq_SplineNode, HandlePositionsCanBeWritten) {
    SplineRig rig;
    Kq_SplineNode* node = rig.AddNode({0, 0, 0}, Quaternion::Identity(), {0, 0, -1}, {0, 0, 1});
    node->SetHandleFrontPosition({0, 0, 4});
    node->SetHandleBackPosition({0, 3, -2});
    EXPECT_EQ(SplineRig::Child(node, 1)->Position(), Vector3(0, 0, 4));
    EXPECT_EQ(SplineRig::Child(node, 0)->Position(), Vector3(0, 3, -2));
    EXPECT_EQ(node->HandleBackPosition(), Vector3(0, 3, -2));
}

TEST(Kq_SplineNode, LosingOneHandleKeepsTheOther) {
    SplineRig rig;
    Kq_SplineNode* node = rig.AddNode({0, 0, 0}, Quaternion::Identity(), {0, 0, -1}, {0, 0, 1});
    rig.Frame();
    rig.scene.Destroy(&SplineRig::Child(node, 1)->GetObject());  // the front handle
    rig.scene.EndFrame();
    // One handle left: the choice is not redone and the back handle stays the back handle.
    EXPECT_EQ(node->HandleFrontPosition(), node->NodePosition());
    // Choosing again would find a single handle and pick none, and this would then answer the node
    // position.
    EXPECT_EQ(node->HandleBackPosition(), Vector3(0, 0, -1));
    // Alignment still serves the remaining handle: (0, 1, -2) loses its y and keeps its distance
    // of 2.
    SplineRig::Child(node, 0)->SetPosition({0, 1, -2});
    node->UpdateNode();
    EXPECT_EQ(node->HandleBackPosition(), Vector3(0, 0, -2));
}

TEST(Kq_SplineHandle, AttachesToTheNodeOnItsParent) {
    SplineRig rig;
    Kq_SplineNode* node = rig.AddNode({0, 0, 0}, Quaternion::Identity(), {0, 0, -1}, {0, 0, 1});
    auto* rootHandle = rig.scene.CreateObject("Loose")->AddComponent<Kq_SplineHandle>();
    SceneObject* plain = rig.scene.CreateObject("Plain");
    auto* orphan = SplineRig::AddHandle(*plain, "Orphan", {0, 0, 0});
    auto* handle = SplineRig::Child(node, 0)->GetObject().GetComponent<Kq_SplineHandle>();
    // Being a child of the node is not enough yet; the link is there only once a frame has run.
    EXPECT_EQ(handle->AttachNode(), nullptr);
    rig.Frame();
    EXPECT_EQ(handle->AttachNode(), node);
    // Both stay unattached after the same frame: one has no parent at all, the other a parent
    // without a node.
    EXPECT_EQ(rootHandle->AttachNode(), nullptr);
    EXPECT_EQ(orphan->AttachNode(), nullptr);
}
