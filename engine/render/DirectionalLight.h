#pragma once

// Sunlight along the object's forward (+z), with a shadow map over the part of the world the main
// camera sees within shadowDistance. One light is used: the first active, enabled one.

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/RenderWorld.h"

namespace engine {

class Registry;

class DirectionalLight : public Component, Listed<DirectionalLight> {
public:
    Color color = Color::White();
    float intensity = 1.0f;
    // Light that reaches every surface regardless of direction, so shadowed sides are not black.
    Color ambientColor{0.35f, 0.38f, 0.45f, 1.0f};
    bool shadows = true;
    // World units in front of the main camera that receive shadows; a smaller value gives
    // sharper shadows from the same map.
    float shadowDistance = 40.0f;
    float shadowStrength = 0.7f;  // 0: no darkening, 1: black shadows

    Vector3 Direction() const { return GetTransform().Forward(); }

    void OnCreate() override { Join(this); }
    void OnDestroy() override { Leave(this); }
    // Debug overlay: the way the light travels, from the object's position.
    void OnDrawOverlay() override;
    ~DirectionalLight() override { Leave(this); }

    static void Register(Registry& r);
};

}  // namespace engine
