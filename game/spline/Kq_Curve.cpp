#include "game/spline/Kq_Curve.h"

namespace game {

using engine::Vector3;

Kq_Curve::Kq_Curve(Vector3 _vPoint1, Vector3 _vPoint2) : m_vPoint1(_vPoint1), m_vPoint2(_vPoint2) {}

Vector3 Kq_Curve::GetWorldPostionAtCoef(float) const { return Vector3::Zero(); }

void Kq_Curve::UpdateLength() {}

Vector3 Kq_Curve::GetWorldPostionAtLength(float _length) const {
    // Reads the field as it stands: a caller on the hot path must not trigger a measurement.
    float coef = 0.0f;
    if (m_fLength != 0.0f) coef = engine::Mathf::Clamp01(_length / m_fLength);
    return GetWorldPostionAtCoef(coef);
}

}  // namespace game
