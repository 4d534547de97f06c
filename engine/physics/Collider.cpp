/*
 * Ties collider components to the physics world and describes their geometry to it. A collider
 * gets its world entry on creation, or on the first EnsureImpl call, and gives it up on destroy.
 * Each shape class answers Shape() from its current fields, and AttachedBody and AppendTriangles
 * work from that description, so neither needs to know the concrete class. Mesh descriptions point
 * into the collider's own lists, so they hold only while the collider lives.
 */
#include "engine/physics/Collider.h"

#include <functional>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/physics/PhysicsInternal.h"

namespace engine {

namespace {

template <class T>
TypeBuilder<T>& ColliderFields(TypeBuilder<T>& b) {
    return b.Field("isTrigger", &ColliderDef::isTrigger)
        .Field("navigationStatic", &ColliderDef::navigationStatic);
}

// Two triangles a face, wound so that (v1 - v0) x (v2 - v0) points out of the box.
void AppendBox(const Transform& t, Vector3 center, Vector3 half, std::vector<Vector3>& verts,
               std::vector<int>& tris) {
    // Half-axis vectors. Each face row below keeps u x v pointing along n, which gives the outward
    // winding; reordering a row would turn that face inward.
    const Vector3 X{half.x, 0, 0}, Y{0, half.y, 0}, Z{0, 0, half.z};
    struct Face {
        Vector3 n, u, v;
    };
    const Face faces[6] = {{X, Y, Z}, {-X, Z, Y}, {Y, Z, X}, {-Y, X, Z}, {Z, X, Y}, {-Z, Y, X}};
    for (const Face& f : faces) {
        // Taken before the four corners go in, so the indices stay right when verts already holds
        // other colliders' vertices.
        int base = static_cast<int>(verts.size());
        Vector3 c = center + f.n;
        verts.push_back(t.TransformPoint(c - f.u - f.v));
        verts.push_back(t.TransformPoint(c + f.u - f.v));
        verts.push_back(t.TransformPoint(c + f.u + f.v));
        verts.push_back(t.TransformPoint(c - f.u + f.v));
        tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
}

}  // namespace

// ---- Collider ----

Collider::~Collider() { Unregister(); }

void Collider::OnCreate() { EnsureImpl(); }
void Collider::OnDestroy() { Unregister(); }

// Runs from both OnDestroy and the destructor; clearing impl_ makes the second call do nothing.
void Collider::Unregister() {
    if (!impl_) return;
    impl_->world->RemoveCollider(impl_);
    impl_ = nullptr;
}

// Const because impl_ is mutable: a const caller may be the one that creates the entry.
detail::ColliderImpl& Collider::EnsureImpl() const {
    if (!impl_)
        impl_ = GetScene().System<PhysicsWorld>().Impl().AddCollider(const_cast<Collider*>(this));
    return *impl_;
}

RigidBody* Collider::AttachedBody() const {
    // Before the world has placed it (created this frame), answer what the next step will do.
    if (impl_ && impl_->active) return impl_->body ? impl_->body->owner : nullptr;
    if (Shape().kind == ColliderShape::Mesh) return nullptr;
    // Starts at the collider's own object, so a body there wins over one on a parent.
    for (const Transform* t = &GetTransform(); t; t = t->Parent())
        if (RigidBody* rb = t->GetObject().GetComponent<RigidBody>()) return rb;
    return nullptr;
}

// The output lists must not be a mesh collider's own vertices and triangles, as those are read
// while these grow.
void Collider::AppendTriangles(std::vector<Vector3>& verts, std::vector<int>& tris) const {
    ColliderShapeDesc d = Shape();
    const Transform& t = GetTransform();
    switch (d.kind) {
        case ColliderShape::Box:
            AppendBox(t, d.center, d.size * 0.5f, verts, tris);
            break;
        case ColliderShape::Sphere:
            AppendBox(t, d.center, Vector3::One() * d.radius, verts, tris);
            break;
        case ColliderShape::Capsule: {
            Vector3 half = Vector3::One() * d.radius;
            // The clamp keeps the index inside the vector, and the max keeps room for the caps.
            // Radius 0.5, height 2 and direction 1 give half extents (0.5, 1, 0.5); height 0.6
            // gives 0.5 on each axis.
            half[std::clamp(d.direction, 0, 2)] = std::max(d.height * 0.5f, d.radius);
            AppendBox(t, d.center, half, verts, tris);
            break;
        }
        case ColliderShape::Mesh: {
            if (!d.vertices || !d.triangles) break;
            int base = static_cast<int>(verts.size());
            int n = static_cast<int>(d.vertices->size());
            for (const Vector3& p : *d.vertices) verts.push_back(t.TransformPoint(p));
            // One or two indices left over at the end are dropped: 7 indices make two triangles.
            for (std::size_t i = 0; i + 2 < d.triangles->size(); i += 3) {
                int a = (*d.triangles)[i], b = (*d.triangles)[i + 1], c = (*d.triangles)[i + 2];
                // Checked before base is added. With base 10, an index of -1 would become 9,
                // another collider's vertex.
                if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
                tris.insert(tris.end(), {base + a, base + b, base + c});
            }
            break;
        }
    }
}

// ---- shapes ----

void BoxCollider::Register(Registry& r) {
    auto b = r.Component<BoxCollider>("BoxCollider");
    ColliderFields(b).Field("center", &BoxColliderDef::center).Field("size", &BoxColliderDef::size);
}

// A field added here must also be compared in ShapeMatches, or a change to it would pass as no
// change.
ColliderShapeDesc BoxCollider::Shape() const {
    ColliderShapeDesc d;
    d.kind = ColliderShape::Box;
    d.center = center;
    d.size = size;
    return d;
}

void SphereCollider::Register(Registry& r) {
    auto b = r.Component<SphereCollider>("SphereCollider");
    ColliderFields(b)
        .Field("center", &SphereColliderDef::center)
        .Field("radius", &SphereColliderDef::radius);
}

ColliderShapeDesc SphereCollider::Shape() const {
    ColliderShapeDesc d;
    d.kind = ColliderShape::Sphere;
    d.center = center;
    d.radius = radius;
    return d;
}

void CapsuleCollider::Register(Registry& r) {
    auto b = r.Component<CapsuleCollider>("CapsuleCollider");
    ColliderFields(b)
        .Field("center", &CapsuleColliderDef::center)
        .Field("radius", &CapsuleColliderDef::radius)
        .Field("height", &CapsuleColliderDef::height)
        .Field("direction", &CapsuleColliderDef::direction);
}

// Height and direction go out as set, so whoever reads the description must clamp them, as
// AppendTriangles does.
ColliderShapeDesc CapsuleCollider::Shape() const {
    ColliderShapeDesc d;
    d.kind = ColliderShape::Capsule;
    d.center = center;
    d.radius = radius;
    d.height = height;
    d.direction = direction;
    return d;
}

void MeshCollider::Register(Registry& r) {
    auto b = r.Component<MeshCollider>("MeshCollider");
    ColliderFields(b)
        .Field("mesh", &MeshColliderDef::mesh)
        .Field("vertices", &MeshColliderDef::vertices)
        .Field("triangles", &MeshColliderDef::triangles);
}

void MeshCollider::SetMesh(std::vector<Vector3> verts, std::vector<int> tris) {
    // Shape() prefers a named mesh, so a name left here would hide the new triangles.
    mesh.clear();
    vertices = std::move(verts);
    triangles = std::move(tris);
    // The description holds the addresses of these lists, which stay the same when the contents
    // change; the revision is what tells old from new.
    ++revision_;
}

void MeshCollider::ResolveBuiltin() const {
    if (builtinName_ == mesh) return;
    // Stored before the lookup, so an unknown name is logged once, not at every Shape() call, and
    // leaves the lists empty.
    builtinName_ = mesh;
    builtinVerts_.clear();
    builtinTris_.clear();
    if (mesh == "plane") {
        // Wound to face up: the first triangle's edges (0, 0, 10) and (10, 0, 10) have the cross
        // product (0, 100, 0).
        builtinVerts_ = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
        builtinTris_ = {0, 1, 2, 0, 2, 3};
    } else if (mesh == "box") {
        // The unit cube's faces, wound outwards like BoxCollider's.
        const Vector3 X{0.5f, 0, 0}, Y{0, 0.5f, 0}, Z{0, 0, 0.5f};
        struct Face {
            Vector3 n, u, v;
        };
        const Face faces[6] = {{X, Y, Z}, {-X, Z, Y}, {Y, Z, X}, {-Y, X, Z}, {Z, X, Y}, {-Z, Y, X}};
        for (const Face& f : faces) {
            int base = static_cast<int>(builtinVerts_.size());
            builtinVerts_.push_back(f.n - f.u - f.v);
            builtinVerts_.push_back(f.n + f.u - f.v);
            builtinVerts_.push_back(f.n + f.u + f.v);
            builtinVerts_.push_back(f.n - f.u + f.v);
            builtinTris_.insert(builtinTris_.end(),
                                {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    } else {
        Log::Error("MeshCollider on '" + GetObject().Name() + "': no built-in mesh '" + mesh +
                   "' (use \"box\", \"plane\" or vertices and triangles)");
    }
}

ColliderShapeDesc MeshCollider::Shape() const {
    ColliderShapeDesc d;
    d.kind = ColliderShape::Mesh;
    if (!mesh.empty()) {
        ResolveBuiltin();
        d.vertices = &builtinVerts_;
        d.triangles = &builtinTris_;
        // Built-in lists depend on the name alone, so its hash serves as the revision.
        d.meshRevision = std::hash<std::string>{}(mesh);
    } else {
        d.vertices = &vertices;
        d.triangles = &triangles;
        d.meshRevision = revision_;
    }
    return d;
}

}  // namespace engine
