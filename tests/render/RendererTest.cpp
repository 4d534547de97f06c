// The renderer in a real OpenGL context (SDL's offscreen driver unless SDL_VIDEODRIVER says
// otherwise), checked through the pixels it draws. Skipped when no GL 3.3 context can be made, and
// failed instead when the CI variable is set.

#include "engine/render/Renderer.h"

#include <epoxy/gl.h>
#include <stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <new>

#include "RenderTestSupport.h"
#include "TestWindow.h"
#include "engine/app/WindowSurface.h"
#include "engine/core/Gizmos.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Meshes.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/ProgramCache.h"
#include "engine/render/SpriteRenderer.h"
#include "tests/TestEnvironment.h"
#include "tests/core/CountingAllocator.h"

using namespace engine;

namespace {

constexpr int kW = 320, kH = 240;

struct Rgb {
    int r, g, b;
    int Sum() const { return r + g + b; }
};

std::unique_ptr<WindowSurface> gSurface;
bool gTried = false;

// One hidden window for the whole suite: making a context is the slow part.
WindowSurface* Surface() {
    if (!gTried) {
        gTried = true;
        gSurface = std::make_unique<WindowSurface>();
        std::string error;
        if (!gSurface->Open(rendertest::HiddenWindow(kW, kH), &error)) {
            std::fprintf(stderr, "no GL context: %s\n", error.c_str());
            gSurface.reset();
        }
    }
    return gSurface.get();
}

class RendererTest : public rendertest::SceneFixture {
protected:
    void SetUp() override {
        if (!Surface()) SKIP_UNLESS_CI("no OpenGL 3.3 context here");
        Screen::SetSize(Surface()->DrawableWidth(), Surface()->DrawableHeight());
    }

    static void TearDownTestSuite() { gSurface.reset(); }

    Camera* MakeCamera(Vector3 position, Vector3 euler, Color background = Color::Black()) {
        SceneObject* o = scene->CreateObject("Camera");
        o->GetTransform().SetPosition(position);
        o->GetTransform().SetEulerAngles(euler);
        Camera* c = o->AddComponent<Camera>();
        c->backgroundColor = background;
        return c;
    }
    MeshRenderer* MakeMesh(PrimitiveMesh mesh, Vector3 position, Color color,
                           Vector3 scale = Vector3::One()) {
        SceneObject* o = scene->CreateObject("Mesh");
        o->GetTransform().SetPosition(position);
        o->GetTransform().SetLocalScale(scale);
        auto* m = o->AddComponent<MeshRenderer>();
        m->mesh = mesh;
        m->color = color;
        return m;
    }
    DirectionalLight* MakeLight(Vector3 euler, bool shadows = true) {
        SceneObject* o = scene->CreateObject("Sun");
        o->GetTransform().SetEulerAngles(euler);
        auto* l = o->AddComponent<DirectionalLight>();
        l->shadows = shadows;
        return l;
    }

    // One frame drawn; the frame target is read back.
    void Draw() {
        Renderer& r = Surface()->GetRenderer();
        r.BeginFrame(Surface()->DrawableWidth(), Surface()->DrawableHeight());
        r.RenderScene(*scene);
        r.RenderOverlay();
        r.ResolveScene();
        ASSERT_TRUE(r.ReadFrame(pixels_, w_, h_));
    }
    // Pixel at screen coordinates with the origin at the bottom left, as WorldToScreenPoint gives.
    Rgb At(float x, float y) const {
        int px = std::clamp(static_cast<int>(x), 0, w_ - 1);
        int py = std::clamp(h_ - 1 - static_cast<int>(y), 0, h_ - 1);
        const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(py) * w_ + px) * 4];
        return {p[0], p[1], p[2]};
    }
    Rgb AtWorld(Vector3 world) const {
        Vector3 s = Camera::Main()->WorldToScreenPoint(world);
        return At(s.x, s.y);
    }

    std::vector<std::uint8_t> pixels_;
    int w_ = 0, h_ = 0;
};

TEST_F(RendererTest, ThePictureMatchesTheCameraProjection) {
    MakeCamera({0, 0, 0}, {0, 0, 0});
    struct Case {
        Vector3 position;
        Color color;
    };
    // +x must land on the right of the picture for a camera looking along +z.
    const Case cases[] = {
        {{2.5f, 1.0f, 10}, Color::Red()},
        {{-2.5f, -1.0f, 10}, Color::Green()},
        {{0.0f, 1.8f, 8}, Color::Blue()},
    };
    for (const Case& c : cases)
        MakeMesh(PrimitiveMesh::Sphere, c.position, c.color, {0.6f, 0.6f, 0.6f});
    Draw();
    for (const Case& c : cases) {
        Vector3 s = Camera::Main()->WorldToScreenPoint(c.position);
        Rgb p = At(s.x, s.y);
        const int want[3] = {c.color.r > 0 ? 1 : 0, c.color.g > 0 ? 1 : 0, c.color.b > 0 ? 1 : 0};
        const int got[3] = {p.r, p.g, p.b};
        for (int k = 0; k < 3; ++k) {
            if (want[k])
                EXPECT_GT(got[k], 60) << "channel " << k << " at " << s.x << "," << s.y;
            else
                EXPECT_LT(got[k], 30) << "channel " << k << " at " << s.x << "," << s.y;
        }
    }
    EXPECT_GT(Camera::Main()->WorldToScreenPoint(cases[0].position).x, kW / 2.0f);
    EXPECT_EQ(At(2, 2).Sum(), 0);  // the background in a corner
}

TEST_F(RendererTest, AlphaBelowOneBlendsWithWhatIsBehind) {
    MakeCamera({0, 0, -5}, {0, 0, 0});
    MeshRenderer* box = MakeMesh(PrimitiveMesh::Box, {0, 0, 0}, Color::White(), {2, 2, 2});
    Draw();
    const Rgb opaque = At(kW / 2.0f, kH / 2.0f);
    ASSERT_GT(opaque.Sum(), 150);
    box->color.a = 0.5f;
    Draw();
    const Rgb half = At(kW / 2.0f, kH / 2.0f);
    EXPECT_NEAR(half.r, opaque.r / 2.0, 4.0);
    EXPECT_NEAR(half.g, opaque.g / 2.0, 4.0);
    box->color.a = 0.0f;
    Draw();
    EXPECT_EQ(At(kW / 2.0f, kH / 2.0f).Sum(), 0);
}

