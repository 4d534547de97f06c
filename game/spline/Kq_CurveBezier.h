#pragma once

#include "game/spline/Kq_Curve.h"

namespace game {

// Cubic Bezier segment, the only kind of segment splines create. Holds a computed length (0 or
// more) from the end of its constructor on.
class Kq_CurveBezier final : public Kq_Curve {
public:
    // Argument order is point, handle, point, handle.
    Kq_CurveBezier(engine::Vector3 _vPoint1, engine::Vector3 _vHandle1, engine::Vector3 _vPoint2,
                   engine::Vector3 _vHandle2);

    // Not clamped: coefficients outside 0..1 extrapolate the cubic. 0 gives exactly m_vPoint1 and
    // 1 exactly m_vPoint2.
    engine::Vector3 GetWorldPostionAtCoef(float _coef) const override;
    // Length of the 30-chord polyline through the coefficients 0, 1/30, ... 1: never longer than
    // the arc, short on bent segments.
    void UpdateLength() override;
    // 20 line pieces.
    void Draw() const override;
};

}  // namespace game
