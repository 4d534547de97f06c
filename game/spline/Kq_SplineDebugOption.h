#pragma once

#include "engine/core/Math.h"

namespace game {

// Drawing options of one spline. m_bDrawDebug also switches the spline's per-frame rebuild, so
// turning it off freezes the path at its last build.
struct Kq_SplineDebugOption {
    bool m_bDrawDebug = true;
    // Radius of the node spheres; the handle cubes have an edge of 0.4 times this.
    float m_gizmoScale = 1.0f;
    // Yellow, 235/255 green and 4/255 blue.
    engine::Color m_mainColor{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};
};

}  // namespace game