// A fighter behind a wall shows through it in its silhouette colour, only where it is hidden.
TEST_F(RendererTest, ASilhouetteShowsAHiddenMeshThroughWhatHidesIt) {
    MakeCamera({0, 0, -5}, {0, 0, 0});
    MakeMesh(PrimitiveMesh::Box, {0, 0, 0}, {1, 0, 0, 1}, {6, 6, 0.2f});  // the wall
    MeshRenderer* hidden = MakeMesh(PrimitiveMesh::Sphere, {-1, 0, 3}, {0, 0, 1, 1});
    MeshRenderer* seen =
        MakeMesh(PrimitiveMesh::Sphere, {1, 0, -2}, {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f});
    const Vector3 hiddenAt{-1, 0, 3}, seenAt{1, 0, -2}, wallAt{0, 2, 0};
    Draw();
    const Rgb wall = AtWorld(hiddenAt), seenPlain = AtWorld(seenAt),
              wallElsewhere = AtWorld(wallAt);
    ASSERT_GT(wall.r, 100);
    ASSERT_LT(wall.g + wall.b, 20) << "without a silhouette the wall hides it";

    hidden->silhouetteColor = {0, 1, 0, 0.5f};
    seen->silhouetteColor = {0, 1, 0, 0.5f};
    Draw();
    const Rgb through = AtWorld(hiddenAt);
    EXPECT_GT(through.g, 40) << "the silhouette shows through the wall";
    EXPECT_LT(through.r, wall.r) << "blended over the wall, not added";
    EXPECT_GT(through.r, 20);
    const Rgb seenNow = AtWorld(seenAt);
    EXPECT_EQ(seenNow.g, seenPlain.g) << "a mesh in plain sight looks as it did";
    EXPECT_EQ(seenNow.b, seenPlain.b);
    const Rgb elsewhere = AtWorld(wallAt);
    EXPECT_EQ(elsewhere.r, wallElsewhere.r);
    EXPECT_EQ(elsewhere.g, wallElsewhere.g);
}

TEST_F(RendererTest, ADirectionalLightCastsShadowsOnTheGround) {
    // From the side, so that the box hides neither point.
    Camera* cam = MakeCamera({7, 7, -2}, {0, 0, 0});
    cam->GetTransform().LookAt({0, 0, 1});
    DirectionalLight* sun = MakeLight({60, 0, 0});  // down and towards +z
    sun->shadowStrength = 1.0f;
    MakeMesh(PrimitiveMesh::Plane, {0, 0, 0}, Color::White());
    MakeMesh(PrimitiveMesh::Box, {0, 2, 0}, Color::Red());
    // The light travels (0, -sin 60, cos 60): the box's shadow centre lies 2 / tan 60 along +z.
    const Vector3 shadowed{0, 0, 2.0f / std::tan(60.0f * Mathf::Deg2Rad)};
    const Vector3 open{3, 0, 1.15f};
    Draw();
    const Rgb dark = AtWorld(shadowed), lit = AtWorld(open);
    EXPECT_LT(dark.Sum() * 10, lit.Sum() * 7) << "shadow " << dark.Sum() << " vs lit " << lit.Sum();
    sun->shadows = false;
    Draw();
    EXPECT_NEAR(AtWorld(shadowed).Sum(), AtWorld(open).Sum(), 6);
}

// The shadow map's depth steps and the lookup's bias must leave lit faces clean (no speckled
// self-shadowing) and still let a shadow start right at the foot of what casts it.
TEST_F(RendererTest, ShadowsMeetTheirCasterWithoutSpecklingLitFaces) {
    Camera* cam = MakeCamera({4, 5, 6}, {0, 0, 0});
    cam->GetTransform().LookAt({0, 0, 0.5f});
    // The light travels (sin 30 cos 50, -sin 50, cos 30 cos 50): the box's shadow lies towards
    // +x and +z, on the side the camera looks at.
    DirectionalLight* sun = MakeLight({50, 30, 0});
    sun->shadowStrength = 1.0f;
    MakeMesh(PrimitiveMesh::Plane, {0, 0, 0}, Color::White());
    MakeMesh(PrimitiveMesh::Box, {0, 0.5f, 0}, Color::Gray());
    // Lit: the top of the box and open ground round it. In shadow: the ground 15 to 20 cm from
    // the box's shaded faces (the lookup's bias lets the shadow start a little off the foot).
    const Vector3 litPoints[] = {{-0.35f, 1, -0.35f}, {0.35f, 1, -0.35f}, {0, 1, 0},
                                 {0.35f, 1, 0.35f},   {-0.35f, 1, 0.3f},  {-2.5f, 0, 1},
                                 {-1.5f, 0, 2.5f},    {2.5f, 0, -1},      {1.2f, 0, -1.8f}};
    const Vector3 footPoints[] = {{0.0f, 0, 0.7f}, {0.68f, 0, 0.3f}, {0.3f, 0, 0.65f}};
    Draw();
    std::vector<Rgb> lit, foot;
    for (Vector3 p : litPoints) lit.push_back(AtWorld(p));
    for (Vector3 p : footPoints) foot.push_back(AtWorld(p));
    sun->shadows = false;
    Draw();
    for (std::size_t i = 0; i < std::size(litPoints); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(lit[i].Sum(), AtWorld(litPoints[i]).Sum(), 6) << "a lit point took shadow";
    }
    for (std::size_t i = 0; i < std::size(footPoints); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(foot[i].Sum() * 10, AtWorld(footPoints[i]).Sum() * 7)
            << "the shadow leaves a gap at the caster's foot";
    }
}

