#pragma once

// A small scene with one spline for the spline tests: nodes added in path order, each node object
// with a back and a front handle object as children.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "game/spline/Kq_Spline.h"
#include "game/spline/Kq_SplineHandle.h"
#include "game/spline/Kq_SplineNode.h"

namespace spline_test {

using engine::Quaternion;
using engine::SceneObject;
using engine::Vector3;

// Direction a straight test path runs along, with the node rotation that faces it. Along +z the
// nodes keep the identity rotation and lengths come out exact; points inside a segment that does
// not start at the origin are off by an ulp (the float Bezier weights do not sum to exactly 1).
// Along +x the rotation's round-off moves handles by about 1e-7.
struct Axis {
    const char* name;
    Vector3 dir;
    Vector3 side;  // perpendicular to dir
    Quaternion rotation;
    float tolerance;
    bool exactLengths;
    Vector3 At(float along, float aside = 0.0f) const { return dir * along + side * aside; }
};

inline Axis AxisX() {
    return {"X", {1, 0, 0}, {0, 1, 0}, Quaternion::Euler(0, 90, 0), 1e-5f, false};
}
inline Axis AxisZ() { return {"Z", {0, 0, 1}, {0, 1, 0}, Quaternion::Identity(), 1e-6f, true}; }

inline void ExpectVec(Vector3 actual, Vector3 expected, float tolerance,
                      const std::string& what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

struct SplineRig {
    engine::Scene scene;
    SceneObject* splineObject = nullptr;
    game::Kq_Spline* spline = nullptr;
    std::vector<game::Kq_SplineNode*> nodes;

    explicit SplineRig(const char* name = "Path") {
        engine::Time::Reset();
        engine::Gizmos::Clear();
        engine::DebugLines::Clear();
        splineObject = scene.CreateObject(name);
        spline = splineObject->AddComponent<game::Kq_Spline>();
    }

    static game::Kq_SplineHandle* AddHandle(SceneObject& parent, const std::string& name,
                                            Vector3 world) {
        SceneObject* h = parent.GetScene().CreateObject(name, &parent.GetTransform());
        h->GetTransform().SetPosition(world);
        return h->AddComponent<game::Kq_SplineHandle>();
    }

    // A node object without handles, not yet listed on the spline.
    game::Kq_SplineNode* MakeNode(Vector3 position, Quaternion rotation = Quaternion::Identity()) {
        SceneObject* o = scene.CreateObject("Node" + std::to_string(scene.ObjectCount()));
        o->GetTransform().SetPosition(position);
        o->GetTransform().SetLocalRotation(rotation);
        return o->AddComponent<game::Kq_SplineNode>();
    }

    // A listed node with its back handle (first child) and front handle (second child) at the
    // given world offsets.
    game::Kq_SplineNode* AddNode(Vector3 position, Quaternion rotation, Vector3 backOffset,
                                 Vector3 frontOffset) {
        game::Kq_SplineNode* node = MakeNode(position, rotation);
        AddHandle(node->GetObject(), "Back", position + backOffset);
        AddHandle(node->GetObject(), "Front", position + frontOffset);
        spline->m_nodeOrder.emplace_back(node);
        nodes.push_back(node);
        return node;
    }

    // Nodes at the given distances along the axis, handles `reach` before and after each.
    void Straight(const Axis& axis, std::initializer_list<float> stations, float reach = 1.0f) {
        for (float s : stations)
            AddNode(axis.At(s), axis.rotation, axis.dir * -reach, axis.dir * reach);
    }

    void Frame() {
        scene.RunFrame(1.0f / 60.0f);
        scene.EndFrame();
    }

    // One debug-overlay pass with fresh command lists.
    const std::vector<engine::GizmoCommand>& Overlay() {
        engine::Gizmos::BeginPass();
        engine::DebugLines::Clear();
        scene.DrawOverlay();
        return engine::Gizmos::Commands();
    }

    static engine::Transform* Child(game::Kq_SplineNode* node, int i) {
        return node->GetTransform().GetChild(i);
    }
};

}  // namespace spline_test
