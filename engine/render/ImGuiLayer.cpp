#include "engine/render/ImGuiLayer.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>  // ImFileLoadToMemory
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <future>
#include <mutex>
#include <system_error>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/ProgramCache.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprites.h"
#include "engine/render/UiHook.h"

namespace engine {

// The interface's fonts, rasterised into an atlas of coverage in memory. Nothing of it needs a
// GL context, so it can be made on a thread of its own while the GL driver loads.
struct ImGuiLayer::FontBake {
    ImFontAtlas atlas;
    ImVector<ImWchar> ranges;  // the atlas keeps a pointer to them
    ImFont* fonts[std::size(kFontSizes)] = {};
    // Where each copy of each atlas sprite lies, by sprite then size.
    struct Copy {
        ImVec2 uv0, uv1;
    };
    Copy copies[std::size(kAtlasSprites)][std::size(kAtlasSpriteSizes)] = {};
    bool fallback = false;  // the font file is missing: ImGui's own font, without Cyrillic or ∞
    bool built = false;
    double seconds = 0;
};

ImGuiLayer::ImGuiLayer() = default;
ImGuiLayer::~ImGuiLayer() { Shutdown(); }
namespace {
ImGuiLayer* gCurrent = nullptr;

// A bake started ahead of the window (PrepareFonts); Init takes it. std::async's future joins
// its thread when it is dropped, so a run that never opens a window still waits for it at exit.
std::mutex gPreparedMutex;
std::future<std::unique_ptr<ImGuiLayer::FontBake>> gPrepared;
}  // namespace

const char* ImGuiLayer::FontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

// ImGui counts its allocations in the current context: the bake must not run on one thread while
// another has a context current. Init waits for any bake before it makes its context.
std::unique_ptr<ImGuiLayer::FontBake> ImGuiLayer::BakeFonts() {
    const auto begin = std::chrono::steady_clock::now();
    auto bake = std::make_unique<FontBake>();
    ImFontAtlas& atlas = bake->atlas;
    // The atlas is as tall as its glyphs need, not the next power of two (a third less here): GL
    // 3.3 takes any size, and ImGui's texture has no mipmaps to want one.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    // Latin-1 and the Cyrillic and Cyrillic Supplement blocks: every living language written in
    // Cyrillic. ImGui's Cyrillic ranges also hold the combining letters of Church Slavonic and
    // the historic letters far up at U+A640, which the game never writes; each font's glyph index
    // is as long as its highest character, so those would cost more than all the rest.
    static const ImWchar kRanges[] = {0x0020, 0x00FF, 0x0400, 0x052F, 0};
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(kRanges);
    builder.AddChar(static_cast<ImWchar>(0x221E));  // ∞
    builder.BuildRanges(&bake->ranges);

    // Every size is cut from the same file: it is read once and handed to each, and freed once
    // the atlas is built, rather than kept six times over for the life of the window.
    size_t fileSize = 0;
    void* file = ImFileLoadToMemory(FontPath(), "rb", &fileSize, 0);
    if (file) {
        for (std::size_t i = 0; i < std::size(kFontSizes); ++i) {
            ImFontConfig cfg;
            cfg.FontDataOwnedByAtlas = false;
            // Large sizes need no horizontal oversampling; it only grows the atlas.
            cfg.OversampleH = kFontSizes[i] >= 40 ? 1 : 2;
            cfg.OversampleV = 1;
            bake->fonts[i] = atlas.AddFontFromMemoryTTF(file, static_cast<int>(fileSize),
                                                        kFontSizes[i], &cfg, bake->ranges.Data);
        }
    }
    if (!bake->fonts[0]) {
        bake->fallback = true;
        ImFont* f = atlas.AddFontDefault();
        for (ImFont*& slot : bake->fonts) slot = f;
    }
    constexpr int kCopyMargin = 1;
    int copyRects[std::size(kAtlasSprites)][std::size(kAtlasSpriteSizes)];
    for (std::size_t s = 0; s < std::size(kAtlasSprites); ++s)
        for (std::size_t i = 0; i < std::size(kAtlasSpriteSizes); ++i)
            copyRects[s][i] = atlas.AddCustomRectRegular(kAtlasSpriteSizes[i] + 2 * kCopyMargin,
                                                         kAtlasSpriteSizes[i] + 2 * kCopyMargin);
    bake->built = atlas.Build();
    if (bake->built) {
        // The atlas is coverage, sampled as white with it as alpha: just what the sprites are.
        unsigned char* texels = nullptr;
        int width = 0, height = 0;
        atlas.GetTexDataAsAlpha8(&texels, &width, &height);
        SpriteImage image;
        for (std::size_t s = 0; s < std::size(kAtlasSprites); ++s)
            for (std::size_t i = 0; i < std::size(kAtlasSpriteSizes); ++i) {
                const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(copyRects[s][i]);
                if (!rect || !rect->IsPacked() ||
                    !Sprites::MakeBuiltIn(kAtlasSprites[s], kAtlasSpriteSizes[i], kCopyMargin,
                                          image))
                    continue;
                for (int y = 0; y < image.height; ++y)
                    for (int x = 0; x < image.width; ++x)
                        texels[static_cast<std::size_t>(rect->Y + y) * width + rect->X + x] =
                            image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3];
                // The quad samples the shape's own square; the margin is only filtered into it.
                const ImVec2 scale = atlas.TexUvScale;
                bake->copies[s][i].uv0 =
                    ImVec2((rect->X + kCopyMargin) * scale.x, (rect->Y + kCopyMargin) * scale.y);
                bake->copies[s][i].uv1 =
                    ImVec2((rect->X + kCopyMargin + kAtlasSpriteSizes[i]) * scale.x,
                           (rect->Y + kCopyMargin + kAtlasSpriteSizes[i]) * scale.y);
            }
    }
    // The glyphs live in the fonts now; what they were made from is no longer needed.
    atlas.ClearInputData();
    if (file) IM_FREE(file);
    bake->seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return bake;
}

