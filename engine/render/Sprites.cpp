#include "engine/render/Sprites.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/core/Log.h"
#include "engine/data/Assets.h"

namespace engine {
namespace {

// Coverage of a shape given its signed distance in pixels (negative inside): one pixel of
// smoothing so the edges do not stair-step when the quad is scaled.
float Coverage(float signedDistance) { return std::clamp(0.5f - signedDistance, 0.0f, 1.0f); }

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    float dx = bx - ax, dy = by - ay;
    float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    float ex = px - (ax + dx * t), ey = py - (ay + dy * t);
    return std::sqrt(ex * ex + ey * ey);
}

// Signed distance (pixels) to a triangle, negative inside.
float TriangleDistance(float px, float py, const float (&v)[3][2]) {
    float d = 1e9f;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const float* a = v[i];
        const float* b = v[(i + 1) % 3];
        d = std::min(d, SegmentDistance(px, py, a[0], a[1], b[0], b[1]));
        float cross = (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
        if (cross < 0.0f) inside = false;
    }
    return inside ? -d : d;
}

template <class AlphaAt>
void Fill(SpriteImage& out, int size, AlphaAt alphaAt) {
    out.width = out.height = size;  // the image's, which may hold a margin round the shape
    out.rgba.assign(static_cast<std::size_t>(size) * size * 4, 255);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Pixel centre, y up, origin at the image centre.
            float px = x + 0.5f - size * 0.5f;
            float py = size * 0.5f - (y + 0.5f);
            float a = std::clamp(alphaAt(px, py), 0.0f, 1.0f);
            out.rgba[(static_cast<std::size_t>(y) * size + x) * 4 + 3] =
                static_cast<std::uint8_t>(std::lround(a * 255.0f));
        }
}

constexpr std::string_view kBuiltIns[] = {"white", "circle", "ring", "arrow", "particle"};

}  // namespace

bool Sprites::IsBuiltIn(std::string_view name) {
    return std::find(std::begin(kBuiltIns), std::end(kBuiltIns), name) != std::end(kBuiltIns);
}

bool Sprites::Exists(std::string_view name) {
    if (IsBuiltIn(name)) return true;
    if (!Assets::IsPlainName(name)) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(Assets::Path("sprites", name, ".png"), ec);
}

bool Sprites::MakeBuiltIn(std::string_view name, SpriteImage& out) {
    return MakeBuiltIn(name, kBuiltInSize, 0, out);
}

bool Sprites::MakeBuiltIn(std::string_view name, int shapeSize, int margin, SpriteImage& out) {
    if (shapeSize < 1 || margin < 0) return false;
    const int size = shapeSize + 2 * margin;
    // The shape keeps its proportion at every size (63 of 128 pixels of radius); the edge's
    // smoothing stays one pixel of the size asked for.
    const float r = static_cast<float>(shapeSize) * (0.5f - 1.0f / kBuiltInSize);
    if (name == "white") {
        Fill(out, size, [](float, float) { return 1.0f; });
    } else if (name == "circle") {
        Fill(out, size, [r](float x, float y) { return Coverage(std::sqrt(x * x + y * y) - r); });
    } else if (name == "ring") {
        // Band from 78% to 100% of the radius.
        const float mid = r * 0.89f, half = r * 0.11f;
        Fill(out, size, [=](float x, float y) {
            return Coverage(std::fabs(std::sqrt(x * x + y * y) - mid) - half);
        });
    } else if (name == "arrow") {
        const float head[3][2] = {{0.0f, r}, {-r * 0.7f, r * 0.05f}, {r * 0.7f, r * 0.05f}};
        const float shaftHalf = r * 0.2f;
        Fill(out, size, [&](float x, float y) {
            float tri = TriangleDistance(x, y, head);
            // Shaft: a box from the bottom up into the head.
            float dx = std::fabs(x) - shaftHalf;
            float dy = std::fabs(y - (-r + r * 0.55f)) - r * 0.55f;
            float box = std::max(dx, dy);
            return Coverage(std::min(tri, box));
        });
    } else if (name == "particle") {
        Fill(out, size, [r](float x, float y) {
            float d = std::sqrt(x * x + y * y) / r;
            return d >= 1.0f ? 0.0f : std::exp(-d * d * 4.0f) * (1.0f - d);
        });
    } else {
        return false;
    }
    return true;
}

bool Sprites::Load(std::string_view name, SpriteImage& out) {
    if (MakeBuiltIn(name, out)) return true;
    if (!Assets::IsPlainName(name)) {
        Log::Error("Sprite '" + std::string(name) +
                   "': not a plain file name; use a name under assets/sprites/");
        return false;
    }
    const std::string path = Assets::Path("sprites", name, ".png");
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!pixels) {
        Log::Error("Sprite '" + std::string(name) + "': cannot read " + path + " (" +
                   (stbi_failure_reason() ? stbi_failure_reason() : "unknown error") + ")");
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return true;
}

}  // namespace engine
