/*
 * Holds the UI callback, the provider pointers and the frame's folded covers as state shared by
 * the whole process. Lookups forward to a provider and give null or false while it is unset.
 * BeginCovers has to run before a frame's FoldCover calls, and Covers is read after them.
 */
#include "engine/render/UiHook.h"

#include <utility>

namespace engine {
namespace {
// Built on first use, so Set also works from another file's static initialiser.
UiDrawHook::Callback& TheCallback() {
    static UiDrawHook::Callback cb;
    return cb;
}
bool frameActive = false;
UiDrawHook::FontProvider fontProvider = nullptr;
UiDrawHook::TextureProvider textureProvider = nullptr;
UiDrawHook::AtlasProvider atlasProvider = nullptr;
bool coversFoldable = false;
UiDrawHook::ColorTransform covers;
}  // namespace

void UiDrawHook::Set(Callback callback) { TheCallback() = std::move(callback); }
UiDrawHook::Callback UiDrawHook::Get() { return TheCallback(); }
bool UiDrawHook::IsSet() { return static_cast<bool>(TheCallback()); }
void UiDrawHook::Draw(float screenW, float screenH) {
    if (TheCallback()) TheCallback()(screenW, screenH);
}
bool UiDrawHook::FrameActive() { return frameActive; }
void UiDrawHook::SetFrameActive(bool on) { frameActive = on; }
// Leaves atlasProvider as it is; that one is cleared separately, through
// SetAtlasProvider(nullptr).
void UiDrawHook::SetProviders(FontProvider font, TextureProvider texture) {
    fontProvider = font;
    textureProvider = texture;
}
ImFont* UiDrawHook::Font(float sizePx) { return fontProvider ? fontProvider(sizePx) : nullptr; }
void* UiDrawHook::Texture(std::string_view spriteName) {
    return textureProvider ? textureProvider(spriteName) : nullptr;
}
void UiDrawHook::SetAtlasProvider(AtlasProvider atlas) { atlasProvider = atlas; }
UiDrawHook::AtlasProvider UiDrawHook::GetAtlasProvider() { return atlasProvider; }
bool UiDrawHook::AtlasCopy(std::string_view spriteName, float sizePx, AtlasSprite& out) {
    return atlasProvider && atlasProvider(spriteName, sizePx, out);
}

void UiDrawHook::BeginCovers(bool foldable) {
    coversFoldable = foldable;
    covers = {};
}
bool UiDrawHook::CoversFoldable() { return coversFoldable; }
// Folds whatever coversFoldable says; that check is the caller's.
void UiDrawHook::FoldCover(float r, float g, float b, float a) {
    // x -> x * (1 - a) + c * a, after what was there: (x * m + k) * (1 - a) + c * a.
    const float c[3] = {r, g, b};
    // Order matters: white at 0.5, then black at 0.5, gives mul 0.25 and add 0.25; the reverse
    // gives add 0.5.
    for (int i = 0; i < 3; ++i) {
        covers.mul[i] *= 1.0f - a;
        covers.add[i] = covers.add[i] * (1.0f - a) + c[i] * a;
    }
}
// A reference to the live state, so the next BeginCovers resets what it shows.
const UiDrawHook::ColorTransform& UiDrawHook::Covers() { return covers; }

}  // namespace engine