// The map a frame samples is the one drawn for that frame: a caster that moves between two frames
// has its shadow only at its new place in the second, on whichever target the scene is drawn to.
TEST_F(RendererTest, AShadowFollowsItsCasterInTheNextFrame) {
    Camera* cam = MakeCamera({7, 7, -2}, {0, 0, 0});
    cam->GetTransform().LookAt({0, 0, 1});
    DirectionalLight* sun = MakeLight({60, 0, 0});
    sun->shadowStrength = 1.0f;
    MakeMesh(PrimitiveMesh::Plane, {0, 0, 0}, Color::White());
    MeshRenderer* box = MakeMesh(PrimitiveMesh::Box, {-2, 2, 0}, Color::Red());
    const float along = 2.0f / std::tan(60.0f * Mathf::Deg2Rad);
    const Vector3 first{-2, 0, along}, second{2, 0, along};
    struct Case {
        const char* what;
        bool keepFrame;
        RenderSettings settings;
    };
    const Case cases[] = {{"window", false, {RenderQuality::High, 1.0f}},
                          {"kept frame", true, {RenderQuality::High, 1.0f}},
                          {"scaled scene", false, {RenderQuality::High, 0.5f}},
                          {"medium", false, {RenderQuality::Medium, 1.0f}}};
    Renderer& r = Surface()->GetRenderer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.SetKeepFrame(c.keepFrame);
        r.SetSettings(c.settings);
        box->GetTransform().SetPosition({-2, 2, 0});
        Draw();
        const int darkFirst = AtWorld(first).Sum(), litSecond = AtWorld(second).Sum();
        EXPECT_LT(darkFirst * 10, litSecond * 7);
        box->GetTransform().SetPosition({2, 2, 0});
        Draw();
        EXPECT_LT(AtWorld(second).Sum() * 10, AtWorld(first).Sum() * 7)
            << "the shadow stayed where the caster was a frame before";
        EXPECT_NEAR(AtWorld(first).Sum(), litSecond, 6);
    }
    r.SetKeepFrame(false);
    r.SetSettings({});
}

// Casters a few shadow-map texels across go into the map as the thin shapes: a pole, a ball and a
// disc that thin must still cast their shadows, right under the light from where they stand.
TEST_F(RendererTest, ThinCastersStillCastTheirShadows) {
    Camera* cam = MakeCamera({0, 6, -5}, {0, 0, 0});
    cam->GetTransform().LookAt({0, 0, 1});
    DirectionalLight* sun = MakeLight({60, 0, 0});
    sun->shadowStrength = 1.0f;
    MakeMesh(PrimitiveMesh::Plane, {0, 0, 0}, Color::White());
    const float along = 1.0f / std::tan(60.0f * Mathf::Deg2Rad);  // per metre of height
    struct Case {
        PrimitiveMesh mesh;
        const char* what;
        Vector3 at, scale;
        Vector3 shadowed;  // on the ground, in the caster's shadow
    };
    const Case cases[] = {
        {PrimitiveMesh::Capsule, "pole", {-1.5f, 1.2f, 0}, {0.12f, 0.6f, 0.12f},
         {-1.5f, 0, 1.2f * along}},
        {PrimitiveMesh::Sphere, "ball", {0, 1, 0}, {0.15f, 0.15f, 0.15f}, {0, 0, along}},
        {PrimitiveMesh::Cylinder, "disc", {1.5f, 1, 0}, {0.15f, 0.02f, 0.15f},
         {1.5f, 0, along}},
    };
    for (const Case& c : cases) MakeMesh(c.mesh, c.at, Color::Red(), c.scale);
    Draw();
    std::vector<int> dark;
    for (const Case& c : cases) dark.push_back(AtWorld(c.shadowed).Sum());
    sun->shadows = false;
    Draw();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_LT(dark[i] * 10, AtWorld(cases[i].shadowed).Sum() * 8) << "no shadow";
    }
}

TEST_F(RendererTest, MeshesOutOfViewAreSkippedButStillCastShadows) {
    Camera* cam = MakeCamera({0, 3, -6}, {20, 0, 0});
    cam->farClip = 100;
    DirectionalLight* sun = MakeLight({60, 0, 0});
    sun->shadowStrength = 1.0f;
    MakeMesh(PrimitiveMesh::Plane, {0, 0, 0}, Color::White(), {3, 1, 3});
    MakeMesh(PrimitiveMesh::Box, {0, 0.5f, -10}, Color::Red());  // behind the camera
    // Above the top of the view; its shadow lands at z = 2 + 8 / tan 60 in view.
    MeshRenderer* high = MakeMesh(PrimitiveMesh::Box, {0, 8, 2}, Color::Red(), {2, 2, 2});
    const Vector3 shadowed{0, 0, 2 + 8 / std::tan(60.0f * Mathf::Deg2Rad)}, open{4, 0, 6.6f};
    ASSERT_GT(cam->WorldToScreenPoint(high->GetTransform().Position()).y, static_cast<float>(kH));
    Draw();
    EXPECT_EQ(Surface()->GetRenderer().Stats().meshes, 1);  // only the ground
    EXPECT_LT(AtWorld(shadowed).Sum() * 10, AtWorld(open).Sum() * 7);
}

TEST_F(RendererTest, ARenderScaleDrawsTheSceneSmallerAndStretchesItToTheWindow) {
    MakeCamera({0, 0, -4}, {0, 0, 0}, Color{0.2f, 0.4f, 0.6f, 1});
    MakeMesh(PrimitiveMesh::Sphere, {0, 0, 0}, Color::Red(), {2, 2, 2});
    Renderer& r = Surface()->GetRenderer();
    const struct {
        float scale;
        int pixels;
    } cases[] = {{1.0f, kW * kH}, {0.5f, kW / 2 * kH / 2}, {0.1f, kW / 4 * kH / 4}};  // 0.25 at least
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        r.SetSettings({RenderQuality::High, c.scale});
        Draw();
        EXPECT_EQ(r.Stats().pixels, c.pixels);
        EXPECT_EQ(w_, kW) << "the frame is the window's size";
        EXPECT_EQ(h_, kH);
        const Rgb centre = At(kW / 2.0f, kH / 2.0f), corner = At(2, 2);
        EXPECT_GT(centre.r, 120);
        EXPECT_LT(centre.b, 60);
        EXPECT_NEAR(corner.b, 153, 3) << "the background fills the window, not a corner of it";
    }
    r.SetSettings({});
}

