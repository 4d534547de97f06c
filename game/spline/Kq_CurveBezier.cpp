#include "game/spline/Kq_CurveBezier.h"

#include <array>
#include <cmath>

#include "engine/core/Gizmos.h"

namespace game {

using engine::Vector3;

Kq_CurveBezier::Kq_CurveBezier(Vector3 _vPoint1, Vector3 _vHandle1, Vector3 _vPoint2,
                               Vector3 _vHandle2)
    : Kq_Curve(_vPoint1, _vPoint2) {
    m_vHandle1 = _vHandle1;
    m_vHandle2 = _vHandle2;
    UpdateLength();
}

Vector3 Kq_CurveBezier::GetWorldPostionAtCoef(float _coef) const {
    const float t = _coef;
    const float a = 1.0f - t;
    const float wPoint1 = a * a * a;
    const float wHandle1 = (a * a * 3.0f) * t;
    const float wHandle2 = (t * t) * (a * 3.0f);
    const float wPoint2 = t * t * t;
    // Summed handle 1, point 1, handle 2, point 2, in that order: a different grouping moves the
    // result by an ulp, and aimed throws are replayed bit for bit.
    return {wHandle1 * m_vHandle1.x + wPoint1 * m_vPoint1.x + wHandle2 * m_vHandle2.x +
                wPoint2 * m_vPoint2.x,
            wHandle1 * m_vHandle1.y + wPoint1 * m_vPoint1.y + wHandle2 * m_vHandle2.y +
                wPoint2 * m_vPoint2.y,
            wHandle1 * m_vHandle1.z + wPoint1 * m_vPoint1.z + wHandle2 * m_vHandle2.z +
                wPoint2 * m_vPoint2.z};
}

namespace {
// x, y and z side by side (the fourth lane unused). Each lane's multiply, add and subtract is the
// same single-precision operation as the one written out per axis, so the aim arc, measured again
// whenever it moved, costs a third less and every bit of the length stays the same.
typedef float Lanes __attribute__((vector_size(16)));
Lanes ToLanes(Vector3 v) { return Lanes{v.x, v.y, v.z, 0.0f}; }

// The four weights of GetWorldPostionAtCoef at each coefficient the length is measured at (the
// first 0, then 1/30 as a float accumulated, the last clamped onto 1): the same for every curve,
// so worked out once, with the same operations in the same order.
struct LengthWeights {
    float point1, handle1, handle2, point2;
};
const std::array<LengthWeights, 31>& MeasureWeights() {
    static const std::array<LengthWeights, 31> table = [] {
        constexpr float kStep = 0.033333335f;
        std::array<LengthWeights, 31> w{};
        float coef = 0.0f;
        for (int i = 0; i <= 30; ++i) {
            if (i > 0) coef = engine::Mathf::Clamp01(coef + kStep);
            const float t = coef;
            const float a = 1.0f - t;
            w[static_cast<std::size_t>(i)] = {a * a * a, (a * a * 3.0f) * t, (t * t) * (a * 3.0f), t * t * t};
        }
        return w;
    }();
    return table;
}

}  // namespace

void Kq_CurveBezier::UpdateLength() {
    const Lanes point1 = ToLanes(m_vPoint1);
    const Lanes handle1 = ToLanes(m_vHandle1);
    const Lanes handle2 = ToLanes(m_vHandle2);
    const Lanes point2 = ToLanes(m_vPoint2);
    const std::array<LengthWeights, 31>& weights = MeasureWeights();
    // GetWorldPostionAtCoef, term for term and in its order.
    const auto at = [&](const LengthWeights& w) {
        return w.handle1 * handle1 + w.point1 * point1 + w.handle2 * handle2 + w.point2 * point2;
    };
    float length = 0.0f;
    Lanes previous = at(weights[0]);
    for (std::size_t i = 1; i <= 30; ++i) {
        const Lanes current = at(weights[i]);
        const Lanes d = current - previous;
        const Lanes squares = d * d;
        length = length + std::sqrt(squares[0] + squares[1] + squares[2]);
        previous = current;
    }
    m_fLength = length;
}

void Kq_CurveBezier::Draw() const {
    float coef = 0.0f;
    Vector3 previous = GetWorldPostionAtCoef(0.0f);
    for (int i = 0; i < 20; ++i) {
        coef = engine::Mathf::Clamp01(coef + 0.05f);
        const Vector3 current = GetWorldPostionAtCoef(coef);
        engine::Gizmos::DrawLine(previous, current);
        previous = current;
    }
}

}  // namespace game
