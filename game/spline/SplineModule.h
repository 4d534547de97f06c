#pragma once

namespace engine {
class Registry;
}

namespace game {

// Registers the spline components and the Kq_SplineDebugOption record for scene data.
void RegisterSpline(engine::Registry& r);

}  // namespace game