TEST_F(RendererTest, AtHalfScaleEachScenePixelCoversTwoByTwoWindowPixels) {
    // A red sphere on blue: its outline is the only place where neighbours differ.
    MakeCamera({0, 0, -4}, {0, 0, 0}, Color{0.2f, 0.4f, 0.6f, 1});
    MakeMesh(PrimitiveMesh::Sphere, {0, 0, 0}, Color::Red(), {2, 2, 2});
    Renderer& r = Surface()->GetRenderer();
    // Pairs of window pixels that come from the same scene pixel, and those that differ at all.
    auto blocks = [&](int& split, int& differing) {
        split = differing = 0;
        for (int y = 0; y + 1 < h_; y += 2)
            for (int x = 0; x + 1 < w_; x += 2) {
                const Rgb a = At(x, y), b = At(x + 1, y), c = At(x, y + 1);
                const bool same = a.Sum() == b.Sum() && a.Sum() == c.Sum();
                split += !same;
            }
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x + 1 < w_; ++x) differing += At(x, y).Sum() != At(x + 1, y).Sum();
    };
    int split = 0, differing = 0;
    r.SetSettings({RenderQuality::High, 0.5f});
    Draw();
    blocks(split, differing);
    EXPECT_GT(differing, 100) << "the outline is there";
    EXPECT_EQ(split, 0) << "a whole-number stretch doubles pixels; a linear filter would blur them";
    r.SetSettings({});
}

TEST_F(RendererTest, AStretchTintTransformsTheSceneOnceAndOnlyWhereThereIsAStretch) {
    // A menu's dim folded into the stretch: background 0.2, 0.4, 0.6 under a cover of black at
    // 75 %, then a cover of white at 50 %: x -> (x * 0.25) * 0.5 + 0.5.
    MakeCamera({0, 0, -4}, {0, 0, 0}, Color{0.2f, 0.4f, 0.6f, 1});
    Renderer& r = Surface()->GetRenderer();
    const float mul[3] = {0.125f, 0.125f, 0.125f}, add[3] = {0.5f, 0.5f, 0.5f};
    r.SetSettings({RenderQuality::Low, 0.5f});
    r.BeginFrame(Surface()->DrawableWidth(), Surface()->DrawableHeight());
    EXPECT_TRUE(r.CanTintStretch());
    r.RenderScene(*scene);
    r.RenderOverlay();
    r.SetStretchTint(mul, add);
    r.ResolveScene();
    ASSERT_TRUE(r.ReadFrame(pixels_, w_, h_));
    const Rgb tinted = At(5, 5);
    EXPECT_NEAR(tinted.r, 255 * (0.2 * 0.125 + 0.5), 2);
    EXPECT_NEAR(tinted.g, 255 * (0.4 * 0.125 + 0.5), 2);
    EXPECT_NEAR(tinted.b, 255 * (0.6 * 0.125 + 0.5), 2);
    // The tint is the one frame's: the next stretch is a plain copy again.
    Draw();
    EXPECT_NEAR(At(5, 5).b, 153, 3);
    // At full scale there is no stretch to fold a cover into.
    r.SetSettings({});
    r.BeginFrame(Surface()->DrawableWidth(), Surface()->DrawableHeight());
    EXPECT_FALSE(r.CanTintStretch());
    r.RenderScene(*scene);
    r.ResolveScene();
}

TEST_F(RendererTest, TheLowPresetTradesTheShadowMapForBlobs) {
    Camera* cam = MakeCamera({0, 3, -6}, {0, 0, 0});
    cam->GetTransform().LookAt({0, 0, 0});
    DirectionalLight* sun = MakeLight({90, 0, 0});  // straight down: the map's shadow is a disc too
    sun->shadowStrength = 1.0f;
    MakeMesh(PrimitiveMesh::Plane, {0, 0, 0}, Color::White());
    // Floating half a metre up, so the ground under it is in view below it.
    MakeMesh(PrimitiveMesh::Sphere, {0, 1, 0}, Color::Red());
    MeshRenderer* wall = MakeMesh(PrimitiveMesh::Box, {0, 1, 8}, Color::Blue(), {20, 2, 1});
    Renderer& r = Surface()->GetRenderer();
    const Vector3 under{0, 0, 0}, open{2.5f, 0, 0};

    Draw();
    const RenderStats high = r.Stats();
    EXPECT_EQ(high.shadowCasters, 2);
    EXPECT_LT(AtWorld(under).Sum() * 10, AtWorld(open).Sum() * 7);

    r.SetSettings({RenderQuality::Low, 1.0f});
    Draw();
    const RenderStats low = r.Stats();
    EXPECT_EQ(low.shadowCasters, 1) << "a blob under the sphere; none for the wide wall";
    EXPECT_LT(low.drawCalls, high.drawCalls) << "no shadow map pass";
    EXPECT_LT(low.triangles, high.triangles) << "coarse shapes";
    EXPECT_LT(AtWorld(under).Sum() * 10, AtWorld(open).Sum() * 8) << "the blob darkens the ground";

    sun->shadows = false;
    Draw();
    EXPECT_EQ(r.Stats().shadowCasters, 0);
    EXPECT_NEAR(AtWorld(under).Sum(), AtWorld(open).Sum(), 6);
    wall->castShadows = false;
    r.SetSettings({});
}

// The renderer makes some programs and the shadow map only when a frame first wants them (the
// light without the map's lookup, the stretch of a scaled scene): after a restart they are made
// again and draw the same picture, and the map is there again for the preset that draws one.
TEST_F(RendererTest, WhatIsMadeAtFirstUseIsMadeAgainAfterARestart) {
    Camera* cam = MakeCamera({0, 3, -6}, {0, 0, 0}, Color{0.2f, 0.4f, 0.6f, 1});
    cam->GetTransform().LookAt({0, 0, 0});
    MakeLight({90, 0, 0})->shadowStrength = 1.0f;
    MakeMesh(PrimitiveMesh::Plane, {0, 0, 0}, Color::White());
    MakeMesh(PrimitiveMesh::Sphere, {0, 1, 0}, Color::Red());
    Renderer& r = Surface()->GetRenderer();
    const Vector3 under{0, 0, 0}, open{2.5f, 0, 0}, sphere{0, 1, 0};
    std::string error;
    auto restart = [&] {
        r.Shutdown();
        ASSERT_TRUE(r.Init(&error)) << error;
    };

    r.SetSettings({RenderQuality::Low, 0.5f});
    Draw();
    EXPECT_EQ(r.Stats().pixels, kW / 2 * kH / 2) << "drawn small: the stretch was there";
    EXPECT_GT(AtWorld(sphere).r, 150) << "the sphere is lit";
    const std::vector<std::uint8_t> low = pixels_;
    restart();
    Draw();
    EXPECT_EQ(r.Stats().pixels, kW / 2 * kH / 2);
    EXPECT_TRUE(pixels_ == low) << "the same picture after the restart";

    restart();
    r.SetSettings({});
    Draw();
    EXPECT_EQ(r.Stats().pixels, kW * kH);
    EXPECT_LT(AtWorld(under).Sum() * 10, AtWorld(open).Sum() * 7) << "the map's shadow";
    const std::vector<std::uint8_t> high = pixels_;
    restart();
    Draw();
    EXPECT_TRUE(pixels_ == high);
}

