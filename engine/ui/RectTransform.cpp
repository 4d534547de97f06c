#include "engine/ui/RectTransform.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/ui/Canvas.h"

namespace engine {

void RectTransform::Register(Registry& r) {
    r.Component<RectTransform>("RectTransform")
        .Field("anchorMin", &RectTransform::anchorMin_)
        .Field("anchorMax", &RectTransform::anchorMax_)
        .Field("pivot", &RectTransform::pivot_)
        .Field("anchoredPosition", &RectTransform::anchoredPosition_)
        .Field("sizeDelta", &RectTransform::sizeDelta_);
}

std::uint64_t RectTransform::NewRectStamp() {
    // One process-wide sequence (the interface runs on the main thread only).
    static std::uint64_t next = kNoRectStamp;
    ++changeEpoch_;
    return ++next;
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
        SetSize(c->Size());
        return;
    }
    const Transform* parent = GetTransform().Parent();
    LayoutIn(parent ? ParentRectOf(parent->GetObject()) : UiRect{});
}

void RectTransform::LayoutIn(const UiRect& pr, std::uint64_t parentStamp) {
    laidParentStamp_ = parentStamp;
    laidFieldChanges_ = fieldChanges_;
    if (LaidOutIn(pr)) {
        laidVersion_ = GetTransform().Version();
        return;
    }
    // Laid out from outside a canvas's pass, perhaps in another rectangle than the pass gives.
    if (parentStamp == 0) ++changeEpoch_;
    Transform& t = GetTransform();
    const Transform* parent = t.Parent();
    const Vector2 span{pr.width * (anchorMax_.x - anchorMin_.x), pr.height * (anchorMax_.y - anchorMin_.y)};
    SetSize({span.x + sizeDelta_.x, span.y + sizeDelta_.y});
    // Where the pivot sits when anchoredPosition is zero: the anchor box point under the pivot.
    const Vector2 anchorPoint{pr.x + pr.width * (anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x),
                              pr.y + pr.height * (anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y)};
    const Vector3 local = t.LocalPosition();
    if (laidOut_ && anchoredPosition_ == lastAnchored_) {
        // Moved through the Transform (or re-parented) since the last layout: the Transform wins,
        // measured from the anchor point it was placed against.
        if (parent != lastParent_) {
            anchoredPosition_ = {local.x - anchorPoint.x, local.y - anchorPoint.y};
        } else if (local.x != written_.x || local.y != written_.y) {
            anchoredPosition_ = {local.x - lastAnchorPoint_.x, local.y - lastAnchorPoint_.y};
        }
    }
    const Vector3 want{anchorPoint.x + anchoredPosition_.x, anchorPoint.y + anchoredPosition_.y, local.z};
    if (want.x != local.x || want.y != local.y) t.SetLocalPosition(want);
    written_ = want;
    lastAnchored_ = anchoredPosition_;
    lastAnchorPoint_ = anchorPoint;
    lastRect_ = pr;
    lastAnchorMin_ = anchorMin_;
    lastAnchorMax_ = anchorMax_;
    lastPivot_ = pivot_;
    lastSizeDelta_ = sizeDelta_;
    lastParent_ = parent;
    laidOut_ = true;
    laidVersion_ = t.Version();
}

void RectTransform::SetAnchorMin(Vector2 a) {
    anchorMin_ = a;
    FieldsChanged();
}

void RectTransform::SetAnchorMax(Vector2 a) {
    anchorMax_ = a;
    FieldsChanged();
}

void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    anchorMin_ = min;
    anchorMax_ = max;
    FieldsChanged();
}

void RectTransform::SetPivot(Vector2 p) {
    pivot_ = p;
    FieldsChanged();
    // The children's rectangle is measured from the pivot, so it moved even before a layout.
    rectStamp_ = NewRectStamp();
}

void RectTransform::SetAnchoredPosition(Vector2 p) {
    anchoredPosition_ = p;
    FieldsChanged();
    Layout();
}

void RectTransform::SetSizeDelta(Vector2 s) {
    sizeDelta_ = s;
    FieldsChanged();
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
