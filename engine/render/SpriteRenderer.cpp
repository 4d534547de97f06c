#include "engine/render/SpriteRenderer.h"

#include "engine/core/Log.h"
#include "engine/data/Registry.h"
#include "engine/render/Sprites.h"

namespace engine {

void SpriteRenderer::OnCreate() {
    Join(this);
    // Checked here as well as when drawing, so that a misspelt sprite shows up in headless runs.
    if (!Sprites::Exists(sprite))
        Log::Error("SpriteRenderer on '" + Name() + "': no sprite '" + sprite +
                   "' (a built-in name or assets/sprites/NAME.png); it draws white");
}

void SpriteRenderer::Register(Registry& r) {
    r.Component<SpriteRenderer>("SpriteRenderer")
        .Field("sprite", &SpriteRenderer::sprite)
        .Field("color", &SpriteRenderer::color)
        .Field("size", &SpriteRenderer::size)
        .Field("billboard", &SpriteRenderer::billboard);
}

}  // namespace engine
