/*
 * Describes the debug option record to the registry field by field and leaves each component class
 * to register itself, so a component's names stay beside its own code.
 */
#include "game/spline/SplineModule.h"

#include "engine/data/Registry.h"
#include "game/spline/HowUseSplineWithScript.h"
#include "game/spline/Kq_Spline.h"
#include "game/spline/Kq_SplineDebugOption.h"
#include "game/spline/Kq_SplineHandle.h"
#include "game/spline/Kq_SplineNode.h"

namespace game {

void RegisterSpline(engine::Registry& r) {
    // The strings are separate from the C++ members, so renaming a member alone does not change
    // the registered name.
    r.Record<Kq_SplineDebugOption>("Kq_SplineDebugOption")
        .Field("m_bDrawDebug", &Kq_SplineDebugOption::m_bDrawDebug)
        .Field("m_gizmoScale", &Kq_SplineDebugOption::m_gizmoScale)
        .Field("m_mainColor", &Kq_SplineDebugOption::m_mainColor);
    Kq_Spline::Register(r);
    Kq_SplineNode::Register(r);
    Kq_SplineHandle::Register(r);
    HowUseSplineWithScript::Register(r);
}

}  // namespace game
