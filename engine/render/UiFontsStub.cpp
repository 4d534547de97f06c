#include "engine/render/UiHook.h"

// Until the ImGui layer lands there is no context: no font, no textures.
namespace engine {
ImFont* UiDrawHook::Font(float) { return nullptr; }
void* UiDrawHook::Texture(std::string_view) { return nullptr; }
}  // namespace engine
