#pragma once

// How much the 3D picture may cost: a quality preset and the render scale of the scene.
//
//   high    shadow map of 1024 texels, the full meshes
//   medium  shadow map of 512 texels over at most 25 m of the view, the full meshes
//   low     no shadow map: a soft blob on the ground under each shadow caster; the coarse meshes
//
// On high and medium, round shapes less than 24 pixels across on screen take the coarse meshes
// too: their facets are then under half a pixel deep.
//
// The scale is the fraction of the window's pixels, along each side, that the 3D scene is drawn
// at (then stretched to the window); the user interface is always drawn at full resolution.

#include <optional>
#include <string_view>

namespace engine {

enum class RenderQuality { Low = 0, Medium = 1, High = 2 };

const char* RenderQualityName(RenderQuality quality);
std::optional<RenderQuality> ParseRenderQuality(std::string_view name);

struct RenderSettings {
    RenderQuality quality = RenderQuality::High;
    float scale = 1.0f;  // 0.25..1
    static constexpr float kMinScale = 0.25f;
};

inline const char* RenderQualityName(RenderQuality quality) {
    switch (quality) {
        case RenderQuality::Low:
            return "low";
        case RenderQuality::Medium:
            return "medium";
        case RenderQuality::High:
            return "high";
    }
    return "high";
}

inline std::optional<RenderQuality> ParseRenderQuality(std::string_view name) {
    for (RenderQuality q : {RenderQuality::Low, RenderQuality::Medium, RenderQuality::High})
        if (name == RenderQualityName(q)) return q;
    return std::nullopt;
}

}  // namespace engine
