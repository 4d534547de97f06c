#pragma once

// The seam between the window runner and the user-interface module.
//
// Each frame in a window the runner begins an ImGui frame, calls the registered UI draw callback,
// then renders ImGui over the 3D picture. ImGui coordinates are set to drawable pixels with the
// origin at the TOP left (ImGui's own convention): a point (x, y) of Input/Screen space is
// (x, Screen::Height() - y) in ImGui. io.DisplayFramebufferScale is 1.
//
// Headless there is no ImGui context and the callback is never called; UI components keep their
// state and read Input and Screen as usual.
//
// The font is DejaVu Sans with the default glyphs, Cyrillic and "∞" (U+221E), baked at a few
// pixel sizes; Font() picks the smallest baked size at or above the one asked for (draw it with
// ImDrawList::AddText(font, sizePx, ...) to scale it exactly).

#include <functional>
#include <string_view>

struct ImFont;

namespace engine {

class UiDrawHook {
public:
    // screenW, screenH: the drawable size in pixels (== Screen::Width()/Height()).
    using Callback = std::function<void(float screenW, float screenH)>;

    // One callback; setting another replaces it, an empty one removes it.
    static void Set(Callback callback);
    static bool IsSet();
    // The callback now in place (to put it back after a temporary change).
    static Callback Get();
    // Runner only: calls the callback inside the current ImGui frame.
    static void Draw(float screenW, float screenH);

    // True between the runner's ImGui NewFrame and Render (i.e. inside the callback).
    static bool FrameActive();
    // The UI font baked nearest at or above sizePx; null when there is no ImGui context.
    static ImFont* Font(float sizePx);
    // ImTextureID for a sprite (a file under assets/sprites/NAME.png, or the built-in "ring",
    // "circle", "white"); null headless or when the sprite cannot be loaded (logged once).
    static void* Texture(std::string_view spriteName);
    // A copy of a built-in sprite ("circle", "ring") baked into the font atlas at about the size
    // it is drawn at: drawn from there it shares the text's texture, so it joins the text's draw
    // instead of binding a texture of its own, and samples no more texels than it covers.
    struct AtlasSprite {
        void* texture = nullptr;  // the font atlas's ImTextureID
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        int size = 0;  // texels across the copy
    };
    // The smallest copy of at least sizePx texels; false headless, for a sprite not baked or a
    // size beyond the largest copy (the sprite's own texture serves those).
    static bool AtlasCopy(std::string_view spriteName, float sizePx, AtlasSprite& out);

    // Full-screen covers (a dim behind a menu, a fade). A cover over the whole screen is a
    // blended layer over every pixel, which a software rasteriser pays for in full; where the
    // scene is still to be stretched over the window (a render scale below 1), the runner lets
    // the UI fold such a cover into that pass instead: what the UI drew before the cover takes
    // the cover's colour transform itself (blending is linear, so the picture is the same), and
    // the runner hands Covers() to the stretch.
    struct ColorTransform {
        float mul[3] = {1, 1, 1};
        float add[3] = {0, 0, 0};
    };
    // Runner: before the UI is built, whether covers may be folded this frame; clears the last.
    static void BeginCovers(bool foldable);
    static bool CoversFoldable();
    // UI: a cover of colour (r, g, b) and opacity a over everything drawn so far.
    static void FoldCover(float r, float g, float b, float a);
    // The covers folded since BeginCovers, composed in order.
    static const ColorTransform& Covers();

    // Runner side. The window's ImGui layer provides the font and textures while it lives.
    static void SetFrameActive(bool on);
    using FontProvider = ImFont* (*)(float sizePx);
    using TextureProvider = void* (*)(std::string_view spriteName);
    static void SetProviders(FontProvider font, TextureProvider texture);
    using AtlasProvider = bool (*)(std::string_view spriteName, float sizePx, AtlasSprite& out);
    static void SetAtlasProvider(AtlasProvider atlas);
    static AtlasProvider GetAtlasProvider();
};

}  // namespace engine