void ImGuiLayer::PrepareFonts() {
    std::lock_guard<std::mutex> lock(gPreparedMutex);
    if (gPrepared.valid()) return;
    try {
        gPrepared = std::async(std::launch::async, &ImGuiLayer::BakeFonts);
    } catch (const std::system_error&) {
        // No thread to be had: Init bakes the fonts itself.
    }
}

void ImGuiLayer::WaitPreparedFonts() {
    std::lock_guard<std::mutex> lock(gPreparedMutex);
    if (gPrepared.valid()) gPrepared.wait();
}

void ImGuiLayer::DropPreparedFonts() {
    std::future<std::unique_ptr<FontBake>> pending;
    {
        std::lock_guard<std::mutex> lock(gPreparedMutex);
        pending = std::move(gPrepared);
    }
    if (pending.valid()) pending.get();
}

std::unique_ptr<ImGuiLayer::FontBake> ImGuiLayer::TakeFonts(bool& prepared, double& waited) {
    std::future<std::unique_ptr<FontBake>> pending;
    {
        std::lock_guard<std::mutex> lock(gPreparedMutex);
        pending = std::move(gPrepared);
    }
    prepared = pending.valid();
    waited = 0;
    if (!prepared) return BakeFonts();
    const auto begin = std::chrono::steady_clock::now();
    std::unique_ptr<FontBake> bake = pending.get();
    waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return bake;
}

bool ImGuiLayer::Init(SDL_Window* window, void* glContext, Renderer& renderer, std::string* error) {
    if (context_) return true;
    bool prepared = false;
    double waited = 0;
    fonts_ = TakeFonts(prepared, waited);
    fontFacts_ = {prepared, fonts_->seconds, waited};
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext(&fonts_->atlas);
    ImGui::SetCurrentContext(context_);
    renderer_ = &renderer;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini next to wherever the game was started
    io.LogFilename = nullptr;
    if (fonts_->fallback)
        Log::Error(std::string("UI font ") + FontPath() +
                   " is missing (install fonts-dejavu-core); text falls back to ImGui's font "
                   "without Cyrillic or ∞");
    io.FontDefault = fonts_->fonts[1];
    if (!fonts_->built) {
        if (error) *error = "the UI font atlas could not be built";
        Shutdown();
        return false;
    }

    sdlBackend_ = ImGui_ImplSDL2_InitForOpenGL(window, glContext);
    glBackend_ = sdlBackend_ && CreateDeviceObjects();
    if (!glBackend_ || !CreateFontTexture()) {
        if (error) *error = "the ImGui SDL2/OpenGL3 backends did not start";
        Shutdown();
        return false;
    }
    fontFacts_.atlasWidth = fonts_->atlas.TexWidth;
    fontFacts_.atlasHeight = fonts_->atlas.TexHeight;
    char line[160];
    std::snprintf(line, sizeof line,
                  "ui: font atlas %dx%d, %zu sizes and %zu sprite copies, baked %s in %.3f s",
                  fontFacts_.atlasWidth, fontFacts_.atlasHeight, std::size(kFontSizes),
                  std::size(kAtlasSprites) * std::size(kAtlasSpriteSizes),
                  prepared ? "ahead" : "in place", fontFacts_.bakeSeconds);
    Log::Debug(line);
    gCurrent = this;
    UiDrawHook::SetProviders(&ImGuiLayer::FontFor, &ImGuiLayer::TextureFor);
    UiDrawHook::SetAtlasProvider(&ImGuiLayer::AtlasCopyFor);
    return true;
}

