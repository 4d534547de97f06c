#pragma once

#include "engine/core/Math.h"

namespace game {

// One piece of a spline path: four points in world coordinates, copied when the spline rebuilds.
// A segment never follows the node and handle objects it was built from.
class Kq_Curve {
public:
    // Approximate length in world units; -1 until a length has been computed.
    float m_fLength = -1.0f;

protected:
    engine::Vector3 m_vPoint1;   // segment coefficient 0
    engine::Vector3 m_vPoint2;   // segment coefficient 1
    engine::Vector3 m_vHandle1;  // direction and pull out of m_vPoint1
    engine::Vector3 m_vHandle2;  // direction and pull into m_vPoint2

public:
    // Handles stay zero vectors.
    Kq_Curve(engine::Vector3 _vPoint1, engine::Vector3 _vPoint2);
    virtual ~Kq_Curve() = default;
    Kq_Curve(const Kq_Curve&) = default;
    Kq_Curve& operator=(const Kq_Curve&) = default;

    // The base curve has no shape: the zero vector everywhere.
    virtual engine::Vector3 GetWorldPostionAtCoef(float _coef) const;
    // The base curve cannot measure itself and keeps its length as it is.
    virtual void UpdateLength();
    // Into the debug overlay, in the overlay's current colour.
    virtual void Draw() const = 0;

    // Maps a distance from the start to a coefficient in proportion to the stored length (not by
    // arc length), clamped to 0..1. A segment of length 0 answers its start.
    engine::Vector3 GetWorldPostionAtLength(float _length) const;

    // The stored length, computed first if it still holds the -1 mark. Inline: position queries
    // read it once per segment walked.
    float Length() {
        if (m_fLength == -1.0f) UpdateLength();
        return m_fLength;
    }

    // Plain access: moving a point does not recompute the length; call UpdateLength for that.
    engine::Vector3 Point1() const { return m_vPoint1; }
    engine::Vector3 Point2() const { return m_vPoint2; }
    engine::Vector3 Handle1() const { return m_vHandle1; }
    engine::Vector3 Handle2() const { return m_vHandle2; }
    void SetPoint1(engine::Vector3 v) { m_vPoint1 = v; }
    void SetPoint2(engine::Vector3 v) { m_vPoint2 = v; }
    void SetHandle1(engine::Vector3 v) { m_vHandle1 = v; }
    void SetHandle2(engine::Vector3 v) { m_vHandle2 = v; }
};

}  // namespace game
