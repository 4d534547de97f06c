/*
 * Tests how a camera maps world points to screen pixels and back, how the main camera is picked,
 * and whether a kept view-projection matrix stays current. The tests build cameras as components
 * in the fixture's scene and compare projected points with values worked out by hand, or with a
 * second camera made on the spot. Screen size is global state that the projection reads at each
 * call, so tests change it between calls on the same camera. Destroying an object is followed by
 * EndFrame before the test goes on as if it were gone.
 */
#include "engine/render/Camera.h"

#include "RenderTestSupport.h"
#include "engine/core/SceneObject.h"

using namespace engine;

namespace {

class CameraTest : public rendertest::SceneFixture {
protected:
    // The returned pointer is borrowed: the camera belongs to its object in the scene and ends
    // with it. The default of 90 degrees makes the half-angle tangent 1, which keeps hand-computed
    // pixels simple.
    Camera* MakeCamera(Vector3 position, Vector3 euler, float fov = 90.0f) {
        SceneObject* o = scene->CreateObject("Camera");
        o->GetTransform().SetPosition(position);
        o->GetTransform().SetEulerAngles(euler);
        Camera* c = o->AddComponent<Camera>();
        c->fieldOfView = fov;
        return c;
    }
};

// Compares each component on its own, so a failure shows which axis is off, and the label names
// the table row. One tolerance covers pixels in x and y and world units of depth in z.
void ExpectNear(Vector3 actual, Vector3 expected, float tol, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tol) << what;
    EXPECT_NEAR(actual.y, expected.y, tol) << what;
    EXPECT_NEAR(actual.z, expected.z, tol) << what;
}

// fov 90 on a 1000 x 500 screen: tan(45) = 1 and aspect 2, so a point at depth d projects to
// x = 500 + 250 * right / d, y = 250 + 250 * up / d; the numbers below follow from that by hand.
TEST_F(CameraTest, WorldToScreenTable) {
    Screen::SetSize(1000, 500);
    struct Case {
        const char* what;
        Vector3 camPos, camEuler, world, screen;
    };
    // The third screen value is depth along the view direction, not distance: {-10, 5, 10} gives
    // 10. For the pitched camera at height 10, the point {0, 0, 5} has depth 10 and lies 5 up the
    // picture, so y = 250 + 250 * 5 / 10 = 375.
    const Case cases[] = {
        {"straight ahead is the centre", {0, 0, 0}, {0, 0, 0}, {0, 0, 5}, {500, 250, 5}},
        {"+x is on the right", {0, 0, 0}, {0, 0, 0}, {5, 0, 5}, {750, 250, 5}},
        {"-x left, +y up", {0, 0, 0}, {0, 0, 0}, {-10, 5, 10}, {250, 375, 10}},
        {"corner of the view", {0, 0, 0}, {0, 0, 0}, {2, 1, 1}, {1000, 500, 1}},
        {"moved camera", {3, 2, 1}, {0, 0, 0}, {3, 2, 11}, {500, 250, 10}},
        {"yaw 90 looks along +x", {0, 0, 0}, {0, 90, 0}, {10, 0, 0}, {500, 250, 10}},
        {"yaw 90: -z is on the right", {0, 0, 0}, {0, 90, 0}, {10, 0, -10}, {750, 250, 10}},
        {"pitch 90 looks down, +z up the screen",
         {0, 10, 0},
         {90, 0, 0},
         {0, 0, 5},
         {500, 375, 10}},
        {"roll 90 turns +x down the screen", {0, 0, 0}, {0, 0, 90}, {5, 0, 10}, {500, 125, 10}},
        {"behind the camera has negative depth", {0, 0, 0}, {0, 0, 0}, {0, 0, -4}, {500, 250, -4}},
    };
    for (const Case& c : cases) {
        Camera* cam = MakeCamera(c.camPos, c.camEuler);
        ExpectNear(cam->WorldToScreenPoint(c.world), c.screen, 0.05f, c.what);
        scene->Destroy(&cam->GetObject());
        scene->EndFrame();
    }
}

TEST_F(CameraTest, FollowsTheScreenSizeAndFieldOfView) {
    Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 0}, 60.0f);
    // Half of the 60 degree field gives the half-height of the view at depth 1, so a point at
    // height t * 10 and depth 10 lies exactly on the top edge.
    const float t = std::tan(30.0f * Mathf::Deg2Rad);
    // Default headless screen: 1280 x 720.
    Vector3 top = cam->WorldToScreenPoint({0, t * 10.0f, 10});
    EXPECT_NEAR(top.y, 720.0f, 0.05f);
    EXPECT_EQ(cam->ScreenSize(), Vector2(1280, 720));
    // On a square screen the horizontal half-width equals the vertical one, so the same offset now
    // reaches the right edge. The camera has already projected once at the old size and must
    // notice the change.
    Screen::SetSize(800, 800);
    Vector3 right = cam->WorldToScreenPoint({t * 10.0f, 0, 10});
    EXPECT_NEAR(right.x, 800.0f, 0.05f);
    EXPECT_NEAR(right.y, 400.0f, 0.05f);
}

