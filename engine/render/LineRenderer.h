#pragma once

// A polyline of constant width facing the camera (the aiming line). Positions are world points,
// or local to the object when useWorldSpace is false.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/RenderWorld.h"

namespace engine {

class Registry;

class LineRenderer : public Component, Listed<LineRenderer> {
public:
    float width = 0.1f;  // world units
    Color color = Color::White();
    bool useWorldSpace = true;

    // Growing keeps the old points and adds points at the origin; shrinking drops the tail.
    // Negative counts are treated as 0. Memory is kept, so a line that changes length every
    // frame does not allocate once it reached its largest size.
    void SetPositionCount(int count);
    int PositionCount() const { return static_cast<int>(positions_.size()); }
    // Out-of-range indices are refused with an error (the line stays as it was).
    void SetPosition(int index, Vector3 position);
    Vector3 GetPosition(int index) const;
    // Replaces all points (count becomes n).
    void SetPositions(const Vector3* points, int n);
    const std::vector<Vector3>& Positions() const { return positions_; }
    // The points in world space (through the transform when useWorldSpace is false).
    Vector3 WorldPosition(int index) const;

    Color GetColor() const { return color; }
    void SetColor(Color c) { color = c; }

    void OnCreate() override { Join(this); }
    void OnDestroy() override { Leave(this); }
    ~LineRenderer() override { Leave(this); }

    static void Register(Registry& r);

private:
    std::vector<Vector3> positions_;
};

}  // namespace engine