// Programs kept as the driver's binaries: a first link compiles and keeps each one, a second
// takes them all from the files, and draws the same picture.
class ProgramCacheTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        if (IsSkipped()) return;
        dir_ = std::filesystem::temp_directory_path() /
               ("ballarena_programs_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        ProgramCache::SetDirectory(dir_.string());
        ProgramCache::ResetTotals();
    }
    void TearDown() override {
        ProgramCache::SetDirectory("");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path dir_;
};

constexpr const char* kTestVs = "#version 330 core\nlayout(location = 0) in vec3 p;\n"
                                "void main() { gl_Position = vec4(p, 1.0); }\n";
constexpr const char* kTestFs = "#version 330 core\nout vec4 c;\nuniform vec4 k;\n"
                                "void main() { c = k; }\n";

TEST_F(ProgramCacheTest, TheRenderersProgramsComeFromTheKeptBinariesTheSecondTime) {
    Camera* cam = MakeCamera({0, 3, -6}, {0, 0, 0}, Color{0.2f, 0.4f, 0.6f, 1});
    cam->GetTransform().LookAt({0, 0, 0});
    MakeLight({60, 30, 0});
    MakeMesh(PrimitiveMesh::Plane, {0, 0, 0}, Color::White());
    MakeMesh(PrimitiveMesh::Sphere, {0, 1, 0}, Color::Red());
    Renderer& r = Surface()->GetRenderer();
    std::string error;
    auto frames = [&] {  // one frame of each preset, half scale for the stretch
        std::vector<std::uint8_t> all;
        for (RenderSettings s : {RenderSettings{}, RenderSettings{RenderQuality::Low, 0.5f}}) {
            r.SetSettings(s);
            Draw();
            all.insert(all.end(), pixels_.begin(), pixels_.end());
        }
        r.SetSettings({});
        return all;
    };
    r.Shutdown();
    ASSERT_TRUE(r.Init(&error)) << error;
    const std::vector<std::uint8_t> compiled = frames();
    const ProgramCache::Counts first = ProgramCache::Totals();
    EXPECT_EQ(first.loaded, 0);
    EXPECT_GE(first.compiled, 5) << "the lit pair, the depth, the sprites' and the stretch";
    EXPECT_EQ(first.stored, first.compiled);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), first.stored);

    ProgramCache::ResetTotals();
    r.Shutdown();
    ASSERT_TRUE(r.Init(&error)) << error;
    EXPECT_TRUE(frames() == compiled) << "the same pictures from the binaries";
    EXPECT_EQ(ProgramCache::Totals().loaded, first.compiled);
    EXPECT_EQ(ProgramCache::Totals().compiled, 0);
    EXPECT_EQ(ProgramCache::Totals().stored, 0);
}

// A kept file the driver cannot take is compiled again and replaced; the start goes on.
TEST_F(ProgramCacheTest, ADamagedBinaryIsCompiledAgainAndReplaced) {
    const std::string path = ProgramCache::PathFor(kTestVs, kTestFs);
    ASSERT_FALSE(path.empty());
    GLuint p = ProgramCache::Link(kTestVs, kTestFs);
    ASSERT_NE(p, 0u);
    glDeleteProgram(p);
    std::string good;
    {
        std::ifstream in(path, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(good.size(), 16u);
    std::string payloadFlipped = good;
    for (std::size_t i = 16; i < payloadFlipped.size(); ++i) payloadFlipped[i] ^= 0x5A;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() / 2)},
        {"the header alone", good.substr(0, 16)},
        {"another kind of file", "\x89PNG\r\n\x1a\n" + good.substr(8)},
        {"another file version", good.substr(0, 4) + std::string("\x07\0\0\0", 4) + good.substr(8)},
        {"the driver's part garbled", payloadFlipped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        ProgramCache::ResetTotals();
        p = ProgramCache::Link(kTestVs, kTestFs);
        EXPECT_NE(p, 0u);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        EXPECT_TRUE(ok);
        EXPECT_GE(glGetUniformLocation(p, "k"), 0);
        glDeleteProgram(p);
        EXPECT_EQ(ProgramCache::Totals().refused, 1);
        EXPECT_EQ(ProgramCache::Totals().compiled, 1);
        EXPECT_EQ(ProgramCache::Totals().stored, 1);
        ProgramCache::ResetTotals();
        p = ProgramCache::Link(kTestVs, kTestFs);
        glDeleteProgram(p);
        EXPECT_EQ(ProgramCache::Totals().loaded, 1) << "the replacement is taken";
    }
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(ProgramCacheTest, SourcesThatDoNotBuildSayWhyAndKeepNothing) {
    std::string error;
    EXPECT_EQ(ProgramCache::Link(kTestVs, "#version 330 core\nvoid main() { oops; }\n", &error),
              0u);
    EXPECT_NE(error.find("compile"), std::string::npos) << error;
    error.clear();
    // Compiles alone, but a stage without a main cannot be linked.
    EXPECT_EQ(ProgramCache::Link(kTestVs,
                                 "#version 330 core\nout vec4 c;\n"
                                 "void helper() { c = vec4(1.0); }\n",
                                 &error),
              0u);
    EXPECT_NE(error.find("link"), std::string::npos) << error;
    EXPECT_EQ(ProgramCache::Totals().stored, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_) &&
                 std::distance(std::filesystem::directory_iterator(dir_), {}) > 0);
    // Without a directory nothing is kept, and every link compiles.
    ProgramCache::SetDirectory("");
    EXPECT_EQ(ProgramCache::PathFor(kTestVs, kTestFs), "");
    for (int i = 0; i < 2; ++i) glDeleteProgram(ProgramCache::Link(kTestVs, kTestFs));
    EXPECT_EQ(ProgramCache::Totals().compiled, 2);
    EXPECT_EQ(ProgramCache::Totals().loaded, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_));
}

