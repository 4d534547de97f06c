/*
 * Records debug shapes and timed lines as plain data for later drawing. Shapes last until the next
 * pass begins, while lines carry their own expiry in game time.
 */
#include "engine/core/Gizmos.h"

#include <algorithm>

#include "engine/core/Time.h"

namespace engine {

// Colour and matrix are copied into the command, so changing them later affects only shapes
// recorded afterwards.
void Gizmos::Push(GizmoKind kind, Vector3 a, Vector3 b, float radius) {
    commands_.push_back({kind, color_, matrix_, a, b, radius});
}
void Gizmos::DrawLine(Vector3 from, Vector3 to) { Push(GizmoKind::Line, from, to, 0); }
void Gizmos::DrawSphere(Vector3 c, float r) { Push(GizmoKind::Sphere, c, {}, r); }
void Gizmos::DrawWireSphere(Vector3 c, float r) { Push(GizmoKind::WireSphere, c, {}, r); }
void Gizmos::DrawCube(Vector3 c, Vector3 s) { Push(GizmoKind::Cube, c, s, 0); }
void Gizmos::DrawWireCube(Vector3 c, Vector3 s) { Push(GizmoKind::WireCube, c, s, 0); }

void Gizmos::BeginPass() {
    commands_.clear();  // keeps capacity: no allocation in a steady frame
    color_ = Color::White();
    matrix_ = Matrix4x4::Identity();
}
void Gizmos::Clear() { BeginPass(); }

void DebugLines::Draw(Vector3 from, Vector3 to, Color color, float duration) {
    // At game time 10, a duration of 0.5 expires at 10.5; zero or less expires at 10, which
    // Expire(10) already drops.
    lines_.push_back({from, to, color, Time::GameTime() + (duration > 0.0f ? duration : 0.0)});
}

void DebugLines::Expire(double gameTime) {
    lines_.erase(std::remove_if(lines_.begin(), lines_.end(),
                                [gameTime](const DebugLine& l) { return l.expires <= gameTime; }),
                 lines_.end());
}

}  // namespace engine
