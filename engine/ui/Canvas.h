#pragma once

// A screen-space canvas: the root of a tree of user-interface elements drawn over the 3D picture.
//
// The canvas covers the screen. Its unit is a pixel of the reference resolution: the scale factor
// blends (in log space, as Unity's canvas scaler does) between screen width / reference width
// (matchWidthOrHeight 0) and screen height / reference height (1), so a layout made for
// 1280 x 720 keeps its proportions at any window size. The canvas places its own Transform at the
// screen centre with that scale, so the world position of anything under it is in screen pixels
// (origin bottom left) and game code can put an element at a projected point.
//
// Drawing order is sibling order, depth first: the first child is at the back, a child over its
// parent. Presses go to the topmost element under the pointer. Canvases sit at the scene root;
// several canvases draw by sortOrder (higher on top), then in creation order.

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/UiDraw.h"

namespace engine {

class Registry;
class RectTransform;
class UiElement;

class Canvas : public Component {
public:
    Vector2 referenceResolution{1280.0f, 720.0f};
    float matchWidthOrHeight = 0.5f;
    int sortOrder = 0;

    static void Register(Registry& r);

    void OnCreate() override;
    void OnDestroy() override;

    // Screen pixels per canvas unit, for the current screen size.
    float ScaleFactor() const { return scale_; }
    // The screen in canvas units.
    Vector2 Size() const { return size_; }
    // The rectangle children lay out in, in canvas units around the screen centre.
    UiRect Rect() const { return {-size_.x * 0.5f, -size_.y * 0.5f, size_.x, size_.y}; }
    // A canvas under another canvas is a plain container of the outer one.
    bool IsRootCanvas() const;

    // Follows the screen size, then lays out every element below, parents before children. While
    // no element changed since the last pass (RectTransform::ChangeEpoch), one whose Transform
    // has the version that pass left it is passed over.
    void Layout();
    // Passes that had to look closer at some element (the others found nothing changed).
    int FullPasses() const { return fullPasses_; }
    // Every active element of the canvas, back to front. Lay out first.
    void Draw(UiDrawSink& sink) const;

    struct Hit {
        SceneObject* object = nullptr;  // the topmost raycast target under the point
        UiElement* handler = nullptr;   // the component that takes the press (may be null)
    };
    // Front to back; false when nothing of this canvas is under the point.
    bool Raycast(Vector2 screenPoint, Hit& hit) const;

    // Screen rectangle of any object under a canvas: its RectTransform's, the whole screen for a
    // canvas, or an empty rectangle at its position for a plain object.
    static UiRect ScreenRectOf(const SceneObject& object);
    // Screen pixels per canvas unit at this object (the world scale's y).
    static float ScaleOf(const SceneObject& object);

private:
    // The elements below the canvas in layout order (parents before children, sibling order),
    // each with the element whose rectangle it lays out in. Rebuilt when the placement of
    // RectTransforms in the tree changes (Scene::ComponentStamp<RectTransform>: one added or
    // destroyed, or an object holding one moved), not when a ball or a coin comes or goes, so a
    // frame's layout is a flat pass instead of a tree walk that looks every object's components
    // up again.
    struct LayoutEntry {
        RectTransform* rect;
        int parent;  // index of the element it lays out in, or kInCanvas / kInNothing
    };
    static constexpr int kInCanvas = -1;   // the canvas's own rectangle
    static constexpr int kInNothing = -2;  // under a plain object: an empty rectangle
    struct LayoutPending {
        const Transform* t;
        int parent;
    };
    void CollectLayout();

    float scale_ = 1.0f;
    Vector2 size_{1280.0f, 720.0f};
    // What a root canvas's scale and size were last worked out from.
    Vector2 scaledScreen_, scaledReference_;
    float scaledMatch_ = 0.0f;
    bool scaledValid_ = false;
    std::vector<LayoutEntry> layoutOrder_;
    std::vector<LayoutPending> layoutStack_;
    std::uint64_t layoutStamp_ = 0;  // scene stamps start at 1
    // The rectangle the elements were last laid out in, and its RectTransform-style stamp.
    UiRect lastRect_{};
    std::uint64_t rectStamp_ = 0;
    // What the last full pass left: each element's Transform and its version, and the epoch.
    struct Left {
        const Transform* t;
        std::uint32_t version;
    };
    std::vector<Left> left_;
    std::uint64_t leftEpoch_ = 0;
    bool leftValid_ = false;
    int fullPasses_ = 0;
};

}  // namespace engine