bool ImGuiLayer::HasGlyph(float sizePx, char32_t c) {
    ImFont* font = FontFor(sizePx);
    return font && c <= IM_UNICODE_CODEPOINT_MAX &&
           font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
}

std::uint64_t ImGuiLayer::AtlasChecksum() const {
    if (!context_ || !fonts_) return 0;
    const int w = fonts_->atlas.TexWidth, h = fonts_->atlas.TexHeight;
    std::vector<unsigned char> texels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D,
                  static_cast<GLuint>(reinterpret_cast<std::intptr_t>(fonts_->atlas.TexID)));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char t : texels) hash = (hash ^ t) * 1099511628211ull;
    return hash;
}

void ImGuiLayer::Shutdown() {
    if (!context_) {
        fonts_.reset();
        return;
    }
    ImGui::SetCurrentContext(context_);
    if (gCurrent == this) {
        UiDrawHook::SetProviders(nullptr, nullptr);
        UiDrawHook::SetAtlasProvider(nullptr);
        gCurrent = nullptr;
    }
    DestroyDeviceObjects();
    if (sdlBackend_) ImGui_ImplSDL2_Shutdown();
    glBackend_ = sdlBackend_ = false;
    ImGui::DestroyContext(context_);
    context_ = nullptr;
    laidOut_ = false;
    renderer_ = nullptr;
    // The context only borrowed the atlas: it goes once the context is gone.
    fonts_.reset();
}

void ImGuiLayer::ProcessEvent(const SDL_Event& e) {
    if (context_) ImGui_ImplSDL2_ProcessEvent(&e);
}

void ImGuiLayer::DrawFrame(int drawableWidth, int drawableHeight, float pixelScale,
                           const char* overlayText) {
    BuildFrame(drawableWidth, drawableHeight, pixelScale, overlayText);
    SubmitFrame();
}

void ImGuiLayer::BuildFrame(int drawableWidth, int drawableHeight, float pixelScale,
                            const char* overlayText) {
    LayOutFrame(drawableWidth, drawableHeight, pixelScale);
    EndFrame(overlayText);
}

void ImGuiLayer::LayOutFrame(int drawableWidth, int drawableHeight, float pixelScale) {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    // Laid out again before it was drawn: the newer layout wins.
    if (laidOut_) ImGui::EndFrame();
    ImGui_ImplSDL2_NewFrame();
    // The backend sets window points; the game lays out in drawable pixels.
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(drawableWidth), static_cast<float>(drawableHeight));
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    if (io.MousePos.x > -FLT_MAX)
        io.MousePos = ImVec2(io.MousePos.x * pixelScale, io.MousePos.y * pixelScale);
    ImGui::NewFrame();
    UiDrawHook::SetFrameActive(true);
    UiDrawHook::Draw(io.DisplaySize.x, io.DisplaySize.y);
    UiDrawHook::SetFrameActive(false);
    laidOut_ = true;
    laidOutScale_ = pixelScale;
}

void ImGuiLayer::EndFrame(const char* overlayText) {
    if (!context_ || !laidOut_) return;
    laidOut_ = false;
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    if (overlayText && *overlayText) {
        ImDrawList* dl = ImGui::GetForegroundDrawList();
        ImFont* font = fonts_->fonts[1];
        const float size = 20.0f * std::max(laidOutScale_, 1.0f);
        // The bottom right corner: the game's counters are along the top, the stick bottom left.
        const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, overlayText);
        const ImVec2 at(io.DisplaySize.x - extent.x - 12.0f, io.DisplaySize.y - extent.y - 12.0f);
        dl->AddRectFilled(ImVec2(at.x - 4, at.y - 4), ImVec2(at.x + extent.x + 4, at.y + extent.y + 4),
                          IM_COL32(0, 0, 0, 160), 4.0f);
        dl->AddText(font, size, at, IM_COL32(255, 255, 255, 255), overlayText);
    }
    ImGui::Render();
}

