#pragma once

// A textured quad in the world, in the object's local x-y plane (its front faces -z, towards a
// camera looking along +z), drawn from both sides and blended. With billboard on it turns to face
// the camera instead. Sprites are images under assets/sprites/NAME.png or the built-in "ring",
// "circle", "arrow", "particle" and "white".

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/RenderWorld.h"

namespace engine {

class Registry;

class SpriteRenderer : public Component, Listed<SpriteRenderer> {
public:
    std::string sprite = "white";
    Color color = Color::White();
    Vector2 size{1.0f, 1.0f};  // world units, before the transform's scale
    bool billboard = false;

    Color GetColor() const { return color; }
    void SetColor(Color c) { color = c; }

    void OnCreate() override;
    void OnDestroy() override { Leave(this); }
    ~SpriteRenderer() override { Leave(this); }

    static void Register(Registry& r);
};

}  // namespace engine