TEST_F(RendererTest, IdenticalShapesAreOneDrawEachInTheirOwnColour) {
    MakeCamera({0, 6, -10}, {30, 0, 0});
    DirectionalLight* sun = MakeLight({60, 20, 0});
    MakeMesh(PrimitiveMesh::Plane, {0, 0, 0}, Color::White());
    std::vector<MeshRenderer*> boxes;
    for (int i = 0; i < 12; ++i)
        boxes.push_back(MakeMesh(i % 2 ? PrimitiveMesh::Box : PrimitiveMesh::Sphere,
                                 {-5.5f + i, 0.5f, 0}, i % 3 ? Color::Red() : Color::Blue()));
    Draw();
    const RenderStats& st = Surface()->GetRenderer().Stats();
    EXPECT_EQ(st.meshes, 13);
    // Boxes, spheres and the ground in the picture; boxes and spheres in the shadow map.
    EXPECT_EQ(st.drawCalls, 3 + 2);
    EXPECT_EQ(st.shadowCasters, 12);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const Rgb c = AtWorld(boxes[static_cast<std::size_t>(i)]->GetTransform().Position() +
                              Vector3{0, 0.45f, 0});
        if (i % 3) {
            EXPECT_GT(c.r, c.b + 40);
        } else {
            EXPECT_GT(c.b, c.r + 40);
        }
    }
    sun->shadows = false;
    Draw();
    EXPECT_EQ(Surface()->GetRenderer().Stats().drawCalls, 3);
}

// Round shapes only a few pixels across take the coarse mesh; big ones keep the full one. A
// silhouette follows the shape its mesh was drawn in, so an unhidden small one stays as drawn.
TEST_F(RendererTest, RoundShapesSmallOnScreenDrawCoarse) {
    MakeCamera({0, 0, 0}, {0, 0, 0});
    MeshRenderer* sphere = MakeMesh(PrimitiveMesh::Sphere, {0, 0, 3}, Color::Red());
    Renderer& r = Surface()->GetRenderer();
    Draw();
    const int near = r.Stats().triangles;
    const Rgb nearColour = AtWorld({0, 0, 3});
    sphere->GetTransform().SetPosition({0, 0, 12});  // about 17 pixels across
    Draw();
    const int far = r.Stats().triangles;
    const Rgb farColour = AtWorld({0, 0, 12});
    const std::vector<std::uint8_t> plain = pixels_;
    EXPECT_EQ(near, static_cast<int>(BuildMesh(PrimitiveMesh::Sphere).indices.size() / 3));
    EXPECT_EQ(far, static_cast<int>(
                       BuildMesh(PrimitiveMesh::Sphere, MeshDetail::Coarse).indices.size() / 3));
    EXPECT_GT(nearColour.r, 60);
    EXPECT_GT(farColour.r, 60) << "the coarse sphere is still drawn where it is";
    sphere->silhouetteColor = {0, 1, 0, 0.8f};
    Draw();
    EXPECT_TRUE(pixels_ == plain) << "the silhouette shows over the unhidden sphere";
}

TEST_F(RendererTest, TheRingSpriteHasAHole) {
    MakeCamera({0, 0, -4}, {0, 0, 0});
    SceneObject* o = scene->CreateObject("Ring");
    auto* s = o->AddComponent<SpriteRenderer>();
    s->sprite = "ring";
    s->size = {2, 2};
    s->color = Color::Green();
    Draw();
    EXPECT_EQ(AtWorld({0, 0, 0}).Sum(), 0);
    EXPECT_GT(AtWorld({0.89f, 0, 0}).g, 150);
    EXPECT_GT(AtWorld({0, -0.89f, 0}).g, 150);
    EXPECT_EQ(AtWorld({0.75f, 0.75f, 0}).Sum(), 0);  // outside the band, on the diagonal
    s->SetEnabled(false);
    Draw();
    EXPECT_EQ(AtWorld({0.89f, 0, 0}).Sum(), 0);
}

TEST_F(RendererTest, LinesDrawTheirWidthAndHonourEnabled) {
    MakeCamera({0, 0, -5}, {0, 0, 0});
    auto* line = scene->CreateObject("Aim")->AddComponent<LineRenderer>();
    const Vector3 pts[] = {{-2, 0, 0}, {0, 0.5f, 0}, {2, 0, 0}};
    line->SetPositions(pts, 3);
    line->width = 0.2f;
    line->color = Color::Yellow();
    Draw();
    Rgb on = AtWorld({-1, 0.25f, 0});
    EXPECT_GT(on.r, 200);
    EXPECT_GT(on.g, 200);
    EXPECT_EQ(AtWorld({-1, 0.7f, 0}).Sum(), 0);  // beyond its width
    EXPECT_EQ(Surface()->GetRenderer().Stats().lineSegments, 2);
    line->SetEnabled(false);
    Draw();
    EXPECT_EQ(AtWorld({-1, 0.25f, 0}).Sum(), 0);
}

TEST_F(RendererTest, ParticlesAreDrawnWhereTheyAre) {
    MakeCamera({0, 0, -5}, {0, 0, 0});
    scene->BeginLoad();
    auto* ps = scene->CreateObject("Fx")->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->shape = ParticleShape::Point;
    ps->startSpeed = {0, 0};
    ps->startSize = {1.5f, 1.5f};
    ps->sprite = "white";
    ps->startColor = Color::Cyan();
    scene->FinishLoad();
    ps->GetTransform().SetPosition({1, 0, 0});
    ps->Emit(1);
    Draw();
    Rgb p = AtWorld({1, 0, 0});
    EXPECT_EQ(p.r, 0);
    EXPECT_GT(p.g, 200);
    EXPECT_EQ(Surface()->GetRenderer().Stats().particles, 1);
    EXPECT_EQ(AtWorld({-1, 0, 0}).Sum(), 0);
}

