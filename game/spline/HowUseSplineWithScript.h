#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class Registry;
}

namespace game {

class Kq_Spline;

// Demonstration of the nearest-point and tangent queries: on every overlay pass, debug lines from
// this object to the nearest point of a spline and along the tangent there. It draws whatever the
// spline's own debug options say.
class HowUseSplineWithScript : public engine::Component {
public:
    engine::Ref<Kq_Spline> m_AttachSpline;
    // Read-out of the spline's Length, written on every overlay pass.
    float m_fAttachSplineLength = -1.0f;
    bool m_bShowNearestPosition = true;
    // A line 20 units long centred on the nearest point.
    bool m_bShowNearestTangent = true;
    engine::Color m_ShowColor = engine::Color::Red();

    static void Register(engine::Registry& r);

    void OnDrawOverlay() override;
};

}  // namespace game
