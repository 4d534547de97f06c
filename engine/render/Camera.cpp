#include "engine/render/Camera.h"

#include <algorithm>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/render/Screen.h"

namespace engine {
namespace {
// Every created camera of every live scene, in creation order.
std::vector<Camera*>& Cameras() {
    static std::vector<Camera*> list;
    return list;
}
}  // namespace

Camera* Camera::Main() {
    Camera* first = nullptr;
    for (Camera* c : Cameras()) {
        if (!c->IsActiveAndEnabled()) continue;
        if (c->GetObject().Tag() == "MainCamera") return c;
        if (!first) first = c;
    }
    return first;
}

void Camera::OnCreate() {
    if (listed_) return;
    Cameras().push_back(this);
    listed_ = true;
}

void Camera::OnDestroy() { Unlist(); }

// Also from the destructor: a camera removed without OnDestroy (never created) is not listed,
// but one whose scene is torn down mid-frame must never stay behind as a dangling pointer.
void Camera::Unlist() {
    if (!listed_) return;
    auto& list = Cameras();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    listed_ = false;
}

Camera::~Camera() { Unlist(); }

Vector2 Camera::ScreenSize() const { return Screen::Size(); }

float Camera::Aspect() const {
    return static_cast<float>(Screen::Width()) / static_cast<float>(Screen::Height());
}

float Camera::VerticalFieldOfViewFor(float fov, float referenceAspect, float aspect) {
    if (!(referenceAspect > 0.0f) || !(aspect > 0.0f) || aspect >= referenceAspect) return fov;
    // Same horizontal half-angle as at the reference shape: tan(h/2) = tan(v/2) * aspect.
    const float tanHalf = std::tan(fov * Mathf::Deg2Rad * 0.5f) * referenceAspect / aspect;
    return 2.0f * std::atan(tanHalf) * Mathf::Rad2Deg;
}

float Camera::VerticalFieldOfView() const {
    return VerticalFieldOfViewFor(fieldOfView, referenceAspect, Aspect());
}

Matrix4x4 Camera::ViewMatrix() const {
    const Transform& t = GetTransform();
    return Matrix4x4::LookAtView(t.Position(), t.Rotation());
}

Matrix4x4 Camera::ProjectionMatrix() const {
    return Matrix4x4::Perspective(VerticalFieldOfView(), Aspect(), nearClip, farClip);
}

Camera::Framing Camera::CurrentFraming() const {
    Framing f;
    f.poseVersion = GetTransform().Version();
    f.fieldOfView = fieldOfView;
    f.referenceAspect = referenceAspect;
    f.nearClip = nearClip;
    f.farClip = farClip;
    f.screenWidth = Screen::Width();
    f.screenHeight = Screen::Height();
    return f;
}

const Matrix4x4& Camera::KeptViewProjection() const {
    static_assert(sizeof(Framing) == 7 * 4, "compared bytewise: no padding");
    const Framing now = CurrentFraming();
    if (!haveKept_ || !SameBits(now, kept_)) {
        const Transform& t = GetTransform();
        keptViewProjection_ = ProjectionMatrix() * ViewMatrix();
        keptPosition_ = t.Position();
        keptForward_ = t.Forward();
        kept_ = now;
        haveKept_ = true;
    }
    return keptViewProjection_;
}

Matrix4x4 Camera::ViewProjectionMatrix() const { return KeptViewProjection(); }

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    float clip[4];
    KeptViewProjection().MultiplyPoint4(world, clip);
    const float depth = Vector3::Dot(world - keptPosition_, keptForward_);
    // w is the view depth; at the camera plane there is no picture position.
    const float w = std::fabs(clip[3]) > 1e-12f ? clip[3] : 1e-12f;
    const Vector2 size = Screen::Size();
    return {(clip[0] / w * 0.5f + 0.5f) * size.x, (clip[1] / w * 0.5f + 0.5f) * size.y, depth};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    Ray ray = ScreenPointToRay({screen.x, screen.y});
    // The ray is unit length; scale it so that its component along forward is the depth.
    const float along = Vector3::Dot(ray.direction, GetTransform().Forward());
    return ray.origin + ray.direction * (screen.z / (along > 1e-6f ? along : 1e-6f));
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
    const Transform& t = GetTransform();
    const Vector2 size = Screen::Size();
    const float ndcX = screen.x / size.x * 2.0f - 1.0f;
    const float ndcY = screen.y / size.y * 2.0f - 1.0f;
    const float tanHalf = std::tan(VerticalFieldOfView() * Mathf::Deg2Rad * 0.5f);
    // In camera space: +x right, +y up, +z forward.
    Vector3 local{ndcX * tanHalf * Aspect(), ndcY * tanHalf, 1.0f};
    return {t.Position(), (t.Rotation() * local).Normalized()};
}

void Camera::Register(Registry& r) {
    r.Component<Camera>("Camera")
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("referenceAspect", &Camera::referenceAspect)
        .Field("nearClip", &Camera::nearClip)
        .Field("farClip", &Camera::farClip)
        .Field("backgroundColor", &Camera::backgroundColor);
}

}  // namespace engine
