/*
 * Finds a node's two handle objects, keeps them on the node's forward line and answers the
 * position and length queries made of the node. The handles are looked up on demand: the position
 * accessors and UpdateNode call InitHandles when a reference they need is empty, and InitHandles
 * decides front and back together. Lengths belong to the attached spline's build, so reading or
 * writing one lets the spline settle its lengths first.
 */
#include "game/spline/Kq_SplineNode.h"

#include "engine/core/Gizmos.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "game/spline/Kq_Spline.h"
#include "game/spline/Kq_SplineHandle.h"

namespace game {

using engine::Vector3;

namespace {
// The first two handles of the subtree, active objects only, without building a list: this runs
// on every rebuild for a node that has fewer than two handles.
void FindHandles(const engine::SceneObject& object, Kq_SplineHandle* (&found)[2], int& count) {
    // An inactive object hides its whole subtree. The search starts at the node's own object, so
    // an inactive node finds no handles at all.
    if (!object.ActiveInHierarchy()) return;
    for (const auto& component : object.Components()) {
        if (auto* handle = engine::ComponentCast<Kq_SplineHandle>(component.get())) {
            found[count++] = handle;
            // Stopping at two keeps the write above inside the two-element array. The loop over
            // the children tests the count again after each call for the same reason.
            if (count == 2) return;
        }
    }
    for (const engine::Transform* child : object.GetTransform().Children()) {
        FindHandles(child->GetObject(), found, count);
        if (count == 2) return;
    }
}
}  // namespace

void Kq_SplineNode::Register(engine::Registry& r) { r.Component<Kq_SplineNode>("Kq_SplineNode"); }

void Kq_SplineNode::OnStart() { InitHandles(); }

float Kq_SplineNode::LengthPositionOnSpline() const {
    if (Kq_Spline* spline = m_attachSpline.Get()) spline->SettleLengths();
    return m_fLengthPositionOnSpline;
}

void Kq_SplineNode::SetLengthPositionOnSpline(float length) {
    // Settling comes before the write; lengths that landed afterwards would replace the value set
    // here.
    if (Kq_Spline* spline = m_attachSpline.Get()) spline->SettleLengths();
    m_fLengthPositionOnSpline = length;
}

Vector3 Kq_SplineNode::NodePosition() const { return GetTransform().Position(); }

Vector3 Kq_SplineNode::HandleFrontPosition() {
    // While the reference stays empty, each call searches the subtree again, so a handle added or
    // activated later is picked up without a restart.
    if (!m_handleFront) InitHandles();
    const Kq_SplineHandle* handle = m_handleFront.Get();
    return handle ? handle->GetTransform().Position() : NodePosition();
}

void Kq_SplineNode::SetHandleFrontPosition(Vector3 position) {
    if (!m_handleFront) InitHandles();
    if (Kq_SplineHandle* handle = m_handleFront.Get()) handle->GetTransform().SetPosition(position);
}

Vector3 Kq_SplineNode::HandleBackPosition() {
    if (!m_handleBack) InitHandles();
    const Kq_SplineHandle* handle = m_handleBack.Get();
    return handle ? handle->GetTransform().Position() : NodePosition();
}

void Kq_SplineNode::SetHandleBackPosition(Vector3 position) {
    if (!m_handleBack) InitHandles();
    if (Kq_SplineHandle* handle = m_handleBack.Get()) handle->GetTransform().SetPosition(position);
}

void Kq_SplineNode::InitHandles() {
    Kq_SplineHandle* found[2] = {nullptr, nullptr};
    int count = 0;
    FindHandles(GetObject(), found, count);
    if (count < 2) return;
    // Only the first handle's side is tested, and the second takes the other role wherever it
    // lies. With the node at the origin facing +Z and the first handle at z = -2, d is -2, so the
    // second becomes the front one even if it is behind the node too.
    const Vector3 toFirst = found[0]->GetTransform().Position() - NodePosition();
    const float d = Vector3::Dot(toFirst, GetTransform().Forward());
    // A NaN distance fails the test and makes the second handle the front one.
    if (d >= 0.0f) {
        m_handleFront.Reset(found[0]);
        m_handleBack.Reset(found[1]);
    } else {
        m_handleFront.Reset(found[1]);
        m_handleBack.Reset(found[0]);
    }
}

void Kq_SplineNode::UpdateNode() {
    // One missing handle is enough to choose both again, so the remaining one may change roles.
    if (!m_handleFront || !m_handleBack) InitHandles();
    const Vector3 f = GetTransform().Forward();
    const Vector3 p = NodePosition();
    if (Kq_SplineHandle* front = m_handleFront.Get()) {
        // The dot product keeps only the part of the offset that lies along the forward axis. For
        // a node at the origin facing +Z, a handle at (1, 0, 3) gives 3 and moves to (0, 0, 3);
        // one at z = -2 is held at 0.1.
        float a = Vector3::Dot(front->GetTransform().Position() - p, f);
        if (!(a > 0.1f)) a = 0.1f;  // also catches a NaN
        front->GetTransform().SetPosition(p + f * a);
    }
    if (Kq_SplineHandle* back = m_handleBack.Get()) {
        float b = Vector3::Dot(back->GetTransform().Position() - p, f);
        // The mirrored limit: -0.05 becomes -0.1, -3 stays, and the negated test catches a NaN
        // here as well.
        if (!(b < -0.1f)) b = -0.1f;
        back->GetTransform().SetPosition(p + f * b);
    }
}

bool Kq_SplineNode::CanDrawGizmo() const {
    const Kq_Spline* spline = m_attachSpline.Get();
    return spline && spline->CanDrawGizmo();
}

void Kq_SplineNode::OnDrawOverlay() {
    if (!m_attachSpline || !CanDrawGizmo()) return;
    MyOnDrawGizmos();
}

void Kq_SplineNode::MyOnDrawGizmos() {
    const Kq_Spline* spline = m_attachSpline.Get();
    if (!spline) return;
    engine::Gizmos::SetColor(spline->SplineColor());
    engine::Gizmos::DrawSphere(NodePosition(), spline->m_optionDebug.m_gizmoScale);
}

}  // namespace game
