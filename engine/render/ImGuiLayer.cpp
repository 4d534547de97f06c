#include "engine/render/ImGuiLayer.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/render/Renderer.h"
#include "engine/render/UiHook.h"

namespace engine {

struct ImGuiLayer::GlyphRanges {
    ImVector<ImWchar> ranges;
};

ImGuiLayer::ImGuiLayer() : glyphRanges_(std::make_unique<GlyphRanges>()) {}
ImGuiLayer::~ImGuiLayer() { Shutdown(); }
namespace {
ImGuiLayer* gCurrent = nullptr;
}

const char* ImGuiLayer::FontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

bool ImGuiLayer::Init(SDL_Window* window, void* glContext, Renderer& renderer, std::string* error) {
    if (context_) return true;
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    renderer_ = &renderer;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini next to wherever the game was started
    io.LogFilename = nullptr;

    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(io.Fonts->GetGlyphRangesDefault());
    builder.AddRanges(io.Fonts->GetGlyphRangesCyrillic());
    builder.AddChar(static_cast<ImWchar>(0x221E));  // ∞
    builder.BuildRanges(&glyphRanges_->ranges);

    std::error_code ec;
    if (std::filesystem::is_regular_file(FontPath(), ec)) {
        for (std::size_t i = 0; i < std::size(kFontSizes); ++i) {
            ImFontConfig cfg;
            // Large sizes need no horizontal oversampling; it only grows the atlas.
            cfg.OversampleH = kFontSizes[i] >= 40 ? 1 : 2;
            cfg.OversampleV = 1;
            fonts_[i] =
                io.Fonts->AddFontFromFileTTF(FontPath(), kFontSizes[i], &cfg, glyphRanges_->ranges.Data);
        }
    }
    if (!fonts_[0]) {
        Log::Error(std::string("UI font ") + FontPath() +
                   " is missing (install fonts-dejavu-core); text falls back to ImGui's font "
                   "without Cyrillic or ∞");
        ImFont* f = io.Fonts->AddFontDefault();
        for (ImFont*& slot : fonts_) slot = f;
    }
    io.FontDefault = fonts_[1];
    if (!io.Fonts->Build()) {
        if (error) *error = "the UI font atlas could not be built";
        Shutdown();
        return false;
    }

    sdlBackend_ = ImGui_ImplSDL2_InitForOpenGL(window, glContext);
    glBackend_ = sdlBackend_ && ImGui_ImplOpenGL3_Init("#version 330 core");
    if (!glBackend_ || !CreateFontTexture()) {
        if (error) *error = "the ImGui SDL2/OpenGL3 backends did not start";
        Shutdown();
        return false;
    }
    gCurrent = this;
    UiDrawHook::SetProviders(&ImGuiLayer::FontFor, &ImGuiLayer::TextureFor);
    return true;
}

void ImGuiLayer::Shutdown() {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    if (gCurrent == this) {
        UiDrawHook::SetProviders(nullptr, nullptr);
        gCurrent = nullptr;
    }
    if (glBackend_) ImGui_ImplOpenGL3_Shutdown();
    if (sdlBackend_) ImGui_ImplSDL2_Shutdown();
    glBackend_ = sdlBackend_ = false;
    ImGui::DestroyContext(context_);
    context_ = nullptr;
    renderer_ = nullptr;
    for (ImFont*& f : fonts_) f = nullptr;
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
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    ImGui_ImplOpenGL3_NewFrame();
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
    if (overlayText && *overlayText) {
        ImDrawList* dl = ImGui::GetForegroundDrawList();
        ImFont* font = fonts_[1];
        const float size = 20.0f * std::max(pixelScale, 1.0f);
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
    if (ImDrawData* data = ImGui::GetDrawData()) ImGui_ImplOpenGL3_RenderDrawData(data);
}

// The atlas of every baked size is 2048 x 2048 texels of coverage. The OpenGL backend would keep
// it as RGBA (white with the coverage as alpha): a 16 MB copy in memory to make a 16 MB texture,
// besides the 4 MB of coverage. One channel with a swizzle samples the same (1, 1, 1, coverage)
// for a quarter of that, and the copies in memory are freed once it is uploaded.
bool ImGuiLayer::CreateFontTexture() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    unsigned char* coverage = nullptr;
    int width = 0, height = 0;
    atlas->GetTexDataAsAlpha8(&coverage, &width, &height);
    if (!coverage) return false;
    // The backend makes its device objects, its font texture among them, from the RGBA data it
    // finds: it is handed one white texel, and the real texture is filled in below.
    unsigned int texel = 0xFFFFFFFFu;
    atlas->TexPixelsRGBA32 = &texel;
    atlas->TexWidth = atlas->TexHeight = 1;
    const bool made = ImGui_ImplOpenGL3_CreateDeviceObjects();
    atlas->TexPixelsRGBA32 = nullptr;
    atlas->TexWidth = width;
    atlas->TexHeight = height;
    if (!made) return false;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(atlas->TexID)));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, coverage);
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    atlas->ClearTexData();
    return true;
}

ImFont* ImGuiLayer::FontFor(float sizePx) {
    if (!gCurrent) return nullptr;
    for (std::size_t i = 0; i < std::size(kFontSizes); ++i)
        if (kFontSizes[i] >= sizePx) return gCurrent->fonts_[i];
    return gCurrent->fonts_[std::size(kFontSizes) - 1];
}

void* ImGuiLayer::TextureFor(std::string_view sprite) {
    if (!gCurrent || !gCurrent->renderer_) return nullptr;
    return reinterpret_cast<void*>(
        static_cast<std::intptr_t>(gCurrent->renderer_->Texture(sprite)));
}

}  // namespace engine
