#pragma once

// Placement of a user-interface element inside its parent's rectangle.
//
// The element's corners are tied to fractions of the parent rectangle (anchorMin, anchorMax); its
// size is the anchored span plus sizeDelta; anchoredPosition is the offset, in canvas units, of
// its pivot from the anchor point. Because the offsets stay fixed while the parent changes size,
// the layout survives a resize: an element anchored to the bottom-left corner stays there.
//
// The object's Transform is the truth for position and scale: layout writes the local position
// from the anchors, and an element moved through its Transform (game code placing a health bar at
// a screen point) has its anchoredPosition re-derived at the next layout. Under a screen-space
// canvas the world position of an element is its pivot in screen pixels.

#include <cstring>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UiDraw.h"

namespace engine {

class Registry;

class RectTransform : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100.0f, 100.0f};

    static void Register(Registry& r);

    void OnCreate() override;

    // Size in canvas units after the last layout.
    Vector2 Size() const { return size_; }
    // The rectangle in the object's local units, relative to its pivot.
    UiRect LocalRect() const { return {-pivot.x * size_.x, -pivot.y * size_.y, size_.x, size_.y}; }
    // Bounding box of the rectangle in screen pixels (world space under a screen-space canvas).
    UiRect ScreenRect() const;
    // Places the pivot at a screen point (keeps the depth).
    void SetScreenPosition(Vector2 pixels);
    Vector2 ScreenPosition() const;

    void SetAnchoredPosition(Vector2 p);
    void SetSizeDelta(Vector2 s);

    // Recomputes size and local position from the parent's rectangle. Canvases lay their elements
    // out top-down every frame (skipping those whose inputs are unchanged, see LaidOutIn); call it
    // yourself after changing anchors to read the result at once.
    void Layout();

    // Layout() for an element under a canvas, given the rectangle its parent lays children out in
    // (ParentRectOf the parent): a canvas walking its tree hands each level's rectangle down
    // instead of every element looking its parent up again.
    void LayoutIn(const UiRect& parentRect);
    // Whether LayoutIn(parentRect) would change nothing: the same rectangle, fields and parent as
    // the last layout, and the Transform where that layout left it (floats compared by bits).
    // Inline: a canvas asks it of every element every frame.
    bool LaidOutIn(const UiRect& parentRect) const {
        if (!laidOut_) return false;
        const Transform& t = GetTransform();
        const Vector3 local = t.LocalPosition();
        return t.Parent() == lastParent_ && SameBits(local.x, written_.x) && SameBits(local.y, written_.y) &&
               SameBits(parentRect, lastRect_) && SameBits(anchoredPosition, lastAnchored_) &&
               SameBits(anchorMin, lastAnchorMin_) && SameBits(anchorMax, lastAnchorMax_) &&
               SameBits(pivot, lastPivot_) && SameBits(sizeDelta, lastSizeDelta_);
    }

    // The rectangle children lay out in, in this object's local units: a canvas's screen area, a
    // RectTransform's own rectangle, or an empty one at the origin for a plain object.
    static UiRect ParentRectOf(const SceneObject& object);

private:
    template <class T>
    static bool SameBits(const T& a, const T& b) {
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    }

    Vector2 size_{100.0f, 100.0f};
    Vector2 lastAnchored_;
    Vector2 lastAnchorPoint_;
    Vector3 written_;
    // The inputs of the last layout, so that an unchanged element costs a comparison a frame.
    UiRect lastRect_;
    Vector2 lastAnchorMin_, lastAnchorMax_, lastPivot_, lastSizeDelta_;
    const Transform* lastParent_ = nullptr;
    bool laidOut_ = false;
};

}  // namespace engine
