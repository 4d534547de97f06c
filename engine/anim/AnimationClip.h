#pragma once

// A keyframed clip: curves that animate properties of the animator's object or of its
// descendants (by a path of names), and events at clip times that call a method by name.
//
// Curves are linear between keys and hold the first and last key's value outside them.
// Rotations are keyed as Euler degrees and blend by normalised linear interpolation the short
// way; text and on/off properties step (the last key at or before the time holds).

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

// What a curve writes.
enum class AnimProperty : std::uint8_t {
    Position,      // local position of the Transform, [x, y, z]
    Rotation,      // local rotation, Euler degrees [x, y, z]
    Scale,         // local scale [x, y, z] (also the scale of a UI element)
    Active,        // the object's active flag, true/false
    TextText,      // "Text.text": the label's string
    TextColor,     // "Text.color": [r, g, b, a]
    TextAlpha,     // "Text.alpha": the colour's alpha alone
    TextFontSize,  // "Text.fontSize"
    ImageColor,    // "Image.color"
    ImageAlpha,    // "Image.alpha"
    ImageEnabled,  // "Image.enabled"
    TextEnabled,   // "Text.enabled"
};

enum class AnimValueKind : std::uint8_t { Float, Vec3, Quat, Color, Bool, String };

AnimValueKind KindOf(AnimProperty p);
// Number of floats a value of this kind takes (strings: 0).
int FloatCount(AnimValueKind k);
// Property by its name in a clip file; false for an unknown name.
bool PropertyFromName(std::string_view name, AnimProperty& out);
const char* PropertyName(AnimProperty p);

// A sampled value: floats for numbers, vectors, rotations (x, y, z, w) and colours; flag for
// on/off; the key's string for text (owned by the clip or the animator).
struct AnimValue {
    float f[4] = {0, 0, 0, 0};
    const std::string* text = nullptr;
    bool flag = false;
};

struct AnimCurve {
    std::string path;  // "" for the animator's own object, "Arm/Hand" for a descendant
    AnimProperty property = AnimProperty::Position;
    std::vector<float> times;         // non-decreasing
    std::vector<float> values;        // FloatCount floats per key (bools as 0/1)
    std::vector<std::string> strings;  // one per key for text curves
    int binding = -1;                 // index into the controller's bindings

    AnimValue Sample(float time) const;
    // The same, with `hint` the caller's last KeyAfter answer for this curve (any value will do):
    // a player moving forward through a clip stays between the same two keys most frames.
    AnimValue Sample(float time, std::uint32_t& hint) const { return SampleBefore(time, KeyAfter(time, hint)); }
    // The index of the first key after `time` (upper_bound's answer), `hint` tried first and
    // then set to the answer. Needs keys.
    std::size_t KeyAfter(float time, std::uint32_t& hint) const {
        const std::size_t count = times.size();
        const std::size_t h = hint;
        // Keys never decrease, so every key before h is at or before time and none after is.
        if (h <= count && (h == 0 || times[h - 1] <= time) && (h == count || time < times[h])) return h;
        hint = static_cast<std::uint32_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin());
        return hint;
    }
    // The value at `time` given `next`, KeyAfter(time).
    AnimValue SampleBefore(float time, std::size_t next) const;
};

struct AnimEvent {
    float time = 0;
    std::string method;
};

struct AnimationClip {
    std::string name;
    float length = 0;  // seconds; 0 for a pose
    bool loop = false;
    std::vector<AnimCurve> curves;
    std::vector<AnimEvent> events;  // sorted by time
};

// Linear blend of two values of one kind (t in 0..1); steps (flag, text) take b once t > 0.
AnimValue Blend(AnimValueKind kind, const AnimValue& a, const AnimValue& b, float t);

}  // namespace engine
