/*
 * Turns mesh names into PrimitiveMesh values, by a table lookup for calls from code and by an enum
 * registered with the Registry alongside the component's fields.
 */
#include "engine/render/MeshRenderer.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/data/Registry.h"

namespace engine {
namespace {
// The names are spelled out again in SetMesh's error text and in Register, so a new shape has to
// be added in all three places.
constexpr std::pair<std::string_view, PrimitiveMesh> kMeshNames[] = {
    {"box", PrimitiveMesh::Box},         {"sphere", PrimitiveMesh::Sphere},
    {"capsule", PrimitiveMesh::Capsule}, {"cylinder", PrimitiveMesh::Cylinder},
    {"plane", PrimitiveMesh::Plane},
};
}  // namespace

bool PrimitiveMeshFromName(std::string_view name, PrimitiveMesh& out) {
    // The match is exact and case-sensitive: "box" is found, "Box" is not.
    for (auto& [n, m] : kMeshNames)
        if (n == name) {
            out = m;
            return true;
        }
    return false;
}

bool MeshRenderer::SetMesh(std::string_view name) {
    // The field itself can be the output because a failed lookup leaves it unwritten, so the old
    // mesh stays.
    if (PrimitiveMeshFromName(name, mesh)) return true;
    Log::Error("MeshRenderer on '" + Name() + "': no mesh named '" + std::string(name) +
               "' (box, sphere, capsule, cylinder, plane)");
    return false;
}

void MeshRenderer::Register(Registry& r) {
    r.Enum<PrimitiveMesh>("mesh", {{"box", PrimitiveMesh::Box},
                                   {"sphere", PrimitiveMesh::Sphere},
                                   {"capsule", PrimitiveMesh::Capsule},
                                   {"cylinder", PrimitiveMesh::Cylinder},
                                   {"plane", PrimitiveMesh::Plane}});
    r.Component<MeshRenderer>("MeshRenderer")
        .Field("mesh", &MeshRenderer::mesh)
        .Field("color", &MeshRenderer::color)
        .Field("castShadows", &MeshRenderer::castShadows)
        .Field("silhouetteColor", &MeshRenderer::silhouetteColor)
        .Field("receiveShadows", &MeshRenderer::receiveShadows);
}

}  // namespace engine
