#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <string_view>

namespace engine {

namespace {
struct PropertyEntry {
    std::string_view name;
    AnimProperty property;
    AnimValueKind kind;
};
constexpr PropertyEntry kProperties[] = {
    {"position", AnimProperty::Position, AnimValueKind::Vec3},
    {"rotation", AnimProperty::Rotation, AnimValueKind::Quat},
    {"scale", AnimProperty::Scale, AnimValueKind::Vec3},
    {"active", AnimProperty::Active, AnimValueKind::Bool},
    {"Text.text", AnimProperty::TextText, AnimValueKind::String},
    {"Text.color", AnimProperty::TextColor, AnimValueKind::Color},
    {"Text.alpha", AnimProperty::TextAlpha, AnimValueKind::Float},
    {"Text.fontSize", AnimProperty::TextFontSize, AnimValueKind::Float},
    {"Image.color", AnimProperty::ImageColor, AnimValueKind::Color},
    {"Image.alpha", AnimProperty::ImageAlpha, AnimValueKind::Float},
    {"Image.enabled", AnimProperty::ImageEnabled, AnimValueKind::Bool},
    {"Text.enabled", AnimProperty::TextEnabled, AnimValueKind::Bool},
};
}  // namespace

AnimValueKind KindOf(AnimProperty p) {
    for (const auto& e : kProperties)
        if (e.property == p) return e.kind;
    return AnimValueKind::Float;
}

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

bool PropertyFromName(std::string_view name, AnimProperty& out) {
    for (const auto& e : kProperties)
        if (e.name == name) {
            out = e.property;
            return true;
        }
    return false;
}

const char* PropertyName(AnimProperty p) {
    for (const auto& e : kProperties)
        if (e.property == p) return e.name.data();
    return "?";
}

AnimValue AnimCurve::Sample(float time) const {
    AnimValue v;
    const AnimValueKind kind = KindOf(property);
    const int n = FloatCount(kind);
    const std::size_t count = times.size();
    if (count == 0) return v;
    // Index of the first key after `time`.
    const std::size_t next =
        static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin());
    const std::size_t at = next == 0 ? 0 : next - 1;
    if (kind == AnimValueKind::String) {
        v.text = &strings[at];
        return v;
    }
    if (kind == AnimValueKind::Bool) {
        v.flag = values[at] != 0.0f;
        return v;
    }
    if (next == 0 || next == count) {
        for (int i = 0; i < n; ++i) v.f[i] = values[at * n + i];
        return v;
    }
    const float t0 = times[at], t1 = times[next];
    const float u = t1 > t0 ? (time - t0) / (t1 - t0) : 1.0f;
    AnimValue a, b;
    for (int i = 0; i < n; ++i) {
        a.f[i] = values[at * n + i];
        b.f[i] = values[next * n + i];
    }
    return Blend(kind, a, b, u);
}

AnimValue Blend(AnimValueKind kind, const AnimValue& a, const AnimValue& b, float t) {
    if (kind == AnimValueKind::Bool || kind == AnimValueKind::String) return t > 0.0f ? b : a;
    AnimValue v;
    if (kind == AnimValueKind::Quat) {
        const Quaternion q = Quaternion::Lerp({a.f[0], a.f[1], a.f[2], a.f[3]}, {b.f[0], b.f[1], b.f[2], b.f[3]}, t);
        v.f[0] = q.x, v.f[1] = q.y, v.f[2] = q.z, v.f[3] = q.w;
        return v;
    }
    const int n = FloatCount(kind);
    for (int i = 0; i < n; ++i) v.f[i] = a.f[i] + (b.f[i] - a.f[i]) * t;
    return v;
}

}  // namespace engine