// Framed at 16:9 with 60 degrees vertical: tan(30) * 16/9 is the horizontal half-width at depth 1.
// Narrower screens keep that half-width at their edge; wider ones keep the top edge.
TEST_F(CameraTest, AReferenceAspectKeepsTheWidthOnNarrowScreensAndTheHeightOnWideOnes) {
    Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 0}, 60.0f);
    cam->referenceAspect = 16.0f / 9.0f;
    const float t = std::tan(30.0f * Mathf::Deg2Rad);
    const float halfWidth = t * 16.0f / 9.0f;  // at depth 1, at the reference shape
    const struct {
        int width, height;
        // Also true at exactly 16:9, where the width and the height edges are both met.
        bool keepsWidth;
    } screens[] = {{720, 1280, true},  {800, 600, true},    {1280, 720, true},
                   {1920, 1080, true}, {2560, 1080, false}, {1000, 1000, true}};
    for (const auto& sc : screens) {
        SCOPED_TRACE(std::to_string(sc.width) + "x" + std::to_string(sc.height));
        Screen::SetSize(sc.width, sc.height);
        const Vector3 edge = cam->WorldToScreenPoint({halfWidth * 10.0f, 0, 10});
        const Vector3 top = cam->WorldToScreenPoint({0, t * 10.0f, 10});
        if (sc.keepsWidth) {
            EXPECT_NEAR(edge.x, static_cast<float>(sc.width), 0.05f);
            // At 800 x 600 keeping the width widens the vertical view, so the reference top edge
            // lands at y = 300 + 300 * 0.75 = 525, inside the picture.
            EXPECT_LE(top.y, static_cast<float>(sc.height) + 0.05f);  // as much depth or more
        } else {
            EXPECT_NEAR(top.y, static_cast<float>(sc.height), 0.05f);
            // At 2560 x 1080 the reference edge lands at x = 1280 + 1280 * 0.75 = 2240, leaving
            // extra world visible beyond it.
            EXPECT_LT(edge.x, static_cast<float>(sc.width));  // and more width
        }
        // Picking goes through the same field of view as the picture.
        const Ray ray = cam->ScreenPointToRay({edge.x, edge.y});
        // The camera sits unrotated at the origin, so x / z of the ray is the horizontal tangent
        // whatever the ray's length.
        EXPECT_NEAR(ray.direction.x / ray.direction.z, halfWidth, 1e-3f);
    }
    // Without a reference shape the vertical field of view holds everywhere.
    cam->referenceAspect = 0.0f;
    // A tall screen tells the two modes apart: with the 16:9 reference still set, this point would
    // land near y = 842 instead of on the top edge.
    Screen::SetSize(720, 1280);
    EXPECT_NEAR(cam->WorldToScreenPoint({0, t * 10.0f, 10}).y, 1280.0f, 0.05f);
    EXPECT_FLOAT_EQ(Camera::VerticalFieldOfViewFor(60.0f, 16.0f / 9.0f, 0.0f), 60.0f);
}

TEST_F(CameraTest, ScreenPointsGoBackToTheWorld) {
    Camera* cam = MakeCamera({1, 8, -6}, {40, 20, 0}, 50.0f);
    const Vector3 points[] = {{0, 0, 0}, {3, 1, 4}, {-5, 0.5f, 10}};
    for (Vector3 p : points) {
        Vector3 s = cam->WorldToScreenPoint(p);
        // The projected z carries the depth, which is what lets a screen point be turned back into
        // one world point.
        ExpectNear(cam->ScreenToWorldPoint(s), p, 1e-3f, "round trip");
        Ray ray = cam->ScreenPointToRay({s.x, s.y});
        // A pixel alone has no depth, so the distance is taken from the ray's own origin. This
        // reaches the point only if the direction has unit length.
        Vector3 along = ray.origin + ray.direction * Vector3::Distance(ray.origin, p);
        ExpectNear(along, p, 1e-3f, "ray through the pixel");
    }
}

TEST_F(CameraTest, MainPrefersTheTaggedActiveEnabledCamera) {
    EXPECT_EQ(Camera::Main(), nullptr);
    Camera* first = MakeCamera({}, {});
    Camera* tagged = MakeCamera({}, {});
    // With no tag set, the camera made first wins.
    EXPECT_EQ(Camera::Main(), first);
    tagged->GetObject().SetTag("MainCamera");
    EXPECT_EQ(Camera::Main(), tagged);
    tagged->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), first);
    first->GetObject().SetActive(false);
    EXPECT_EQ(Camera::Main(), nullptr);
    // Enabled again before it is destroyed, so that the null below comes from the destruction and
    // not from the disabled state. The other camera is still inactive here.
    tagged->SetEnabled(true);
    scene->Destroy(&tagged->GetObject());
    scene->EndFrame();
    EXPECT_EQ(Camera::Main(), nullptr);
    first->GetObject().SetActive(true);
    EXPECT_EQ(Camera::Main(), first);
}

