#include "engine/ui/RectTransform.h"

#include <gtest/gtest.h>

#include "UiTestSupport.h"

using namespace uitest;

namespace {

void ExpectRect(const UiRect& got, const UiRect& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.width, want.width, 1e-3f) << what;
    EXPECT_NEAR(got.height, want.height, 1e-3f) << what;
}

}  // namespace

// One layout, made for 1280 x 720, through a series of window sizes in the same running scene.
TEST(RectTransform, LayoutFollowsResizes) {
    UiScene s(1280, 720);
    // 20 units in from the bottom-left corner.
    auto* corner = s.Element("Stick", {{0, 0}, {0, 0}, {0, 0}, {20, 20}, {200, 100}});
    // Hanging from the top-right corner.
    auto* counter = s.Element("Coins", {{1, 1}, {1, 1}, {1, 1}, {-20, -20}, {100, 50}});
    // A bar across the top, 20 units from each side.
    auto* bar = s.Element("Bar", {{0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {-40, 60}});
    // Centred, and a child centred in its bottom half.
    auto* panel = s.Element("Panel", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 300}});
    auto* half = s.Element("Half", {{0, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, panel);

    struct Case {
        int w, h;
        float scale;  // expected canvas scale
        UiRect corner, counter, bar, panel, half;
    };
    // Scale: 2^(mean of log2(w/1280) and log2(h/720)).
    const Case cases[] = {
        {1280, 720, 1.0f, {20, 20, 200, 100}, {1160, 650, 100, 50}, {20, 650, 1240, 60},
         {440, 210, 400, 300}, {440, 210, 400, 150}},
        {1920, 1080, 1.5f, {30, 30, 300, 150}, {1740, 975, 150, 75}, {30, 975, 1860, 90},
         {660, 315, 600, 450}, {660, 315, 600, 225}},
        {640, 360, 0.5f, {10, 10, 100, 50}, {580, 325, 50, 25}, {10, 325, 620, 30},
         {220, 105, 200, 150}, {220, 105, 200, 75}},
        // Portrait: the two ratios cancel, one unit is one pixel on a 720 x 1280 canvas.
        {720, 1280, 1.0f, {20, 20, 200, 100}, {600, 1210, 100, 50}, {20, 1210, 680, 60},
         {160, 490, 400, 300}, {160, 490, 400, 150}},
        {1280, 720, 1.0f, {20, 20, 200, 100}, {1160, 650, 100, 50}, {20, 650, 1240, 60},
         {440, 210, 400, 300}, {440, 210, 400, 150}},
    };
    for (const Case& c : cases) {
        Screen::SetSize(c.w, c.h);
        s.Frame();
        const std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
        EXPECT_NEAR(s.canvas->ScaleFactor(), c.scale, 1e-5f) << at;
        ExpectRect(corner->GetComponent<RectTransform>()->ScreenRect(), c.corner, at + " corner");
        ExpectRect(counter->GetComponent<RectTransform>()->ScreenRect(), c.counter, at + " counter");
        ExpectRect(bar->GetComponent<RectTransform>()->ScreenRect(), c.bar, at + " bar");
        ExpectRect(panel->GetComponent<RectTransform>()->ScreenRect(), c.panel, at + " panel");
        ExpectRect(half->GetComponent<RectTransform>()->ScreenRect(), c.half, at + " half");
        // The offsets are what survives: they never drift.
        EXPECT_EQ(corner->GetComponent<RectTransform>()->anchoredPosition, Vector2(20, 20)) << at;
        EXPECT_EQ(counter->GetComponent<RectTransform>()->anchoredPosition, Vector2(-20, -20)) << at;
    }
}

TEST(RectTransform, MatchWidthOrHeightPicksTheScale) {
    struct Case {
        float match;
        float scale;
    };
    // A 2560 x 720 screen: twice the reference width, the reference height.
    const Case cases[] = {{0.0f, 2.0f}, {1.0f, 1.0f}, {0.5f, 1.41421356f}};
    for (const Case& c : cases) {
        UiScene s(2560, 720, {1280, 720}, c.match);
        s.Frame();
        EXPECT_NEAR(s.canvas->ScaleFactor(), c.scale, 1e-5f) << c.match;
        EXPECT_NEAR(s.canvas->Size().x * c.scale, 2560.0f, 1e-2f);
    }
}

// Game code puts an element at a projected screen point through its Transform, as the health
// bars and the floating message do.
TEST(RectTransform, PlacedAtAScreenPointThroughTheTransform) {
    UiScene s(1920, 1080);  // canvas scale 1.5
    s.Frame();
    // Made at the world origin outside the canvas (a template copy), then moved under it
    // keeping its world position, then placed.
    SceneObject* bar = s.scene.CreateObject("Bar");
    auto* rt = bar->AddComponent<RectTransform>();
    rt->sizeDelta = {100, 20};
    bar->GetTransform().SetParent(&s.canvasObject->GetTransform(), true);
    bar->GetTransform().SetPosition({960, 600, 12.5f});
    bar->GetTransform().SetLocalScale({0.5f, 0.5f, 0.5f});
    s.Frame();
    // 100 x 20 units at 1.5 px per unit, halved, centred on the point.
    ExpectRect(rt->ScreenRect(), {922.5f, 592.5f, 75, 15}, "placed bar");
    EXPECT_NEAR(rt->anchoredPosition.x, 0.0f, 1e-3f);
    EXPECT_NEAR(rt->anchoredPosition.y, 40.0f, 1e-3f);  // 60 px above the centre, in units
    EXPECT_NEAR(rt->ScreenPosition().x, 960.0f, 1e-3f);
    EXPECT_NEAR(rt->ScreenPosition().y, 600.0f, 1e-3f);

    // The same through the helper; and the layout does not pull it back.
    rt->SetScreenPosition({100, 50});
    s.Frame();
    s.Frame();
    EXPECT_NEAR(rt->ScreenPosition().x, 100.0f, 1e-3f);
    EXPECT_NEAR(rt->ScreenPosition().y, 50.0f, 1e-3f);
    EXPECT_NEAR(bar->GetTransform().Position().z, 12.5f, 1e-3f);  // depth kept
}

TEST(RectTransform, AnchoredPositionWrittenByCodeWins) {
    UiScene s;
    auto* o = s.Element("Label", {{0, 0}, {0, 0}, {0, 0}, {10, 10}, {50, 50}});
    auto* rt = o->GetComponent<RectTransform>();
    s.Frame();
    rt->anchoredPosition = {30, 40};  // the public field, no setter
    s.Frame();
    ExpectRect(rt->ScreenRect(), {30, 40, 50, 50}, "moved by field");
    rt->SetAnchoredPosition({5, 6});
    ExpectRect(rt->ScreenRect(), {5, 6, 50, 50}, "moved by setter, at once");
}
