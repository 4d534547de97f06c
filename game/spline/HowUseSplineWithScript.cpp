/*
 * Draws debug lines from this object to the nearest point of an attached spline and along the
 * tangent there, each behind its own flag. The overlay pass also copies the spline's length into a
 * field; without a spline nothing is drawn or updated.
 */
#include "game/spline/HowUseSplineWithScript.h"

#include "engine/core/Gizmos.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "game/spline/Kq_Spline.h"

namespace game {

using engine::Vector3;

void HowUseSplineWithScript::Register(engine::Registry& r) {
    r.Component<HowUseSplineWithScript>("HowUseSplineWithScript")
        .Field("m_AttachSpline", &HowUseSplineWithScript::m_AttachSpline)
        .Field("m_fAttachSplineLength", &HowUseSplineWithScript::m_fAttachSplineLength)
        .Field("m_bShowNearestPosition", &HowUseSplineWithScript::m_bShowNearestPosition)
        .Field("m_bShowNearestTangent", &HowUseSplineWithScript::m_bShowNearestTangent)
        .Field("m_ShowColor", &HowUseSplineWithScript::m_ShowColor);
}

void HowUseSplineWithScript::OnDrawOverlay() {
    Kq_Spline* spline = m_AttachSpline.Get();
    if (!spline) return;
    const Vector3 p = GetTransform().Position();
    // Duration 0: the lines last this frame only.
    if (m_bShowNearestPosition)
        engine::DebugLines::Draw(p, spline->GetNearestSplinePosition(p), m_ShowColor, 0.0f);
    if (m_bShowNearestTangent) {
        const float c = spline->GetNearestSplineCoef(p);
        const Vector3 t = spline->GetTangentAtCoef(c);
        // The coefficient is a fraction of the length: 0.25 on a spline of length 8 asks for the
        // point at 2.
        const Vector3 q = spline->GetPositionAtLengthPoint(c * spline->Length());
        engine::DebugLines::Draw(q + t * 10.0f, q - t * 10.0f, m_ShowColor, 0.0f);
    }
    // Overwritten on each overlay draw, even with both flags off, so a value from scene data does
    // not last.
    m_fAttachSplineLength = spline->Length();
}

}  // namespace game
