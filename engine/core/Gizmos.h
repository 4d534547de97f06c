#pragma once

// Debug-overlay drawing. Calls made during the overlay pass (OnDrawOverlay) are recorded as plain
// commands for this frame; lines with a duration stay for that many game seconds. The renderer
// draws the commands; tests read them.

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

enum class GizmoKind : std::uint8_t { Line, Sphere, WireSphere, Cube, WireCube };

struct GizmoCommand {
    GizmoKind kind;
    Color color;
    Matrix4x4 matrix;  // the current matrix when recorded (identity by default)
    Vector3 a;         // line start, or centre
    Vector3 b;         // line end, or cube size
    float radius = 0;  // spheres
};

class Gizmos {
public:
    static void SetColor(Color c) { color_ = c; }
    static Color GetColor() { return color_; }
    // Later shapes are placed through this matrix (e.g. a transform's LocalToWorldMatrix).
    static void SetMatrix(const Matrix4x4& m) { matrix_ = m; }
    static const Matrix4x4& GetMatrix() { return matrix_; }

    static void DrawLine(Vector3 from, Vector3 to);
    static void DrawSphere(Vector3 center, float radius);
    static void DrawWireSphere(Vector3 center, float radius);
    static void DrawCube(Vector3 center, Vector3 size);
    static void DrawWireCube(Vector3 center, Vector3 size);

    // Commands of the current overlay pass.
    static const std::vector<GizmoCommand>& Commands() { return commands_; }
    // Start of each overlay pass: drops last frame's commands and resets colour and matrix.
    static void BeginPass();
    static void Clear();

private:
    static void Push(GizmoKind kind, Vector3 a, Vector3 b, float radius);
    static inline Color color_ = Color::White();
    static inline Matrix4x4 matrix_{};
    static inline std::vector<GizmoCommand> commands_;
};

struct DebugLine {
    Vector3 from, to;
    Color color;
    double expires;  // game time; a line of duration 0 lasts one frame
};

// Lines drawn from anywhere (not only the overlay pass), kept for a duration in game seconds.
class DebugLines {
public:
    static void Draw(Vector3 from, Vector3 to, Color color = Color::White(), float duration = 0.0f);
    static const std::vector<DebugLine>& Lines() { return lines_; }
    // Drops the lines whose time is over; called once per frame by the loop after drawing.
    static void Expire(double gameTime);
    static void Clear() { lines_.clear(); }

private:
    static inline std::vector<DebugLine> lines_;
};

}  // namespace engine