// Neighbours in the back-to-front order that draw the same way share one draw; anything else
// between them (a see-through mesh, another blend) keeps them apart, and each is still drawn in
// its place and in that order over what lies behind it.
TEST_F(RendererTest, EffectsNextInDepthOrderShareADrawAndKeepTheirOrder) {
    struct Case {
        const char* name;
        bool meshBetween;     // a see-through box between the middle and the nearest effect
        bool middleAdditive;  // the others blend plainly
        int draws;
    };
    const Case cases[] = {
        {"three alike", false, false, 1},
        {"a mesh between", true, false, 3},
        {"another blend between", false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene = std::make_unique<Scene>("Effects");
        MakeCamera({0, 0, -5}, {0, 0, 0});
        scene->BeginLoad();
        auto effect = [&](Vector3 at, Color color, float size, bool additive) {
            auto* ps = scene->CreateObject("Fx")->AddComponent<ParticleSystem>();
            ps->playOnAwake = false;
            ps->shape = ParticleShape::Point;
            ps->startSpeed = {0, 0};
            ps->startSize = {size, size};
            ps->sprite = "white";
            ps->startColor = color;
            ps->additive = additive;
            ps->GetTransform().SetPosition(at);
            return ps;
        };
        // Made nearest first, so that drawing in the order they were made would put the far
        // one on top where they overlap.
        ParticleSystem* nearest = effect({0.6f, 0, 1}, Color::Blue(), 1.0f, false);
        ParticleSystem* middle = effect({-1.2f, 0.8f, 2}, Color::Green(), 1.0f, c.middleAdditive);
        ParticleSystem* far = effect({0.3f, 0, 3}, Color::Red(), 2.0f, false);
        if (c.meshBetween)
            MakeMesh(PrimitiveMesh::Box, {-2.0f, -1.2f, 1.5f}, Color{1, 1, 1, 0.5f},
                     {0.3f, 0.3f, 0.3f});
        scene->FinishLoad();
        for (ParticleSystem* ps : {nearest, middle, far}) ps->Emit(1);
        Draw();
        const RenderStats& st = Surface()->GetRenderer().Stats();
        EXPECT_EQ(st.particles, 3);
        EXPECT_EQ(st.drawCalls, c.draws);
        // The nearest over the far one where they overlap, the far one beside it, the middle.
        const Rgb front = AtWorld({0.6f, 0, 1});
        EXPECT_GT(front.b, 200);
        EXPECT_EQ(front.r, 0);
        const Rgb back = AtWorld({1.1f, 0.9f, 3});
        EXPECT_GT(back.r, 200);
        EXPECT_EQ(back.b, 0);
        EXPECT_GT(AtWorld({-1.2f, 0.8f, 2}).g, 200);
    }
}

TEST_F(RendererTest, TheOverlayDrawsGizmosOnlyWhenOn) {
    MakeCamera({0, 0, -5}, {0, 0, 0});
    auto record = [] {
        Gizmos::BeginPass();
        Gizmos::SetColor(Color::Magenta());
        Gizmos::SetMatrix(Matrix4x4::Translate({1, 0, 0}));
        Gizmos::DrawCube({0, 0, 0}, {1, 1, 1});
    };
    record();
    Draw();
    EXPECT_EQ(AtWorld({1, 0, 0}).Sum(), 0);
    DebugOverlay::SetEnabled(true);
    record();
    Draw();
    Rgb p = AtWorld({1, 0, 0});
    EXPECT_GT(p.r, 60);
    EXPECT_GT(p.b, 60);
    EXPECT_LT(p.g, 30);
}

TEST_F(RendererTest, WithoutACameraTheFrameIsClearedAndNothingBreaks) {
    MakeMesh(PrimitiveMesh::Box, {0, 0, 3}, Color::White());
    Draw();
    Rgb p = At(kW / 2.0f, kH / 2.0f);
    EXPECT_LT(p.Sum(), 100);
    EXPECT_EQ(Surface()->GetRenderer().Stats().meshes, 0);
}

TEST_F(RendererTest, AMissingSpriteDrawsWhiteAndIsReportedOnce) {
    MakeCamera({0, 0, -4}, {0, 0, 0});
    LogCapture log;
    scene->BeginLoad();
    auto* s = scene->CreateObject("S")->AddComponent<SpriteRenderer>();
    s->sprite = "no-such-sprite";
    scene->FinishLoad();
    Draw();
    Draw();
    EXPECT_GT(AtWorld({0, 0, 0}).Sum(), 700);
    int mentions = 0;
    for (const std::string& e : log.Errors())
        mentions += e.find("no-such-sprite") != std::string::npos;
    EXPECT_EQ(mentions, 2);  // once when created, once when first drawn
}

TEST_F(RendererTest, TheScreenshotIsTheLastFrame) {
    MakeCamera({0, 0, -5}, {0, 0, 0}, Color{0.2f, 0.4f, 0.6f, 1});
    MakeMesh(PrimitiveMesh::Sphere, {0, 0, 0}, Color::Red());
    Draw();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("ballarena-shot-" + std::to_string(::getpid()) + ".png"))
                                 .string();
    std::string error;
    ASSERT_TRUE(Surface()->GetRenderer().SaveFramePng(path, &error)) << error;
    int w = 0, h = 0, n = 0;
    stbi_uc* png = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(w, w_);
    EXPECT_EQ(h, h_);
    // Top-left pixel of the file is the top-left of the picture: the background, opaque.
    EXPECT_EQ(png[0], pixels_[0]);
    EXPECT_EQ(png[3], 255);
    EXPECT_EQ(std::memcmp(png, pixels_.data(), pixels_.size()), 0);
    stbi_image_free(png);
    std::filesystem::remove(path);
    EXPECT_FALSE(Surface()->GetRenderer().SaveFramePng("/nonexistent-dir/x.png", &error));
}

TEST_F(RendererTest, AKeptFrameOutlivesTheSwap) {
    MakeCamera({0, 0, -5}, {0, 0, 0}, Color{0.2f, 0.4f, 0.6f, 1});
    MakeMesh(PrimitiveMesh::Sphere, {0, 0, 0}, Color::Red());
    Renderer& r = Surface()->GetRenderer();
    r.SetKeepFrame(true);
    Draw();
    const std::vector<std::uint8_t> drawn = pixels_;
    Surface()->FinishFrame();  // overlay, UI, copy to the window
    Surface()->Swap();
    std::vector<std::uint8_t> after;
    int w = 0, h = 0;
    ASSERT_TRUE(r.ReadFrame(after, w, h));
    r.SetKeepFrame(false);
    EXPECT_EQ(after, drawn);
    EXPECT_GT(At(kW / 2.0f, kH / 2.0f).r, 100);
}