void ImGuiLayer::SubmitFrame() {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    lastFrame_ = {};
    ImDrawData* data = ImGui::GetDrawData();
    if (!data) return;
    // A handful of textures at most: a fixed list keeps the count free of allocation (past
    // sixteen distinct ones a texture met again may be counted again).
    ImTextureID seen[16];
    int distinct = 0;
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer) {
            if (cmd.ElemCount == 0 || cmd.UserCallback) continue;
            ++lastFrame_.draws;
            if (std::find(seen, seen + distinct, cmd.TextureId) != seen + distinct) continue;
            ++lastFrame_.textures;
            if (distinct < static_cast<int>(std::size(seen))) seen[distinct++] = cmd.TextureId;
        }
    RenderDrawData(*data);
}

// The atlas of every baked size is 2048 x 1224 texels of coverage. ImGui's OpenGL backend would
// keep it as RGBA (white with the coverage as alpha): a 10 MB copy in memory to make a 10 MB
// texture, besides the 2.4 MB of coverage. One channel with a swizzle samples the same (1, 1, 1,
// coverage) for a quarter of that, and the copy in memory is freed once it is uploaded.
bool ImGuiLayer::CreateFontTexture() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    unsigned char* coverage = nullptr;
    int width = 0, height = 0;
    atlas->GetTexDataAsAlpha8(&coverage, &width, &height);
    if (!coverage) return false;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    fontTexture_ = tex;
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, coverage);
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    atlas->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(tex)));
    atlas->ClearTexData();
    GLuint solid = 0;
    glGenTextures(1, &solid);
    solidTexture_ = solid;
    glBindTexture(GL_TEXTURE_2D, solid);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    // Unsized with BGRA data: Mesa keeps it as B8G8R8A8.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, white);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return true;
}

namespace {
// ImGui's own shader for GLSL 3.30, to the letter: the interface looks as it always has.
const char* kUiVs = R"(#version 330 core
uniform mat4 ProjMtx;
layout (location = 0) in vec2 Position;
layout (location = 1) in vec2 UV;
layout (location = 2) in vec4 Color;
out vec2 Frag_UV;
out vec4 Frag_Color;
void main()
{
    Frag_UV = UV;
    Frag_Color = Color;
    gl_Position = ProjMtx * vec4(Position.xy,0,1);
}
)";
const char* kUiFs = R"(#version 330 core
uniform sampler2D Texture;
in vec2 Frag_UV;
in vec4 Frag_Color;
layout (location = 0) out vec4 Out_Color;
void main()
{
    Out_Color = Frag_Color * texture(Texture, Frag_UV.st);
}
)";
}  // namespace

