#pragma once

// A procedural mesh drawn lit, in a material colour. Alpha below 1 is blended (drawn after the
// opaque meshes, back to front). The shapes have the usual unit sizes: box 1 x 1 x 1, sphere
// diameter 1, capsule and cylinder diameter 1 and height 2 along y, plane 10 x 10 in x-z facing +y.

#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/RenderWorld.h"

namespace engine {

class Registry;

// Scene data writes these as "box", "sphere", "capsule", "cylinder", "plane".
enum class PrimitiveMesh { Box, Sphere, Capsule, Cylinder, Plane };

// The mesh named in scene data; false (out untouched) for an unknown name.
bool PrimitiveMeshFromName(std::string_view name, PrimitiveMesh& out);

class MeshRenderer : public Component, Listed<MeshRenderer> {
public:
    PrimitiveMesh mesh = PrimitiveMesh::Box;
    Color color = Color::White();
    bool castShadows = true;  // planes never cast: they are the ground the shadows fall on
    bool receiveShadows = true;
    // Drawn in this colour where the mesh is hidden behind other opaque meshes, blended by its
    // alpha over what hides it (a fighter seen through a wall). Alpha 0: no silhouette.
    Color silhouetteColor{0.0f, 0.0f, 0.0f, 0.0f};

    Color GetColor() const { return color; }
    void SetColor(Color c) { color = c; }
    // False (and the mesh unchanged, with an error logged) for an unknown name.
    bool SetMesh(std::string_view name);

    void OnCreate() override { Join(this); }
    void OnDestroy() override { Leave(this); }
    ~MeshRenderer() override { Leave(this); }

    static void Register(Registry& r);
};

}  // namespace engine
