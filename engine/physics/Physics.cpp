/*
 * Static front for the physics: it keeps the layer matrix that all worlds share and passes the
 * rest on to a world. Pair ignoring goes to the world that owns both colliders, while ray casts
 * and gravity go to the current world. Layer changes reach the worlds indirectly: each edit raises
 * a version number, and a world that sees a new number at its next step judges its pairs again.
 */
#include "engine/physics/Physics.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/PhysicsInternal.h"

namespace engine {

namespace {

// Row i holds the layers that layer i collides with, one bit each. The matrix stays symmetric
// because writers change both rows, so the broadphase filter needs to test only one of them.
struct LayerMatrix {
    std::uint32_t mask[32];
    std::uint32_t version = 1;
    LayerMatrix() { Reset(); }
    void Reset() {
        for (auto& m : mask) m = 0xffffffffu;
        ++version;
    }
};

LayerMatrix& Matrix() {
    static LayerMatrix m;
    return m;
}

bool ValidLayer(int layer) { return layer >= 0 && layer < 32; }

}  // namespace

void Physics::IgnoreCollision(Collider* a, Collider* b, bool ignore) {
    if (!a || !b || a == b) return;
    // Ids are counted per world, so a pair of ids from two worlds could name an unrelated pair in
    // either one.
    if (&a->GetScene() != &b->GetScene()) {
        Log::Error("Physics::IgnoreCollision: '" + a->GetObject().Name() + "' and '" +
                   b->GetObject().Name() + "' are in different scenes; nothing changed");
        return;
    }
    detail::ColliderImpl& ia = a->EnsureImpl();
    detail::ColliderImpl& ib = b->EnsureImpl();
    ia.world->SetIgnore(&ia, &ib, ignore);
}

bool Physics::GetIgnoreCollision(const Collider* a, const Collider* b) {
    if (!a || !b || !a->Impl() || !b->Impl() || a->Impl()->world != b->Impl()->world) return false;
    return a->Impl()->world->IsIgnored(a->Impl()->id, b->Impl()->id);
}

void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    if (!ValidLayer(layerA) || !ValidLayer(layerB)) {
        Log::Error("Physics::IgnoreLayerCollision: layers must lie in 0..31, got " +
                   std::to_string(layerA) + " and " + std::to_string(layerB));
        return;
    }
    LayerMatrix& m = Matrix();
    // Both old rows are kept so that a call that changes nothing leaves the version alone and
    // spares the worlds a refresh of every pair.
    std::uint32_t before = m.mask[layerA];
    std::uint32_t beforeB = m.mask[layerB];
    if (ignore) {
        // Ignoring layers 3 and 5 clears bit 5 (0x20) in row 3 and bit 3 (0x08) in row 5.
        m.mask[layerA] &= ~(1u << layerB);
        m.mask[layerB] &= ~(1u << layerA);
    } else {
        m.mask[layerA] |= 1u << layerB;
        m.mask[layerB] |= 1u << layerA;
    }
    if (m.mask[layerA] != before || m.mask[layerB] != beforeB) ++m.version;
}

bool Physics::GetIgnoreLayerCollision(int layerA, int layerB) {
    if (!ValidLayer(layerA) || !ValidLayer(layerB)) return false;
    return ((Matrix().mask[layerA] >> layerB) & 1u) == 0;
}

void Physics::ResetLayerCollisions() { Matrix().Reset(); }

std::uint32_t Physics::LayerCollisionMask(int layer) {
    // An invalid layer collides with everything, in line with GetIgnoreLayerCollision answering
    // false for it.
    return ValidLayer(layer) ? Matrix().mask[layer] : 0xffffffffu;
}

std::uint32_t Physics::LayerMatrixVersion() { return Matrix().version; }

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                      std::uint32_t layerMask) {
    PhysicsWorld* w = PhysicsWorld::Current();
    return w && w->Raycast(origin, direction, hit, maxDistance, layerMask);
}

Vector3 Physics::Gravity() {
    PhysicsWorld* w = PhysicsWorld::Current();
    return w ? w->Gravity() : Vector3{};
}

void Physics::SetGravity(Vector3 g) {
    // Without a current world the value is dropped: a world made later starts from its own
    // default.
    if (PhysicsWorld* w = PhysicsWorld::Current()) w->SetGravity(g);
}

}  // namespace engine
