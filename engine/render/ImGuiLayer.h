#pragma once

// The Dear ImGui context of a window: the SDL2 and OpenGL3 backends, the DejaVu Sans font (default
// glyphs, Cyrillic, "∞") baked at a few sizes, and the frame around the UI draw callback. ImGui
// coordinates are set to drawable pixels (see UiHook.h), so the UI lays out in the same pixels as
// Screen and Input on any display scale.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/render/UiHook.h"

// ImGui stays inside the engine libraries that draw with it: this header names its types only.
struct ImFont;
struct ImGuiContext;
struct ImDrawData;
struct SDL_Window;
union SDL_Event;

namespace engine {

class Renderer;

class ImGuiLayer {
public:
    ImGuiLayer();
    ~ImGuiLayer();
    ImGuiLayer(const ImGuiLayer&) = delete;
    ImGuiLayer& operator=(const ImGuiLayer&) = delete;

    // The GL context must be current. The renderer supplies sprite textures to the UI.
    bool Init(SDL_Window* window, void* glContext, Renderer& renderer,
              std::string* error = nullptr);
    void Shutdown();

    void ProcessEvent(const SDL_Event& e);
    // NewFrame in drawable pixels, the UI draw callback, then `overlayText` (when not null) in
    // the bottom right corner over everything, Render into the bound framebuffer.
    void DrawFrame(int drawableWidth, int drawableHeight, float pixelScale,
                   const char* overlayText = nullptr);
    // DrawFrame in two halves: the UI laid out into ImGui's draw lists (no drawing), then drawn
    // into the bound framebuffer. Between them the caller may fold the full-screen covers the UI
    // asked for into a pass of its own (UiDrawHook::BeginCovers).
    void BuildFrame(int drawableWidth, int drawableHeight, float pixelScale,
                    const char* overlayText = nullptr);
    // BuildFrame in two halves, so that the UI can be laid out while the GL driver is busy with
    // something else: NewFrame and the UI draw callback, then the overlay text and Render.
    void LayOutFrame(int drawableWidth, int drawableHeight, float pixelScale);
    void EndFrame(const char* overlayText = nullptr);
    void SubmitFrame();

    // Starts rasterising the fonts on a thread of their own (no GL needed), so that the atlas is
    // ready by the time a window's context is made; the next Init takes it, waiting for it if it
    // is not done. Without it Init bakes them itself. Once per window: a second call before Init
    // does nothing.
    static void PrepareFonts();
    // Waits for a prepared bake that no Init took and frees it (before exit: a thread must not
    // outlive main).
    static void DropPreparedFonts();
    // Waits until a prepared bake is done, leaving it for the next Init.
    static void WaitPreparedFonts();

    // How the last Init came by its fonts: baked ahead by PrepareFonts or there and then, how
    // long the bake took (on whichever thread it ran) and how long Init waited for it.
    struct FontFacts {
        bool prepared = false;
        double bakeSeconds = 0;
        double waitSeconds = 0;
        int atlasWidth = 0, atlasHeight = 0;  // texels of the atlas texture
    };
    const FontFacts& Fonts() const { return fontFacts_; }

    // Whether the font baked for `sizePx` (as the UI picks it) has a glyph of its own for the
    // character (not the fallback); false without a started layer.
    static bool HasGlyph(float sizePx, char32_t c);

    // What the last SubmitFrame drew: ImGui's draw commands that drew something, and how many
    // distinct textures they sampled (the overlay text counts too).
    struct DrawFacts {
        int draws = 0;
        int textures = 0;
    };
    const DrawFacts& LastFrame() const { return lastFrame_; }
    // A checksum of the atlas texture as the GPU has it (read back: tests).
    std::uint64_t AtlasChecksum() const;

    // The built-in sprites the interface draws, and the sizes (texels across) of the copies of
    // each that the atlas holds: a quarter octave apart, so a copy is minified by at most a
    // fifth, which bilinear filtering does without mipmaps. None beyond the sprites' own images
    // (128): drawn larger, those are magnified, and a copy would sharpen their edge.
    static constexpr const char* kAtlasSprites[] = {"circle", "ring"};
    static constexpr int kAtlasSpriteSizes[] = {8,  10, 11, 13, 16, 19, 23,  27, 32,
                                                38, 45, 54, 64, 76, 91, 108, 128};

    // Pixel sizes the font is baked at.
    static constexpr float kFontSizes[] = {14, 20, 28, 40, 56, 80};
    static const char* FontPath();

    struct FontBake;

private:
    static std::unique_ptr<FontBake> BakeFonts();
    static std::unique_ptr<FontBake> TakeFonts(bool& prepared, double& waited);
    bool CreateFontTexture();
    static ImFont* FontFor(float sizePx);
    static void* TextureFor(std::string_view sprite);
    static bool AtlasCopyFor(std::string_view sprite, float sizePx, UiDrawHook::AtlasSprite& out);

    ImGuiContext* context_ = nullptr;
    bool laidOut_ = false;  // LayOutFrame ran and EndFrame has not yet
    float laidOutScale_ = 1.0f;
    Renderer* renderer_ = nullptr;
    std::unique_ptr<FontBake> fonts_;  // the atlas the context borrows; outlives it
    FontFacts fontFacts_;
    DrawFacts lastFrame_;
    bool sdlBackend_ = false;
    bool glBackend_ = false;
    // The interface's own GL objects: ImGui's OpenGL backend would compile its program from
    // source, and a process's first compile costs the driver more than the program itself
    // (ProgramCache.h); this one draws the same (its shader, state and order) from a binary.
    bool CreateDeviceObjects();
    void DestroyDeviceObjects();
    void RenderDrawData(const ImDrawData& data);
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, fontTexture_ = 0;
    // One white BGRA texel: the plain rectangles (panels, backings) are drawn from it instead of
    // the atlas's white texel (the same colour), as Mesa's software rasteriser only runs
    // rectangles that sample BGRA on its fast path.
    unsigned solidTexture_ = 0;
    int projLocation_ = -1, textureLocation_ = -1;
    std::size_t vboBytes_ = 0, iboBytes_ = 0;
};

}  // namespace engine
