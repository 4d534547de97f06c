#pragma once

// Vertex data of the procedural meshes, built on the CPU (testable without GL). Triangles are
// counter-clockwise seen from outside; normals are unit length.

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/MeshRenderer.h"

namespace engine {

struct MeshData {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    std::vector<std::uint32_t> indices;
};

// Thin: for the shadow map's thinnest casters, a few of its texels across, where the facets the
// coarse shape has beyond these are finer than the map can hold.
enum class MeshDetail { Full, Coarse, Thin };

// Sizes as MeshRenderer documents them; Coarse has at most half the round shapes' triangles, and
// Thin fewer again.
MeshData BuildMesh(PrimitiveMesh mesh, MeshDetail detail = MeshDetail::Full);

}  // namespace engine
