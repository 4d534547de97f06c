/*
 * Turns the keys of a curve into a value at a given time and mixes two such values. KindOf sorts
 * each property into a value kind, and that kind decides everything after it: how many floats a
 * key takes in the flat values array, and whether values are interpolated or switched. Sample
 * finds the key interval and passes it to SampleBefore, which callers that already know the
 * interval can use directly. Blend applies the same arithmetic to two finished values.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <string_view>

namespace engine {

namespace {
struct PropertyEntry {
    std::string_view name;
    AnimProperty property;
};
// Searched in both directions, by PropertyFromName and PropertyName; a property without a row here
// cannot be named in either.
constexpr PropertyEntry kProperties[] = {
    {"position", AnimProperty::Position},
    {"rotation", AnimProperty::Rotation},
    {"scale", AnimProperty::Scale},
    {"active", AnimProperty::Active},
    {"Text.text", AnimProperty::TextText},
    {"Text.color", AnimProperty::TextColor},
    {"Text.alpha", AnimProperty::TextAlpha},
    {"Text.fontSize", AnimProperty::TextFontSize},
    {"Image.color", AnimProperty::ImageColor},
    {"Image.alpha", AnimProperty::ImageAlpha},
    {"Image.enabled", AnimProperty::ImageEnabled},
    {"Text.enabled", AnimProperty::TextEnabled},
};
}  // namespace

AnimValueKind KindOf(AnimProperty p) {
    // A switch, not a walk of the table: the pose asks this for every binding of every frame.
    switch (p) {
        case AnimProperty::Position:
        case AnimProperty::Scale: return AnimValueKind::Vec3;
        case AnimProperty::Rotation: return AnimValueKind::Quat;
        case AnimProperty::Active:
        case AnimProperty::ImageEnabled:
        case AnimProperty::TextEnabled: return AnimValueKind::Bool;
        case AnimProperty::TextText: return AnimValueKind::String;
        case AnimProperty::TextColor:
        case AnimProperty::ImageColor: return AnimValueKind::Color;
        case AnimProperty::TextAlpha:
        case AnimProperty::TextFontSize:
        case AnimProperty::ImageAlpha: return AnimValueKind::Float;
    }
    // Reached only by a value outside the enum. With no default in the switch, compilers can warn
    // when a new property is not handled.
    return AnimValueKind::Float;
}

// Also the stride of a key in AnimCurve::values. A Bool is stored as one float; a String takes
// none because its keys are in strings.
int FloatCount(AnimValueKind k) {
    switch (k) {
        case AnimValueKind::Float: return 1;
        case AnimValueKind::Vec3: return 3;
        case AnimValueKind::Quat: return 4;
        case AnimValueKind::Color: return 4;
        case AnimValueKind::Bool: return 1;
        case AnimValueKind::String: return 0;
    }
    return 0;
}

// The match is exact, case included. On false, out keeps its old value.
bool PropertyFromName(std::string_view name, AnimProperty& out) {
    for (const auto& e : kProperties)
        if (e.name == name) {
            out = e.property;
            return true;
        }
    return false;
}

// Returning data() as a C string works because each name views a whole literal, which ends in a
// null character.
const char* PropertyName(AnimProperty p) {
    for (const auto& e : kProperties)
        if (e.property == p) return e.name.data();
    return "?";
}

// The hint starts at 0 and is dropped afterwards, so nothing is remembered between calls.
AnimValue AnimCurve::Sample(float time) const {
    std::uint32_t hint = 0;
    return SampleBefore(time, KeyAfter(time, hint));
}

// next is the index of the key that follows time, from 0 (before the first key) to times.size()
// (past the last). A curve without keys gives a default AnimValue.
AnimValue AnimCurve::SampleBefore(float time, std::size_t next) const {
    AnimValue v;
    const AnimValueKind kind = KindOf(property);
    const std::size_t count = times.size();
    if (count == 0) return v;
    const std::size_t at = next == 0 ? 0 : next - 1;
    if (kind == AnimValueKind::String) {
        // Points into the curve's own strings, so the value must not outlive the curve or a change
        // to them.
        v.text = &strings[at];
        return v;
    }
    if (kind == AnimValueKind::Bool) {
        // Flags and texts do not interpolate: a key holds until the next one, and the first also
        // covers the time before it.
        v.flag = values[at] != 0.0f;
        return v;
    }
    const std::size_t n = static_cast<std::size_t>(FloatCount(kind));
    // Keys lie end to end: key 2 of a Vec3 curve starts at float 6.
    const float* a = values.data() + at * n;
    // Outside the keys there is no second one to mix with, so the end value is held.
    if (next == 0 || next == count) {
        for (std::size_t i = 0; i < n; ++i) v.f[i] = a[i];
        return v;
    }
    const float* b = values.data() + next * n;
    const float t0 = times[at], t1 = times[next];
    // Keys at 1 and 3 sampled at 1.5 give u = 0.25, so 10 and 20 yield 12.5. Two keys at the same
    // time would divide by zero; u = 1 takes the later one.
    const float u = t1 > t0 ? (time - t0) / (t1 - t0) : 1.0f;
    // Blend's arithmetic, read straight from the keys.
    if (kind == AnimValueKind::Quat) {
        const Quaternion q = Quaternion::Lerp({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, u);
        v.f[0] = q.x, v.f[1] = q.y, v.f[2] = q.z, v.f[3] = q.w;
        return v;
    }
    for (std::size_t i = 0; i < n; ++i) v.f[i] = a[i] + (b[i] - a[i]) * u;
    return v;
}

AnimValue Blend(AnimValueKind kind, const AnimValue& a, const AnimValue& b, float t) {
    // Cannot be mixed, so b wins as soon as it has any weight: t = 0.01 already gives b, and only
    // t of 0 or less keeps a.
    if (kind == AnimValueKind::Bool || kind == AnimValueKind::String) return t > 0.0f ? b : a;
    AnimValue v;
    if (kind == AnimValueKind::Quat) {
        const Quaternion q = Quaternion::Lerp({a.f[0], a.f[1], a.f[2], a.f[3]}, {b.f[0], b.f[1], b.f[2], b.f[3]}, t);
        v.f[0] = q.x, v.f[1] = q.y, v.f[2] = q.z, v.f[3] = q.w;
        return v;
    }
    const int n = FloatCount(kind);
    // t is not clamped here, so a value outside 0 to 1 extrapolates.
    for (int i = 0; i < n; ++i) v.f[i] = a.f[i] + (b.f[i] - a.f[i]) * t;
    return v;
}

}  // namespace engine
