#pragma once

// The perspective camera the picture is drawn through. The main camera is the first active,
// enabled camera on an object tagged "MainCamera", else the first active, enabled camera of all
// (in creation order); it looks along its object's +z with its +y up, so +x is on the right.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Registry;

struct Ray {
    Vector3 origin;
    Vector3 direction;  // unit length
};

class Camera : public Component {
public:
    float fieldOfView = 60.0f;  // vertical, degrees, at the reference aspect (below)
    // Width over height of the screen the scene was framed for; 0: none, the vertical field of
    // view holds at every shape. On a screen narrower than this (a portrait phone) the horizontal
    // field of view of the reference shape is kept instead, so the same width of the world stays
    // in view and more depth is seen; on a wider one the vertical field of view holds.
    float referenceAspect = 0.0f;
    float nearClip = 0.3f;  // world units
    float farClip = 1000.0f;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};

    static Camera* Main();

    // Pixels with the origin at the bottom left of the screen; z is the distance in front of the
    // camera along its forward (negative behind it, where x and y mean nothing).
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // Inverse of WorldToScreenPoint: screen x, y in pixels and z the distance in front.
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    // From the camera through the pixel, for picking.
    Ray ScreenPointToRay(Vector2 screen) const;
    // Screen::Size(): the drawable, or the virtual headless screen.
    Vector2 ScreenSize() const;
    float Aspect() const;
    // The vertical field of view in effect on the current screen, degrees (see referenceAspect).
    float VerticalFieldOfView() const;
    // The rule itself, for any shape: vertical degrees for `fieldOfView` framed at
    // `referenceAspect` and shown at `aspect`.
    static float VerticalFieldOfViewFor(float fieldOfView, float referenceAspect, float aspect);

    Matrix4x4 ViewMatrix() const;
    Matrix4x4 ProjectionMatrix() const;
    // Kept from the last call until the pose (Transform::Version), the fields above or the
    // screen's size change: the health bars ask for it once per fighter per frame.
    Matrix4x4 ViewProjectionMatrix() const;

    void OnCreate() override;
    void OnDestroy() override;
    ~Camera() override;

    static void Register(Registry& r);

private:
    void Unlist();
    // What the kept view-projection was made from, and it with the pose it was made at.
    struct Framing {
        std::uint32_t poseVersion = 0;
        float fieldOfView = 0.0f, referenceAspect = 0.0f, nearClip = 0.0f, farClip = 0.0f;
        int screenWidth = 0, screenHeight = 0;
    };
    Framing CurrentFraming() const;
    // Made fresh when the framing differs (bitwise for the floats, so a NaN field never matches
    // and -0 differs from +0) or nothing is kept yet.
    const Matrix4x4& KeptViewProjection() const;
    mutable bool haveKept_ = false;
    mutable Framing kept_;
    mutable Matrix4x4 keptViewProjection_;
    mutable Vector3 keptPosition_, keptForward_;
    bool listed_ = false;
};

}  // namespace engine
