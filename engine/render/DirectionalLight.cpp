#include "engine/render/DirectionalLight.h"

#include "engine/data/Registry.h"

namespace engine {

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
