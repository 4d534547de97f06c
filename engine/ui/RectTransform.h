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

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UiDraw.h"

namespace engine {

class Registry;

class RectTransform : public Component {
public:
    static void Register(Registry& r);

    void OnCreate() override;

    // The placement fields, behind setters so that a canvas can tell an untouched element from a
    // changed one without comparing every field every frame.
    Vector2 AnchorMin() const { return anchorMin_; }
    Vector2 AnchorMax() const { return anchorMax_; }
    Vector2 Pivot() const { return pivot_; }
    Vector2 AnchoredPosition() const { return anchoredPosition_; }
    Vector2 SizeDelta() const { return sizeDelta_; }
    // These take effect at the canvas's next layout (call Layout() to read the result at once).
    void SetAnchorMin(Vector2 a);
    void SetAnchorMax(Vector2 a);
    void SetAnchors(Vector2 min, Vector2 max);
    void SetPivot(Vector2 p);
    // These lay the element out at once.
    void SetAnchoredPosition(Vector2 p);
    void SetSizeDelta(Vector2 s);

    // Size in canvas units after the last layout.
    Vector2 Size() const { return size_; }
    // The rectangle in the object's local units, relative to its pivot.
    UiRect LocalRect() const { return {-pivot_.x * size_.x, -pivot_.y * size_.y, size_.x, size_.y}; }
    // Bounding box of the rectangle in screen pixels (world space under a screen-space canvas).
    UiRect ScreenRect() const;
    // Places the pivot at a screen point (keeps the depth).
    void SetScreenPosition(Vector2 pixels);
    Vector2 ScreenPosition() const;

    // Recomputes size and local position from the parent's rectangle. Canvases lay their elements
    // out top-down every frame (skipping those whose inputs are unchanged, see LaidOutIn); call it
    // yourself after changing anchors to read the result at once.
    void Layout();

    // Layout() for an element under a canvas, given the rectangle its parent lays children out in
    // (ParentRectOf the parent): a canvas walking its tree hands each level's rectangle down
    // instead of every element looking its parent up again. `parentStamp` is that rectangle's
    // RectStamp (0: not known), kept so that the next pass can skip the element with SkipLayout.
    void LayoutIn(const UiRect& parentRect, std::uint64_t parentStamp = 0);
    // Whether LayoutIn(parentRect) would change nothing: the same rectangle, fields and parent as
    // the last layout, and the Transform where that layout left it (floats compared by bits).
    bool LaidOutIn(const UiRect& parentRect) const {
        if (!laidOut_) return false;
        const Transform& t = GetTransform();
        const Vector3 local = t.LocalPosition();
        return t.Parent() == lastParent_ && SameBits(local.x, written_.x) && SameBits(local.y, written_.y) &&
               SameBits(parentRect, lastRect_) && SameBits(anchoredPosition_, lastAnchored_) &&
               SameBits(anchorMin_, lastAnchorMin_) && SameBits(anchorMax_, lastAnchorMax_) &&
               SameBits(pivot_, lastPivot_) && SameBits(sizeDelta_, lastSizeDelta_);
    }
    // The cheap form of LaidOutIn for a canvas's every-frame pass: no setter called since the last
    // layout, the parent rectangle's stamp the one that layout was given, and the Transform not
    // touched since (its version), or touched but where the layout left it (an ancestor moved).
    // A false answer only means "look closer" (LayoutIn).
    bool SkipLayout(std::uint64_t parentStamp) {
        if (parentStamp != laidParentStamp_ || fieldChanges_ != laidFieldChanges_) return false;
        const Transform& t = GetTransform();
        if (t.Version() == laidVersion_) return true;
        const Vector3 local = t.LocalPosition();
        if (t.Parent() != lastParent_ || !SameBits(local.x, written_.x) || !SameBits(local.y, written_.y))
            return false;
        laidVersion_ = t.Version();
        return true;
    }
    // Changes whenever LocalRect() may have (size or pivot), never the same for two elements or
    // canvases of one process, so that a child can tell whether the rectangle it lays out in moved.
    std::uint64_t RectStamp() const { return rectStamp_; }
    // A fresh value for RectStamp-like stamps (never 0, never kNoRectStamp).
    static std::uint64_t NewRectStamp();
    // Moves on whenever any element of the process may lay out differently than its last layout
    // left it, other than through its Transform or the tree: a setter called, a rectangle's stamp
    // renewed, an element laid out from outside a canvas's pass. While it stays where a canvas's
    // last pass left it, an element whose Transform kept its version has nothing to do.
    static std::uint64_t ChangeEpoch() { return changeEpoch_; }
    // The stamp of the empty rectangle a plain object gives its children.
    static constexpr std::uint64_t kNoRectStamp = 1;

    // The rectangle children lay out in, in this object's local units: a canvas's screen area, a
    // RectTransform's own rectangle, or an empty one at the origin for a plain object.
    static UiRect ParentRectOf(const SceneObject& object);

private:
    void FieldsChanged() {
        ++fieldChanges_;
        ++changeEpoch_;
    }
    inline static std::uint64_t changeEpoch_ = 0;
    void SetSize(Vector2 s) {
        if (SameBits(s, size_)) return;
        size_ = s;
        rectStamp_ = NewRectStamp();
    }

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 anchoredPosition_;
    Vector2 sizeDelta_{100.0f, 100.0f};

    Vector2 size_{100.0f, 100.0f};
    Vector2 lastAnchored_;
    Vector2 lastAnchorPoint_;
    Vector3 written_;
    // The inputs of the last layout, so that an unchanged element costs a comparison a frame.
    UiRect lastRect_;
    Vector2 lastAnchorMin_, lastAnchorMax_, lastPivot_, lastSizeDelta_;
    const Transform* lastParent_ = nullptr;
    std::uint64_t rectStamp_ = NewRectStamp();
    std::uint64_t laidParentStamp_ = 0;  // 0: no layout yet, or one whose rectangle had no stamp
    std::uint32_t fieldChanges_ = 0;
    std::uint32_t laidFieldChanges_ = 0;
    std::uint32_t laidVersion_ = 0;  // the Transform's version when the last layout left it
    bool laidOut_ = false;
};

}  // namespace engine