bool ImGuiLayer::CreateDeviceObjects() {
    std::string why;
    program_ = ProgramCache::Link(kUiVs, kUiFs, &why);
    if (!program_) {
        Log::Error("user interface: " + why);
        return false;
    }
    projLocation_ = glGetUniformLocation(program_, "ProjMtx");
    textureLocation_ = glGetUniformLocation(program_, "Texture");
    GLint boundVao = 0, boundVbo = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &boundVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &boundVbo);
    GLuint vao = 0, buffers[2] = {0, 0};
    glGenVertexArrays(1, &vao);
    glGenBuffers(2, buffers);
    vao_ = vao;
    vbo_ = buffers[0];
    ibo_ = buffers[1];
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);  // part of the VAO's state
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(IM_OFFSETOF(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(IM_OFFSETOF(ImDrawVert, uv)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(IM_OFFSETOF(ImDrawVert, col)));
    glBindVertexArray(static_cast<GLuint>(boundVao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(boundVbo));
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = "ballarena_gl33";
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    return true;
}

void ImGuiLayer::DestroyDeviceObjects() {
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
    if (program_) glDeleteProgram(program_);
    if (fontTexture_) glDeleteTextures(1, &fontTexture_);
    if (solidTexture_) glDeleteTextures(1, &solidTexture_);
    vao_ = vbo_ = ibo_ = program_ = fontTexture_ = solidTexture_ = 0;
    vboBytes_ = iboBytes_ = 0;
    if (context_) {
        ImGuiIO& io = ImGui::GetIO();
        io.BackendRendererName = nullptr;
        io.BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
        io.Fonts->SetTexID(nullptr);
    }
}

// The state ImGui's backend sets for its pass (blended, unculled, no depth, scissored), and what
// it puts back afterwards, so that the renderer's next frame starts from what it left.
void ImGuiLayer::RenderDrawData(const ImDrawData& data) {
    const int fbWidth = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
    const int fbHeight = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
    if (fbWidth <= 0 || fbHeight <= 0 || !program_) return;

    GLint lastProgram = 0, lastTexture = 0, lastVao = 0, lastArrayBuffer = 0, lastActive = 0;
    GLint lastViewport[4], lastScissor[4];
    GLint lastSrcRgb = 0, lastDstRgb = 0, lastSrcAlpha = 0, lastDstAlpha = 0;
    GLint lastEqRgb = 0, lastEqAlpha = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &lastActive);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_CURRENT_PROGRAM, &lastProgram);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &lastTexture);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &lastVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &lastArrayBuffer);
    glGetIntegerv(GL_VIEWPORT, lastViewport);
    glGetIntegerv(GL_SCISSOR_BOX, lastScissor);
    glGetIntegerv(GL_BLEND_SRC_RGB, &lastSrcRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &lastDstRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &lastSrcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &lastDstAlpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &lastEqRgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &lastEqAlpha);
    const GLboolean lastBlend = glIsEnabled(GL_BLEND), lastCull = glIsEnabled(GL_CULL_FACE),
                    lastDepth = glIsEnabled(GL_DEPTH_TEST),
                    lastStencil = glIsEnabled(GL_STENCIL_TEST),
                    lastScissorTest = glIsEnabled(GL_SCISSOR_TEST),
                    lastRestart = glIsEnabled(GL_PRIMITIVE_RESTART);
    GLint lastPolygon[2];
    glGetIntegerv(GL_POLYGON_MODE, lastPolygon);
    GLint lastSampler = 0;
    glGetIntegerv(GL_SAMPLER_BINDING, &lastSampler);

    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_PRIMITIVE_RESTART);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glViewport(0, 0, fbWidth, fbHeight);
    const float l = data.DisplayPos.x, r = data.DisplayPos.x + data.DisplaySize.x;
    const float t = data.DisplayPos.y, b = data.DisplayPos.y + data.DisplaySize.y;
    const float ortho[4][4] = {
        {2.0f / (r - l), 0.0f, 0.0f, 0.0f},
        {0.0f, 2.0f / (t - b), 0.0f, 0.0f},
        {0.0f, 0.0f, -1.0f, 0.0f},
        {(r + l) / (l - r), (t + b) / (b - t), 0.0f, 1.0f},
    };
    glUseProgram(program_);
    glUniform1i(textureLocation_, 0);
    glUniformMatrix4fv(projLocation_, 1, GL_FALSE, &ortho[0][0]);
    glBindSampler(0, 0);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);

    const ImVec2 clipOff = data.DisplayPos, clipScale = data.FramebufferScale;
    const ImVec2 whiteUv = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const GLenum indexType = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList* list = data.CmdLists[n];
        const auto vtxBytes = static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert);
        const auto idxBytes = static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx);
        // Grown, never shrunk: steady frames allocate nothing.
        if (vboBytes_ < vtxBytes) {
            vboBytes_ = vtxBytes;
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboBytes_), nullptr,
                         GL_STREAM_DRAW);
        }
        if (iboBytes_ < idxBytes) {
            iboBytes_ = idxBytes;
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(iboBytes_), nullptr,
                         GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vtxBytes),
                        list->VtxBuffer.Data);
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(idxBytes),
                        list->IdxBuffer.Data);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                // The game's draw hooks give no callbacks; one would be honoured as ImGui's own.
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
                continue;
            }
            const ImVec2 clipMin((cmd.ClipRect.x - clipOff.x) * clipScale.x,
                                 (cmd.ClipRect.y - clipOff.y) * clipScale.y);
            const ImVec2 clipMax((cmd.ClipRect.z - clipOff.x) * clipScale.x,
                                 (cmd.ClipRect.w - clipOff.y) * clipScale.y);
            if (clipMax.x <= clipMin.x || clipMax.y <= clipMin.y) continue;
            glScissor(static_cast<int>(clipMin.x), static_cast<int>(fbHeight - clipMax.y),
                      static_cast<int>(clipMax.x - clipMin.x),
                      static_cast<int>(clipMax.y - clipMin.y));
            const auto texture =
                static_cast<GLuint>(reinterpret_cast<std::intptr_t>(cmd.GetTexID()));
            auto drawRun = [&](unsigned first, unsigned end, GLuint runTexture) {
                glBindTexture(GL_TEXTURE_2D, runTexture);
                glDrawElementsBaseVertex(
                    GL_TRIANGLES, static_cast<GLsizei>(end - first), indexType,
                    reinterpret_cast<void*>(static_cast<std::intptr_t>(
                        (cmd.IdxOffset + first) * sizeof(ImDrawIdx))),
                    static_cast<GLint>(cmd.VtxOffset));
            };
            if (texture != fontTexture_ || !solidTexture_) {
                drawRun(0, cmd.ElemCount, texture);
                continue;
            }
            // Runs of plain triangles (all three corners on the white texel) and of the rest,
            // in their order, so that what is drawn over what stays as it was.
            const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* vtx = list->VtxBuffer.Data + cmd.VtxOffset;
            auto plain = [&](unsigned i) {
                for (unsigned k = i; k < i + 3; ++k) {
                    const ImVec2 uv = vtx[idx[k]].uv;
                    if (uv.x != whiteUv.x || uv.y != whiteUv.y) return false;
                }
                return true;
            };
            unsigned first = 0;
            bool runPlain = cmd.ElemCount >= 3 && plain(0);
            for (unsigned i = 3; i + 3 <= cmd.ElemCount; i += 3) {
                const bool p = plain(i);
                if (p == runPlain) continue;
                drawRun(first, i, runPlain ? solidTexture_ : texture);
                first = i;
                runPlain = p;
            }
            drawRun(first, cmd.ElemCount, runPlain ? solidTexture_ : texture);
        }
    }

    glUseProgram(static_cast<GLuint>(lastProgram));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(lastTexture));
    glBindSampler(0, static_cast<GLuint>(lastSampler));
    glActiveTexture(static_cast<GLenum>(lastActive));
    glBindVertexArray(static_cast<GLuint>(lastVao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(lastArrayBuffer));
    glBlendEquationSeparate(static_cast<GLenum>(lastEqRgb), static_cast<GLenum>(lastEqAlpha));
    glBlendFuncSeparate(static_cast<GLenum>(lastSrcRgb), static_cast<GLenum>(lastDstRgb),
                        static_cast<GLenum>(lastSrcAlpha), static_cast<GLenum>(lastDstAlpha));
    auto restore = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
    restore(GL_BLEND, lastBlend);
    restore(GL_CULL_FACE, lastCull);
    restore(GL_DEPTH_TEST, lastDepth);
    restore(GL_STENCIL_TEST, lastStencil);
    restore(GL_SCISSOR_TEST, lastScissorTest);
    restore(GL_PRIMITIVE_RESTART, lastRestart);
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(lastPolygon[0]));
    glViewport(lastViewport[0], lastViewport[1], lastViewport[2], lastViewport[3]);
    glScissor(lastScissor[0], lastScissor[1], lastScissor[2], lastScissor[3]);
}

