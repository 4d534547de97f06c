#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Registry;
class RigidBody;
namespace detail {
struct ColliderImpl;
class PhysicsWorldImpl;
}  // namespace detail

enum class ColliderShape : std::uint8_t { Box, Sphere, Capsule, Mesh };

// The geometry a collider asks the physics for, in its object's local space (before scale).
struct ColliderShapeDesc {
    ColliderShape kind = ColliderShape::Box;
    Vector3 center;
    Vector3 size{1, 1, 1};                           // box
    float radius = 0.5f;                             // sphere, capsule
    float height = 2.0f;                             // capsule, caps included
    int direction = 1;                               // capsule axis: 0 x, 1 y, 2 z
    const std::vector<Vector3>* vertices = nullptr;  // mesh
    const std::vector<int>* triangles = nullptr;     // mesh, three indices a triangle
    std::uint64_t meshRevision = 0;
};

struct ColliderDef {
    bool isTrigger = false;         // reports contacts, pushes nothing
    bool navigationStatic = false;  // walkable or blocking geometry for the navigation bake
};

// Base of the colliders. A collider belongs to the nearest rigid body on its object or an
// ancestor (its AttachedBody); without one it is static scenery that still follows its object
// when game code moves it. Disabled colliders and colliders of inactive objects are out of the
// world. The collider's layer is its body's object's layer (or its own object's when static).
class Collider : public Component, public ColliderDef {
public:
    ~Collider() override;

    void OnCreate() override;
    void OnDestroy() override;

    // The body this collider moves with, or null for static scenery.
    RigidBody* AttachedBody() const;

    virtual ColliderShapeDesc Shape() const = 0;
    // True when Shape() would give exactly `applied` (made from this collider's Shape() before):
    // the world asks every step, and most colliders answer without building a description.
    // False means "compare the full description".
    virtual bool ShapeMatches(const ColliderShapeDesc& applied) const {
        (void)applied;
        return false;
    }
    // Appends this collider's surface in world space (three indices a triangle, into verts):
    // exact for boxes and meshes, the bounding box for spheres and capsules.
    void AppendTriangles(std::vector<Vector3>& verts, std::vector<int>& triangles) const;

    // Engine internal.
    detail::ColliderImpl* Impl() const { return impl_; }
    detail::ColliderImpl& EnsureImpl() const;

private:
    friend class detail::PhysicsWorldImpl;
    void Unregister();
    mutable detail::ColliderImpl* impl_ = nullptr;
};

struct BoxColliderDef {
    Vector3 center;
    Vector3 size{1, 1, 1};
};

class BoxCollider : public Collider, public BoxColliderDef {
public:
    BoxCollider() = default;
    explicit BoxCollider(const BoxColliderDef& def) : BoxColliderDef(def) {}
    static void Register(Registry& r);
    // Final, as ShapeMatches answers for exactly this description.
    ColliderShapeDesc Shape() const final;
    bool ShapeMatches(const ColliderShapeDesc& applied) const final {
        return applied.kind == ColliderShape::Box && applied.center == center && applied.size == size;
    }
};

struct SphereColliderDef {
    Vector3 center;
    float radius = 0.5f;
};

// Scaled by the largest of its object's scale components.
class SphereCollider : public Collider, public SphereColliderDef {
public:
    SphereCollider() = default;
    explicit SphereCollider(const SphereColliderDef& def) : SphereColliderDef(def) {}
    static void Register(Registry& r);
    // Final, as ShapeMatches answers for exactly this description.
    ColliderShapeDesc Shape() const final;
    bool ShapeMatches(const ColliderShapeDesc& applied) const final {
        return applied.kind == ColliderShape::Sphere && applied.center == center &&
               applied.radius == radius;
    }
};

struct CapsuleColliderDef {
    Vector3 center;
    float radius = 0.5f;
    float height = 2.0f;  // end to end, caps included; never less than two radii
    int direction = 1;    // 0 x, 1 y, 2 z
};

class CapsuleCollider : public Collider, public CapsuleColliderDef {
public:
    CapsuleCollider() = default;
    explicit CapsuleCollider(const CapsuleColliderDef& def) : CapsuleColliderDef(def) {}
    static void Register(Registry& r);
    // Final, as ShapeMatches answers for exactly this description.
    ColliderShapeDesc Shape() const final;
    bool ShapeMatches(const ColliderShapeDesc& applied) const final {
        return applied.kind == ColliderShape::Capsule && applied.center == center &&
               applied.radius == radius && applied.height == height &&
               applied.direction == direction;
    }
};

struct MeshColliderDef {
    // A built-in mesh: "box" (unit cube) or "plane" (10 x 10 in x and z, facing +y). Empty when
    // the triangles are given below.
    std::string mesh;
    std::vector<Vector3> vertices;
    std::vector<int> triangles;  // three indices a triangle
};

// A static triangle mesh (arena floors and walls). It never joins a rigid body: under a body it
// still acts as scenery that follows its object.
class MeshCollider : public Collider, public MeshColliderDef {
public:
    MeshCollider() = default;
    explicit MeshCollider(const MeshColliderDef& def) : MeshColliderDef(def) {}
    static void Register(Registry& r);
    ColliderShapeDesc Shape() const override;
    // Replaces the triangles while the scene runs.
    void SetMesh(std::vector<Vector3> verts, std::vector<int> tris);

private:
    void ResolveBuiltin() const;
    mutable std::vector<Vector3> builtinVerts_;
    mutable std::vector<int> builtinTris_;
    mutable std::string builtinName_;
    std::uint64_t revision_ = 0;
};

}  // namespace engine
