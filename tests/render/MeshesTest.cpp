/*
 * Builds the primitive shapes at their levels of detail and checks the geometry a renderer relies
 * on: matching array sizes, valid indices, unit normals, exact extents and outward winding. The
 * first test walks the vertices for bounds and normals, then the triangles for orientation and
 * area. The second compares index counts between the levels of detail.
 */
#include "engine/render/Meshes.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(MeshesTest, ShapesHaveTheirUnitSizesAndFaceOutwards) {
    struct Case {
        PrimitiveMesh mesh;
        const char* name;
        Vector3 min, max;
    };
    // The extents hold at every level of detail, so a coarser mesh must still reach them: a
    // capsule stays 1 wide and 2 tall, and a plane 10 by 10 with no height.
    const Case cases[] = {
        {PrimitiveMesh::Box, "box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {PrimitiveMesh::Sphere, "sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {PrimitiveMesh::Capsule, "capsule", {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}},
        {PrimitiveMesh::Cylinder, "cylinder", {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}},
        {PrimitiveMesh::Plane, "plane", {-5.0f, 0.0f, -5.0f}, {5.0f, 0.0f, 5.0f}},
    };
    for (const Case& c : cases)
        for (MeshDetail detail : {MeshDetail::Full, MeshDetail::Coarse, MeshDetail::Thin}) {
            MeshData m = BuildMesh(c.mesh, detail);
            ASSERT_EQ(m.positions.size(), m.normals.size()) << c.name;
            ASSERT_FALSE(m.indices.empty()) << c.name;
            ASSERT_EQ(m.indices.size() % 3, 0u) << c.name;
            // The bounds start inverted, so the first vertex replaces both.
            Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
            for (std::size_t i = 0; i < m.positions.size(); ++i) {
                lo = Vector3::Min(lo, m.positions[i]);
                hi = Vector3::Max(hi, m.positions[i]);
                EXPECT_NEAR(m.normals[i].Magnitude(), 1.0f, 1e-4f) << c.name;
            }
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(lo[k], c.min[k], 1e-4f) << c.name << " axis " << k;
                EXPECT_NEAR(hi[k], c.max[k], 1e-4f) << c.name << " axis " << k;
            }
            int inward = 0, degenerate = 0;
            for (std::size_t t = 0; t < m.indices.size(); t += 3) {
                const std::uint32_t ia = m.indices[t], ib = m.indices[t + 1], ic = m.indices[t + 2];
                // Must stop the test before the indices are used, since one past the end would
                // read outside the arrays.
                ASSERT_LT(std::max({ia, ib, ic}), m.positions.size()) << c.name;
                Vector3 a = m.positions[ia], b = m.positions[ib], cc = m.positions[ic];
                Vector3 face = Vector3::Cross(b - a, cc - a);
                // The cross product's length is twice the triangle's area; near zero it has no
                // usable direction, so the triangle is counted apart and skipped by the winding
                // check.
                if (face.Magnitude() < 1e-7f) {
                    ++degenerate;
                    continue;
                }
                // The sum of the corner normals stands for the triangle's outward side; its length
                // does not matter, as only the sign of the dot product is used.
                Vector3 n = m.normals[ia] + m.normals[ib] + m.normals[ic];
                if (Vector3::Dot(face, n) <= 0.0f) ++inward;
            }
            EXPECT_EQ(inward, 0) << c.name << ": triangles wound against their normals";
            // Not even at the poles: a triangle that covers nothing still costs a rasteriser.
            EXPECT_EQ(degenerate, 0) << c.name;
        }
}

TEST(MeshesTest, CoarseShapesHaveFewerTriangles) {
    for (PrimitiveMesh mesh :
         {PrimitiveMesh::Sphere, PrimitiveMesh::Capsule, PrimitiveMesh::Cylinder}) {
        // Three indices make a triangle, so comparing index counts compares triangles: coarse may
        // have at most half of the full count, and thin must have fewer than coarse.
        EXPECT_LE(BuildMesh(mesh, MeshDetail::Coarse).indices.size() * 2,
                  BuildMesh(mesh).indices.size());
        EXPECT_LT(BuildMesh(mesh, MeshDetail::Thin).indices.size(),
                  BuildMesh(mesh, MeshDetail::Coarse).indices.size());
    }
}

}  // namespace
