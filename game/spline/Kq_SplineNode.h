#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class Registry;
}

namespace game {

class Kq_Spline;
class Kq_SplineHandle;

// A node of a spline path, on a node object with two handle objects below it. The path passes
// through the node along the node object's forward axis; the handles' distances set how far the
// curve keeps that direction behind and ahead of the node.
//
// With fewer than two active handles the choice is not made and the references stay as they are
// (empty on a node that never had two). A missing handle's position reads as the node's own
// position, so the curve leaves or enters the node without pull, and writes to it do nothing.
class Kq_SplineNode : public engine::Component {
    // Filled in by the first spline that rebuilds while this is missing.
    engine::Ref<Kq_Spline> m_attachSpline;
    // Ahead of the node along its forward axis.
    engine::Ref<Kq_SplineHandle> m_handleFront;
    // Behind the node.
    engine::Ref<Kq_SplineHandle> m_handleBack;
    // This node's length point, written by the spline.
    float m_fLengthPositionOnSpline = 0.0f;

public:
    static void Register(engine::Registry& r);

    Kq_Spline* AttachSpline() const { return m_attachSpline.Get(); }
    void SetAttachSpline(Kq_Spline* spline) { m_attachSpline.Reset(spline); }
    // As of the attached spline's last build.
    float LengthPositionOnSpline() const;
    // Written over what the attached spline's last build holds for it, once that has landed.
    void SetLengthPositionOnSpline(float length);

    // World positions. The handle accessors choose the handles first when theirs is missing.
    engine::Vector3 NodePosition() const;
    engine::Vector3 HandleFrontPosition();
    void SetHandleFrontPosition(engine::Vector3 position);
    engine::Vector3 HandleBackPosition();
    void SetHandleBackPosition(engine::Vector3 position);

    // Puts both handles on the node's forward line, each at its own projected distance: the front
    // one at least 0.1 ahead, the back one at least 0.1 behind. Moves the handle objects.
    void UpdateNode();

    // False while no spline has claimed the node, otherwise the spline's answer.
    bool CanDrawGizmo() const;
    // A solid sphere at the node in the spline's colour.
    void MyOnDrawGizmos();

    void OnStart() override;
    void OnDrawOverlay() override;

private:
    // Takes the first two active handles below the node (depth first, children in sibling order):
    // the first is the front one when it lies ahead of (or level with) the node, else the back one.
    void InitHandles();
};

}  // namespace game
