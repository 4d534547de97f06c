/*
 * Draws a light's position and direction as a yellow marker in the overlay, and registers its
 * settings as named fields.
 */
#include "engine/render/DirectionalLight.h"

#include "engine/core/Gizmos.h"
#include "engine/data/Registry.h"

namespace engine {

void DirectionalLight::OnDrawOverlay() {
    const Vector3 p = GetTransform().Position(), d = Direction();
    // Both points are already in world space, so a matrix left by an earlier draw must not move
    // them.
    Gizmos::SetMatrix(Matrix4x4::Identity());
    Gizmos::SetColor(Color::Yellow());
    Gizmos::DrawWireSphere(p, 0.25f);
    Gizmos::DrawLine(p, p + d * 2.0f);
}

void DirectionalLight::Register(Registry& r) {
    r.Component<DirectionalLight>("DirectionalLight")
        .Field("color", &DirectionalLight::color)
        .Field("intensity", &DirectionalLight::intensity)
        .Field("ambientColor", &DirectionalLight::ambientColor)
        .Field("shadows", &DirectionalLight::shadows)
        .Field("shadowDistance", &DirectionalLight::shadowDistance)
        .Field("shadowStrength", &DirectionalLight::shadowStrength);
}

}  // namespace engine
