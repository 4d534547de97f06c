#include "engine/render/Meshes.h"

#include <cmath>

namespace engine {
namespace {

void Quad(MeshData& m, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 n) {
    auto base = static_cast<std::uint32_t>(m.positions.size());
    for (Vector3 p : {a, b, c, d}) {
        m.positions.push_back(p);
        m.normals.push_back(n);
    }
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

MeshData Box() {
    MeshData m;
    const float h = 0.5f;
    // Each face: corners counter-clockwise seen from outside.
    Quad(m, {h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});
    Quad(m, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0});
    Quad(m, {-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});
    Quad(m, {-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0});
    Quad(m, {h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1});
    Quad(m, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});
    return m;
}

// Rings from the top (+y) down. A ring at polar angle theta on a sphere of `radius` is raised by
// `lift` (the capsule's cylinder half-height) in its half.
void Rings(MeshData& m, float radius, float lift, int slices, int stacks) {
    auto base = static_cast<std::uint32_t>(m.positions.size());
    int rings = 0;
    for (int i = 0; i <= stacks; ++i) {
        float theta = Mathf::PI * static_cast<float>(i) / static_cast<float>(stacks);
        // A capsule repeats the equator so the cylinder part gets its own ring.
        int copies = (lift > 0.0f && i * 2 == stacks) ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
            float y = std::cos(theta), r = std::sin(theta);
            float offset = (i * 2 < stacks || (i * 2 == stacks && c == 0)) ? lift : -lift;
            for (int j = 0; j <= slices; ++j) {
                float phi = 2.0f * Mathf::PI * static_cast<float>(j) / slices;
                Vector3 n{r * std::sin(phi), y, r * std::cos(phi)};
                m.positions.push_back(n * radius + Vector3{0, offset, 0});
                m.normals.push_back(n);
            }
            ++rings;
        }
    }
    const std::uint32_t stride = slices + 1;
    for (int i = 0; i + 1 < rings; ++i)
        for (int j = 0; j < slices; ++j) {
            std::uint32_t a = base + i * stride + j, b = a + stride, c = b + 1, d = a + 1;
            // Seen from outside, going down a ring then along +phi is counter-clockwise. At a
            // pole one triangle of the pair has two corners on the pole's point: it covers no
            // pixel but still costs its vertices' and its setup's work, so it is left out.
            if (i + 2 != rings)  // b and c are the bottom pole on the last band
                for (std::uint32_t k : {a, b, c}) m.indices.push_back(k);
            if (i != 0)  // a and d are the top pole on the first
                for (std::uint32_t k : {a, c, d}) m.indices.push_back(k);
        }
}

MeshData Sphere(int slices, int stacks) {
    MeshData m;
    Rings(m, 0.5f, 0.0f, slices, stacks);
    return m;
}

MeshData Capsule(int slices, int stacks) {
    MeshData m;
    Rings(m, 0.5f, 0.5f, slices,
          stacks);  // two hemispheres of radius 0.5 around a cylinder of height 1
    return m;
}

MeshData Cylinder(int slices) {
    MeshData m;
    const float r = 0.5f, h = 1.0f;
    auto base = static_cast<std::uint32_t>(m.positions.size());
    for (int j = 0; j <= slices; ++j) {
        float phi = 2.0f * Mathf::PI * static_cast<float>(j) / slices;
        Vector3 n{std::sin(phi), 0, std::cos(phi)};
        m.positions.push_back(n * r + Vector3{0, h, 0});
        m.normals.push_back(n);
        m.positions.push_back(n * r + Vector3{0, -h, 0});
        m.normals.push_back(n);
    }
    for (int j = 0; j < slices; ++j) {
        std::uint32_t top = base + j * 2, bottom = top + 1, top2 = top + 2, bottom2 = top + 3;
        for (std::uint32_t k : {top, bottom, bottom2, top, bottom2, top2}) m.indices.push_back(k);
    }
    for (float side : {1.0f, -1.0f}) {
        auto centre = static_cast<std::uint32_t>(m.positions.size());
        m.positions.push_back({0, h * side, 0});
        m.normals.push_back({0, side, 0});
        for (int j = 0; j <= slices; ++j) {
            float phi = 2.0f * Mathf::PI * static_cast<float>(j) / slices;
            m.positions.push_back({std::sin(phi) * r, h * side, std::cos(phi) * r});
            m.normals.push_back({0, side, 0});
        }
        for (int j = 0; j < slices; ++j) {
            std::uint32_t a = centre + 1 + j, b = a + 1;
            if (side > 0)
                for (std::uint32_t k : {centre, a, b}) m.indices.push_back(k);
            else
                for (std::uint32_t k : {centre, b, a}) m.indices.push_back(k);
        }
    }
    return m;
}

MeshData Plane() {
    MeshData m;
    const int cells = 10;  // a grid, so per-vertex fog or lighting has points to work with
    const float half = 5.0f;
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j) {
            m.positions.push_back({-half + 10.0f * j / cells, 0, -half + 10.0f * i / cells});
            m.normals.push_back({0, 1, 0});
        }
    const std::uint32_t stride = cells + 1;
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            std::uint32_t a = i * stride + j, b = a + 1, c = a + stride + 1, d = a + stride;
            // Counter-clockwise seen from above (+y).
            for (std::uint32_t k : {a, d, c, a, c, b}) m.indices.push_back(k);
        }
    return m;
}

}  // namespace

MeshData BuildMesh(PrimitiveMesh mesh, MeshDetail detail) {
    // Full: a smooth outline at the sizes fighters and balls have on screen (a fighter's parts
    // are a few dozen pixels across: 20 slices look as round as 24 did, at 30% fewer triangles,
    // and a software rasteriser pays for every one of them a frame). Slices in fours and stacks
    // in twos keep a vertex on each axis, so the shapes keep their full unit size. Coarse: for
    // the shadow map, where the filtered edge hides the facets and every vertex costs. A
    // cylinder's triangles grow with its slices alone (it has no stacks), so it keeps 24: the
    // pillars are the largest round things on screen.
    // Thin: 8 slices, whose outline strays from a circle by under a quarter texel up to 6
    // texels across, where the 12 of the coarse shape stray by a tenth.
    const bool full = detail == MeshDetail::Full, thin = detail == MeshDetail::Thin;
    const int slices = full ? 20 : thin ? 8 : 12;
    const int stacks = full ? 10 : thin ? 4 : 6;
    switch (mesh) {
        case PrimitiveMesh::Box:
            return Box();
        case PrimitiveMesh::Sphere:
            return Sphere(slices, stacks);
        case PrimitiveMesh::Capsule:
            return Capsule(slices, stacks);
        case PrimitiveMesh::Cylinder:
            return Cylinder(full ? 24 : slices);
        case PrimitiveMesh::Plane:
            return Plane();
    }
    return Box();
}

}  // namespace engine
