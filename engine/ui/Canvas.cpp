#include "engine/ui/Canvas.h"

#include <cmath>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/render/Screen.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiElement.h"
#include "engine/ui/UiSystem.h"

namespace engine {

void Canvas::Register(Registry& r) {
    r.Component<Canvas>("Canvas")
        .Field("referenceResolution", &Canvas::referenceResolution)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .Field("sortOrder", &Canvas::sortOrder);
}

void Canvas::OnCreate() {
    GetScene().System<UiSystem>().AddCanvas(this);
    Layout();
}

void Canvas::OnDestroy() {
    if (UiSystem* ui = GetScene().FindSystem<UiSystem>()) ui->RemoveCanvas(this);
}

bool Canvas::IsRootCanvas() const {
    for (const Transform* t = GetTransform().Parent(); t; t = t->Parent())
        if (t->GetObject().GetComponent<Canvas>()) return false;
    return true;
}

namespace {

void DrawTree(const SceneObject& o, UiDrawSink& sink) {
    if (!o.ActiveInHierarchy()) return;
    bool rectKnown = false;
    UiRect rect;
    float scale = 1.0f;
    for (const auto& c : o.Components()) {
        auto* e = ComponentCast<UiElement>(c.get());
        if (!e || !e->Enabled()) continue;
        if (!rectKnown) {
            rect = Canvas::ScreenRectOf(o);
            scale = Canvas::ScaleOf(o);
            rectKnown = true;
        }
        e->DrawUi(sink, rect, scale);
    }
    for (const Transform* child : o.GetTransform().Children()) DrawTree(child->GetObject(), sink);
}

UiElement* HandlerFor(const SceneObject& hit, const SceneObject& canvasObject) {
    for (const Transform* t = &hit.GetTransform(); t; t = t->Parent()) {
        for (const auto& c : t->GetObject().Components()) {
            auto* e = ComponentCast<UiElement>(c.get());
            if (e && e->Enabled() && e->HandlesPointer()) return e;
        }
        if (&t->GetObject() == &canvasObject) break;
    }
    return nullptr;
}

// Reverse of the drawing order: later children first, each child's subtree before the child.
const SceneObject* RaycastTree(const SceneObject& o, Vector2 p) {
    if (!o.ActiveInHierarchy()) return nullptr;
    const auto& children = o.GetTransform().Children();
    for (std::size_t i = children.size(); i-- > 0;)
        if (const SceneObject* hit = RaycastTree(children[i]->GetObject(), p)) return hit;
    bool target = false;
    for (const auto& c : o.Components()) {
        auto* e = ComponentCast<UiElement>(c.get());
        if (e && e->Enabled() && e->IsRaycastTarget()) {
            target = true;
            break;
        }
    }
    return target && Canvas::ScreenRectOf(o).Contains(p) ? &o : nullptr;
}

}  // namespace

// Everything below a canvas is under that canvas, so none of it is a root canvas: an element's
// children lay out in its own rectangle, a plain object's in an empty one at its origin.
void Canvas::CollectLayout() {
    layoutOrder_.clear();
    // Preorder with an explicit stack of (transform, the entry it lays out in); children pushed
    // last first so that they come off in sibling order.
    std::vector<LayoutPending>& stack = layoutStack_;
    stack.clear();
    const auto push = [&](const Transform& t, int parent) {
        const auto& children = t.Children();
        for (std::size_t i = children.size(); i-- > 0;) stack.push_back({children[i], parent});
    };
    push(GetTransform(), kInCanvas);
    while (!stack.empty()) {
        const LayoutPending p = stack.back();
        stack.pop_back();
        if (RectTransform* rt = p.t->GetObject().GetComponent<RectTransform>()) {
            layoutOrder_.push_back({rt, p.parent});
            push(*p.t, static_cast<int>(layoutOrder_.size()) - 1);
        } else {
            push(*p.t, kInNothing);
        }
    }
    layoutStamp_ = GetScene().ComponentStamp<RectTransform>();
}

void Canvas::Layout() {
    const bool root = IsRootCanvas();
    RectTransform* own = root ? nullptr : GetComponent<RectTransform>();
    if (root) {
        const Vector2 screen = Screen::Size();
        // The same inputs give the same scale: the logarithms are worked out again only when the
        // screen or the scaler's settings change.
        if (!scaledValid_ || !SameBits(screen, scaledScreen_) || !SameBits(referenceResolution, scaledReference_) ||
            !SameBits(matchWidthOrHeight, scaledMatch_)) {
            const float w = referenceResolution.x > 0.0f ? referenceResolution.x : screen.x;
            const float h = referenceResolution.y > 0.0f ? referenceResolution.y : screen.y;
            const float m = Mathf::Clamp01(matchWidthOrHeight);
            const float logScale = std::log2(screen.x / w) * (1.0f - m) + std::log2(screen.y / h) * m;
            scale_ = std::exp2(logScale);
            size_ = {screen.x / scale_, screen.y / scale_};
            scaledScreen_ = screen;
            scaledReference_ = referenceResolution;
            scaledMatch_ = matchWidthOrHeight;
            scaledValid_ = true;
        }
        Transform& t = GetTransform();
        const Vector3 centre{screen.x * 0.5f, screen.y * 0.5f, 0.0f};
        if (!(t.LocalPosition() == centre)) t.SetLocalPosition(centre);
        if (!(t.LocalScale() == Vector3{scale_, scale_, scale_})) t.SetLocalScale({scale_, scale_, scale_});
        if (!(t.LocalRotation() == Quaternion::Identity())) t.SetLocalRotation(Quaternion::Identity());
    } else if (own) {
        scaledValid_ = false;  // size_ and scale_ follow the outer canvas from here
        own->Layout();
        size_ = own->Size();
        scale_ = ScaleOf(GetObject());
    }
    const bool sameTree = layoutStamp_ == GetScene().ComponentStamp<RectTransform>();
    if (!sameTree) CollectLayout();
    const UiRect canvasRect = root ? Rect() : own ? own->LocalRect() : UiRect{};
    if (rectStamp_ == 0 || !SameBits(canvasRect, lastRect_)) {
        lastRect_ = canvasRect;
        rectStamp_ = RectTransform::NewRectStamp();
    }
    // Most elements of a running interface are untouched from one frame to the next. While no
    // element of the process changed since the last pass (RectTransform::ChangeEpoch: a renewed
    // canvas rectangle moves it too), one whose Transform kept the version that pass left costs
    // that comparison; the others are looked at as before: their stamps and Transform, then
    // field by field. (The versions are read just as those looks read them.)
    const bool kept = sameTree && leftValid_;
    if (!kept) left_.clear();
    const std::size_t n = layoutOrder_.size();
    bool looked = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (kept && RectTransform::ChangeEpoch() == leftEpoch_) {
            // Only a look can move the epoch: until one does, run straight to the next element
            // whose Transform moved.
            const Left* l = left_.data() + i;
            const Left* const end = left_.data() + n;
            while (l != end && l->t->Version() == l->version) ++l;
            i = static_cast<std::size_t>(l - left_.data());
            if (i == n) break;
        }
        looked = true;
        const LayoutEntry& e = layoutOrder_[i];
        const RectTransform* parent = e.parent >= 0 ? layoutOrder_[static_cast<std::size_t>(e.parent)].rect : nullptr;
        const std::uint64_t stamp = parent                ? parent->RectStamp()
                                    : e.parent == kInCanvas ? rectStamp_
                                                            : RectTransform::kNoRectStamp;
        if (!e.rect->SkipLayout(stamp)) {
            const UiRect rect = parent ? parent->LocalRect() : e.parent == kInCanvas ? canvasRect : UiRect{};
            e.rect->LayoutIn(rect, stamp);
        }
        // A layout writes only the element's own Transform and those below it, which come after
        // it: the version read now is the one the pass leaves.
        const Transform& t = e.rect->GetTransform();
        if (kept)
            left_[i].version = t.Version();
        else
            left_.push_back({&t, t.Version()});
    }
    if (looked) ++fullPasses_;
    leftEpoch_ = RectTransform::ChangeEpoch();
    leftValid_ = true;
}

void Canvas::Draw(UiDrawSink& sink) const { DrawTree(GetObject(), sink); }

bool Canvas::Raycast(Vector2 screenPoint, Hit& hit) const {
    const SceneObject* o = RaycastTree(GetObject(), screenPoint);
    if (!o) return false;
    hit.object = const_cast<SceneObject*>(o);
    hit.handler = HandlerFor(*o, GetObject());
    return true;
}

UiRect Canvas::ScreenRectOf(const SceneObject& object) {
    if (const RectTransform* rt = object.GetComponent<RectTransform>()) {
        if (const Canvas* c = object.GetComponent<Canvas>(); !(c && c->IsRootCanvas())) return rt->ScreenRect();
    }
    if (const Canvas* c = object.GetComponent<Canvas>(); c && c->IsRootCanvas()) {
        const Vector2 s = Screen::Size();
        return {0.0f, 0.0f, s.x, s.y};
    }
    const Vector3 p = object.GetTransform().Position();
    return {p.x, p.y, 0.0f, 0.0f};
}

float Canvas::ScaleOf(const SceneObject& object) { return object.GetTransform().LossyScale().y; }

}  // namespace engine
