#include "engine/ui/RectTransform.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/ui/Canvas.h"

namespace engine {

void RectTransform::Register(Registry& r) {
    r.Component<RectTransform>("RectTransform")
        .Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta);
}

void RectTransform::OnCreate() { Layout(); }

UiRect RectTransform::ParentRectOf(const SceneObject& object) {
    if (const Canvas* c = object.GetComponent<Canvas>(); c && c->IsRootCanvas()) return c->Rect();
    if (const RectTransform* rt = object.GetComponent<RectTransform>()) return rt->LocalRect();
    return {};
}

void RectTransform::Layout() {
    // A root canvas places its own object; its RectTransform, if the data gives one, only sizes.
    if (const Canvas* c = GetComponent<Canvas>(); c && c->IsRootCanvas()) {
        size_ = c->Size();
        return;
    }
    const Transform* parent = GetTransform().Parent();
    LayoutIn(parent ? ParentRectOf(parent->GetObject()) : UiRect{});
}

void RectTransform::LayoutIn(const UiRect& pr) {
    if (LaidOutIn(pr)) return;
    Transform& t = GetTransform();
    const Transform* parent = t.Parent();
    const Vector2 span{pr.width * (anchorMax.x - anchorMin.x), pr.height * (anchorMax.y - anchorMin.y)};
    size_ = {span.x + sizeDelta.x, span.y + sizeDelta.y};
    // Where the pivot sits when anchoredPosition is zero: the anchor box point under the pivot.
    const Vector2 anchorPoint{pr.x + pr.width * (anchorMin.x + (anchorMax.x - anchorMin.x) * pivot.x),
                              pr.y + pr.height * (anchorMin.y + (anchorMax.y - anchorMin.y) * pivot.y)};
    const Vector3 local = t.LocalPosition();
    if (laidOut_ && anchoredPosition == lastAnchored_) {
        // Moved through the Transform (or re-parented) since the last layout: the Transform wins,
        // measured from the anchor point it was placed against.
        if (parent != lastParent_) {
            anchoredPosition = {local.x - anchorPoint.x, local.y - anchorPoint.y};
        } else if (local.x != written_.x || local.y != written_.y) {
            anchoredPosition = {local.x - lastAnchorPoint_.x, local.y - lastAnchorPoint_.y};
        }
    }
    const Vector3 want{anchorPoint.x + anchoredPosition.x, anchorPoint.y + anchoredPosition.y, local.z};
    if (want.x != local.x || want.y != local.y) t.SetLocalPosition(want);
    written_ = want;
    lastAnchored_ = anchoredPosition;
    lastAnchorPoint_ = anchorPoint;
    lastRect_ = pr;
    lastAnchorMin_ = anchorMin;
    lastAnchorMax_ = anchorMax;
    lastPivot_ = pivot;
    lastSizeDelta_ = sizeDelta;
    lastParent_ = parent;
    laidOut_ = true;
}

void RectTransform::SetAnchoredPosition(Vector2 p) {
    anchoredPosition = p;
    Layout();
}

void RectTransform::SetSizeDelta(Vector2 s) {
    sizeDelta = s;
    Layout();
}

UiRect RectTransform::ScreenRect() const {
    const UiRect r = LocalRect();
    const Transform& t = GetTransform();
    const Vector3 a = t.TransformPoint({r.x, r.y, 0.0f});
    const Vector3 b = t.TransformPoint({r.XMax(), r.YMax(), 0.0f});
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x, b.x) - x0, std::max(a.y, b.y) - y0};
}

void RectTransform::SetScreenPosition(Vector2 pixels) {
    Transform& t = GetTransform();
    t.SetPosition({pixels.x, pixels.y, t.Position().z});
}

Vector2 RectTransform::ScreenPosition() const {
    const Vector3 p = GetTransform().Position();
    return {p.x, p.y};
}

}  // namespace engine
