#pragma once

// Sprite images by name, with no GL involved: the built-in ones are generated in code (so the game
// needs no image files for its basic shapes), the rest are PNG files under assets/sprites/.

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

struct SpriteImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // rows top to bottom, straight (not premultiplied) alpha
};

class Sprites {
public:
    static bool IsBuiltIn(std::string_view name);
    // A built-in name, or a plain name whose PNG file exists.
    static bool Exists(std::string_view name);
    // False, with an error logged naming the file, when the sprite cannot be had.
    static bool Load(std::string_view name, SpriteImage& out);
    // The built-in images: "white" (flat), "circle" (a filled disc), "ring" (an annulus),
    // "arrow" (pointing up the image, towards +y of a quad), "particle" (a soft round blob).
    static bool MakeBuiltIn(std::string_view name, SpriteImage& out);
    // The same shape made for shapeSize x shapeSize pixels (false below one), in an image with
    // `margin` more pixels on each side: a copy drawn at that size needs no minifying, and the
    // margin holds the edge's smoothing where it spills past a small image's border, for the
    // filtering at the border to blend with.
    static bool MakeBuiltIn(std::string_view name, int shapeSize, int margin, SpriteImage& out);
    static constexpr int kBuiltInSize = 128;
};

}  // namespace engine
