/*
 * Draws a spline handle for debugging: a cube at the handle's own transform and a line back to its
 * node. The node is looked up on the parent object, and its spline supplies colour and size, so
 * nothing is drawn while either is missing.
 */
#include "game/spline/Kq_SplineHandle.h"

#include "engine/core/Gizmos.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "game/spline/Kq_Spline.h"
#include "game/spline/Kq_SplineNode.h"

namespace game {

using engine::Gizmos;
using engine::Vector3;

void Kq_SplineHandle::Register(engine::Registry& r) {
    r.Component<Kq_SplineHandle>("Kq_SplineHandle");
}

void Kq_SplineHandle::OnStart() { SetAttachNode(); }

// Without a parent the reference ends up empty, and both draw methods repeat the lookup while it
// is.
void Kq_SplineHandle::SetAttachNode() {
    const engine::Transform* parent = GetTransform().Parent();
    m_attachNode.Reset(parent ? parent->GetObject().GetComponent<Kq_SplineNode>() : nullptr);
}

void Kq_SplineHandle::OnDrawOverlay() {
    if (!m_attachNode) SetAttachNode();
    const Kq_SplineNode* node = m_attachNode.Get();
    if (!node || !node->CanDrawGizmo()) return;
    MyOnDrawGizmos();
}

// Does not ask the node's CanDrawGizmo; OnDrawOverlay does that first.
void Kq_SplineHandle::MyOnDrawGizmos() {
    if (!m_attachNode) SetAttachNode();
    const Kq_SplineNode* node = m_attachNode.Get();
    if (!node) return;
    const Kq_Spline* spline = node->AttachSpline();
    if (!spline) return;

    const engine::Color color = spline->SplineColor();
    Gizmos::SetColor(color);
    const engine::Matrix4x4 saved = Gizmos::GetMatrix();
    const engine::Transform& t = GetTransform();
    Gizmos::SetMatrix(engine::Matrix4x4::TRS(t.Position(), t.Rotation(), t.LocalScale()));
    // With m_gizmoScale 2 and a local scale of 1, the edge is 0.8.
    Gizmos::DrawCube(Vector3::Zero(), Vector3::One() * 0.4f * spline->m_optionDebug.m_gizmoScale);
    // Restored before the line, whose end points are already world positions.
    Gizmos::SetMatrix(saved);
    Gizmos::SetColor(engine::Color(1.0f, 1.0f, 1.0f, color.a));
    Gizmos::DrawLine(node->NodePosition(), t.Position());
}

}  // namespace game
