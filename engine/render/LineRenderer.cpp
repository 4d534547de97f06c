/*
 * Keeps a line's points as they were given and applies the object's transform only on reading, in
 * WorldPosition, so a local line follows its object without its points being rewritten.
 */
#include "engine/render/LineRenderer.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/data/Registry.h"

namespace engine {

void LineRenderer::SetPositionCount(int count) {
    positions_.resize(count > 0 ? static_cast<std::size_t>(count) : 0u);
}

void LineRenderer::SetPosition(int index, Vector3 position) {
    if (index < 0 || index >= PositionCount()) {
        Log::Error("LineRenderer on '" + Name() + "': SetPosition(" + std::to_string(index) +
                   ") outside 0.." + std::to_string(PositionCount() - 1) +
                   "; call SetPositionCount first");
        return;
    }
    positions_[static_cast<std::size_t>(index)] = position;
}

Vector3 LineRenderer::GetPosition(int index) const {
    // With 3 points, index 3 gives the origin, without the error SetPosition logs.
    if (index < 0 || index >= PositionCount()) return {};
    return positions_[static_cast<std::size_t>(index)];
}

void LineRenderer::SetPositions(const Vector3* points, int n) {
    // A null pointer with a positive n empties the line, as a negative n does. The points must not
    // lie in positions_ itself, which assign forbids.
    if (n < 0 || (!points && n > 0)) n = 0;
    positions_.assign(points, points + n);
}

Vector3 LineRenderer::WorldPosition(int index) const {
    Vector3 p = GetPosition(index);
    return useWorldSpace ? p : GetTransform().TransformPoint(p);
}

void LineRenderer::Register(Registry& r) {
    r.Component<LineRenderer>("LineRenderer")
        .Field("width", &LineRenderer::width)
        .Field("color", &LineRenderer::color)
        .Field("useWorldSpace", &LineRenderer::useWorldSpace)
        .Field("positions", &LineRenderer::positions_);
}

}  // namespace engine
