#include "engine/render/UiHook.h"

#include <utility>

namespace engine {
namespace {
UiDrawHook::Callback& TheCallback() {
    static UiDrawHook::Callback cb;
    return cb;
}
bool frameActive = false;
UiDrawHook::FontProvider fontProvider = nullptr;
UiDrawHook::TextureProvider textureProvider = nullptr;
}  // namespace

void UiDrawHook::Set(Callback callback) { TheCallback() = std::move(callback); }
UiDrawHook::Callback UiDrawHook::Get() { return TheCallback(); }
bool UiDrawHook::IsSet() { return static_cast<bool>(TheCallback()); }
void UiDrawHook::Draw(float screenW, float screenH) {
    if (TheCallback()) TheCallback()(screenW, screenH);
}
bool UiDrawHook::FrameActive() { return frameActive; }
void UiDrawHook::SetFrameActive(bool on) { frameActive = on; }
void UiDrawHook::SetProviders(FontProvider font, TextureProvider texture) {
    fontProvider = font;
    textureProvider = texture;
}
ImFont* UiDrawHook::Font(float sizePx) { return fontProvider ? fontProvider(sizePx) : nullptr; }
void* UiDrawHook::Texture(std::string_view spriteName) {
    return textureProvider ? textureProvider(spriteName) : nullptr;
}

}  // namespace engine