TEST_F(CameraTest, CamerasOfAnUnloadedSceneAreGone) {
    MakeCamera({}, {});
    ASSERT_NE(Camera::Main(), nullptr);
    // Drops the fixture's scene, so nothing later in this test may use it; the lookup must not
    // return a camera that went with it.
    scene.reset();
    EXPECT_EQ(Camera::Main(), nullptr);
}

}  // namespace

// A camera keeps its view-projection between calls: after every kind of change that reframes the
// picture it must answer bit for bit as a camera made just now with the same pose and settings.
TEST_F(CameraTest, AKeptFramingAnswersAsAFreshCameraAfterEveryKindOfChange) {
    SceneObject* rig = scene->CreateObject("Rig");
    SceneObject* other = scene->CreateObject("Other");
    other->GetTransform().SetPosition({-4, 1, 2});
    Camera* cam = MakeCamera({0, 5, -8}, {30, 0, 0}, 60.0f);
    cam->GetTransform().SetParent(&rig->GetTransform());
    // The last point starts out behind the camera, so negative depths are compared too.
    const Vector3 points[] = {{0, 0, 0}, {3, 1, 4}, {-2, 0.5f, -1}, {0, 5, -20}};

    // Copies the local pose under the same parent instead of the world pose, so both cameras reach
    // their world matrices through the same arithmetic. Converting a world pose could round
    // differently and fail a bitwise comparison.
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        SceneObject* o = scene->CreateObject("Fresh", cam->GetTransform().Parent());
        o->GetTransform().SetLocalPosition(cam->GetTransform().LocalPosition());
        o->GetTransform().SetLocalRotation(cam->GetTransform().LocalRotation());
        o->GetTransform().SetLocalScale(cam->GetTransform().LocalScale());
        Camera* fresh = o->AddComponent<Camera>();
        fresh->fieldOfView = cam->fieldOfView;
        fresh->referenceAspect = cam->referenceAspect;
        fresh->nearClip = cam->nearClip;
        fresh->farClip = cam->farClip;
        for (int twice = 0; twice < 2; ++twice) {  // the second call reads what the first kept
            // The expected matrix is multiplied out from its two parts, so it does not depend on
            // anything the fresh camera may keep.
            EXPECT_TRUE(SameBits(cam->ViewProjectionMatrix(),
                                 fresh->ProjectionMatrix() * fresh->ViewMatrix()));
            for (Vector3 p : points)
                EXPECT_TRUE(SameBits(cam->WorldToScreenPoint(p), fresh->WorldToScreenPoint(p)))
                    << p.x << " " << p.y << " " << p.z;
        }
        scene->Destroy(o);
        scene->EndFrame();
    };

    // Besides checking the starting state, this makes the camera compute its framing once, so the
    // first change below has an older result to replace.
    check("as made");
    struct Change {
        const char* what;
        void (*apply)(Camera&, SceneObject& rig, SceneObject& other);
    };
    // The changes add up, each applied to what the previous one left, so their order matters: the
    // rig must move and turn while it is still the parent.
    const Change changes[] = {
        {"moved",
         [](Camera& c, SceneObject&, SceneObject&) {
             c.GetTransform().SetPosition({1, 6, -7});
         }},
        {"turned",
         [](Camera& c, SceneObject&, SceneObject&) {
             c.GetTransform().SetEulerAngles({20, 15, 0});
         }},
        {"its parent moved",
         [](Camera&, SceneObject& rig, SceneObject&) {
             rig.GetTransform().SetPosition({2, 0, 1});
         }},
        {"its parent turned",
         [](Camera&, SceneObject& rig, SceneObject&) {
             rig.GetTransform().SetEulerAngles({0, 40, 0});
         }},
        {"put under another parent, local values kept",
         [](Camera& c, SceneObject&, SceneObject& other) {
             // Passing false keeps the local values, so the world pose jumps with the new parent.
             // Keeping the world pose would leave the picture as it was and prove nothing.
             c.GetTransform().SetParent(&other.GetTransform(), false);
         }},
        {"field of view", [](Camera& c, SceneObject&, SceneObject&) { c.fieldOfView = 45.0f; }},
        {"reference aspect",
         [](Camera& c, SceneObject&, SceneObject&) { c.referenceAspect = 2.5f; }},
        {"near clip", [](Camera& c, SceneObject&, SceneObject&) { c.nearClip = 1.0f; }},
        {"far clip", [](Camera& c, SceneObject&, SceneObject&) { c.farClip = 50.0f; }},
        {"screen size", [](Camera&, SceneObject&, SceneObject&) { Screen::SetSize(600, 900); }},
        {"screen size back",
         [](Camera&, SceneObject&, SceneObject&) { Screen::SetSize(1280, 720); }},
    };
    for (const Change& c : changes) {
        c.apply(*cam, *rig, *other);
        check(c.what);
    }
}