// A window made without depth (a run whose scene may be scaled): the scene still goes through a
// target with depth at every scale, kept frame or not, and the stretch's filter follows the
// scale from one frame to the next.
TEST_F(RendererTest, InAWindowWithoutDepthTheSceneStillHidesWhatLiesBehind) {
    gSurface.reset();  // a window of its own; the next test makes the suite's again
    gTried = false;
    WindowSurface surface;
    WindowSettings settings = rendertest::HiddenWindow(kW, kH);
    settings.depthBuffer = false;
    std::string error;
    ASSERT_TRUE(surface.Open(settings, &error)) << error;
    GLint depthType = GL_NONE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depthType);
    while (glGetError() != GL_NO_ERROR) {
    }
    EXPECT_EQ(depthType, GL_NONE) << "the window should have no depth buffer";

    // Two pairs, each a red shape in front of a bigger green one of the other kind: whichever
    // kind is drawn first, one pair has its hidden shape drawn last.
    MakeCamera({0, 0, -6}, {0, 0, 0}, Color{0.2f, 0.4f, 0.6f, 1});
    MakeMesh(PrimitiveMesh::Sphere, {-1.5f, 0, 0}, Color::Red());
    MakeMesh(PrimitiveMesh::Box, {-1.5f, 0, 3}, Color::Green(), {2.5f, 2.5f, 2.5f});
    MakeMesh(PrimitiveMesh::Box, {1.5f, 0, 0}, Color::Red());
    MakeMesh(PrimitiveMesh::Sphere, {1.5f, 0, 3}, Color::Green(), {2.5f, 2.5f, 2.5f});
    Renderer& r = surface.GetRenderer();
    auto draw = [&](float scale, bool keep) {
        r.SetKeepFrame(keep);
        r.SetSettings({RenderQuality::High, scale});
        r.BeginFrame(surface.DrawableWidth(), surface.DrawableHeight());
        r.RenderScene(*scene);
        r.RenderOverlay();
        r.ResolveScene();
        ASSERT_TRUE(r.ReadFrame(pixels_, w_, h_));
    };
    const struct {
        float scale;
        bool keep;
    } cases[] = {{1.0f, false}, {1.0f, true}, {0.5f, false}, {0.7f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.keep ? ", kept" : ""));
        draw(c.scale, c.keep);
        EXPECT_EQ(w_, kW);
        EXPECT_EQ(h_, kH);
        for (float x : {-1.5f, 1.5f}) {
            const Rgb front = AtWorld({x, 0, -0.5f});
            EXPECT_GT(front.r, 100) << "x " << x;
            EXPECT_LT(front.g * 2, front.r) << "x " << x << ": the hidden shape shows through";
        }
        EXPECT_NEAR(At(2, 2).b, 153, 3) << "the background fills the window";
    }
    draw(1.0f, false);
    EXPECT_EQ(r.Stats().pixels, kW * kH);

    // Half scale after 0.7 doubles pixels again: the filter went back to nearest.
    auto splitBlocks = [&] {
        int split = 0;
        for (int y = 0; y + 1 < h_; y += 2)
            for (int x = 0; x + 1 < w_; x += 2) {
                const Rgb a = At(x, y), b = At(x + 1, y), c = At(x, y + 1);
                split += !(a.Sum() == b.Sum() && a.Sum() == c.Sum());
            }
        return split;
    };
    draw(0.5f, false);
    EXPECT_EQ(splitBlocks(), 0);
    draw(0.7f, false);
    draw(0.5f, false);
    EXPECT_EQ(splitBlocks(), 0);
    r.SetKeepFrame(false);
    r.SetSettings({});
}

struct GizmoMaker : Component {
    void OnDrawOverlay() override {
        Gizmos::SetColor(Color::Magenta());
        Gizmos::DrawWireSphere({0, 1, 0}, 0.5f);
        Gizmos::DrawCube({1, 1, 0}, {0.5f, 0.5f, 0.5f});
        Gizmos::DrawWireCube({-1, 1, 0}, {0.5f, 0.5f, 0.5f});
    }
};

TEST_F(RendererTest, SteadyFramesAllocateNothing) {
    MakeCamera({0, 4, -8}, {20, 0, 0});
    MakeLight({50, -30, 0});
    MakeMesh(PrimitiveMesh::Plane, {0, 0, 0}, Color::Green());
    for (int i = 0; i < 10; ++i)
        MakeMesh(static_cast<PrimitiveMesh>(i % 4), {-4.5f + i, 0.5f, 2},
                 Color{1, 0.5f, 0.2f, i % 3 ? 1.0f : 0.5f});
    auto* line = scene->CreateObject("Line")->AddComponent<LineRenderer>();
    const Vector3 pts[] = {{-2, 0.1f, 0}, {0, 0.1f, 1}, {2, 0.1f, 0}};
    line->SetPositions(pts, 3);
    auto* sprite = scene->CreateObject("Ring")->AddComponent<SpriteRenderer>();
    sprite->sprite = "ring";
    auto* ps = scene->CreateObject("Fx")->AddComponent<ParticleSystem>();
    ps->rateOverTime = 120;
    scene->CreateObject("Gizmos")->AddComponent<GizmoMaker>();
    DebugOverlay::SetEnabled(true);
    DebugLines::Draw({0, 0, 0}, {0, 3, 0}, Color::Red(), 100.0f);

    Renderer& r = Surface()->GetRenderer();
    auto frame = [&] {
        scene->RunFrame(1 / 60.f);
        Gizmos::BeginPass();
        scene->DrawOverlay();
        alloccount::Scope scope;
        ps->Simulate(1 / 60.f);
        r.BeginFrame(Surface()->DrawableWidth(), Surface()->DrawableHeight());
        r.RenderScene(*scene);
        r.RenderOverlay();
        const std::uint64_t used = scope.Count();
        scene->EndFrame();
        return used;
    };
    for (int i = 0; i < 90; ++i) frame();  // particles reach their steady count, buffers their size
    std::uint64_t total = 0;
    for (int i = 0; i < 30; ++i) total += frame();
    EXPECT_EQ(total, 0u);
    {
        // The counter does count, in this build too: the pointer is volatile so that the
        // optimiser cannot fold the pair away.
        alloccount::Scope scope;
        static int* volatile sink = nullptr;
        sink = new int(1);
        delete sink;
        EXPECT_EQ(scope.Count(), 1u);
    }
    EXPECT_GT(r.Stats().particles, 50);
    EXPECT_EQ(r.Stats().sprites, 1);
}

}  // namespace