ImFont* ImGuiLayer::FontFor(float sizePx) {
    if (!gCurrent) return nullptr;
    for (std::size_t i = 0; i < std::size(kFontSizes); ++i)
        if (kFontSizes[i] >= sizePx) return gCurrent->fonts_->fonts[i];
    return gCurrent->fonts_->fonts[std::size(kFontSizes) - 1];
}

void* ImGuiLayer::TextureFor(std::string_view sprite) {
    if (!gCurrent || !gCurrent->renderer_) return nullptr;
    return reinterpret_cast<void*>(
        static_cast<std::intptr_t>(gCurrent->renderer_->Texture(sprite)));
}

bool ImGuiLayer::AtlasCopyFor(std::string_view sprite, float sizePx, UiDrawHook::AtlasSprite& out) {
    if (!gCurrent || !gCurrent->fonts_) return false;
    const FontBake& bake = *gCurrent->fonts_;
    for (std::size_t s = 0; s < std::size(kAtlasSprites); ++s) {
        if (sprite != kAtlasSprites[s]) continue;
        for (std::size_t i = 0; i < std::size(kAtlasSpriteSizes); ++i) {
            if (static_cast<float>(kAtlasSpriteSizes[i]) < sizePx) continue;
            const FontBake::Copy& c = bake.copies[s][i];
            if (c.uv1.x <= c.uv0.x) return false;  // not packed
            out.texture = reinterpret_cast<void*>(bake.atlas.TexID);
            out.u0 = c.uv0.x;
            out.v0 = c.uv0.y;
            out.u1 = c.uv1.x;
            out.v1 = c.uv1.y;
            out.size = kAtlasSpriteSizes[i];
            return true;
        }
        return false;
    }
    return false;
}

}  // namespace engine
