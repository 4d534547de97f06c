/*
 * Checks how a window's starting rectangle is chosen from three inputs: the requested size, the
 * remembered window and the display's usable area. A table pins down exact results, a second test
 * checks the bounds of first windows over several display shapes, and a third takes a remembered
 * window through JSON and back. Placement and reading are separate steps: reading rejects
 * malformed data, while PlaceWindow deals with well-formed rectangles that no longer suit the
 * display.
 */
#include "engine/app/WindowPlacement.h"

#include <gtest/gtest.h>

#include <optional>

using namespace engine;

namespace {

constexpr WindowRect kDesktop{0, 0, 1920, 1080};
constexpr WindowRect kPortraitPhone{0, 0, 1080, 1920};

// One row of inputs and the expected placement. An empty remembered value stands for a first
// window, and centred reports that the position was computed rather than taken from memory.
struct Case {
    const char* what;
    WindowRequest request;
    std::optional<RememberedWindow> remembered;
    WindowRect usable;
    WindowRect rect;
    bool centred;
    bool fullscreen;
};

TEST(WindowPlacement, CommandLineThenRememberedThenFittedToTheDisplay) {
    // Centring halves the space left over: on 1920x1080, a 1280x720 window gets x = (1920 - 1280)
    // / 2 = 320 and y = (1080 - 720) / 2 = 180. An offset area adds its origin, so x = 1920 + 320
    // = 2240. On 1024x600 the expected width 921 is nine tenths of 1024, rounded down, and 518
    // keeps the 16:9 shape. The requested 720x1280 is taller than the desktop, so centring would
    // give y = -100, and 0 is expected instead.
    const Case cases[] = {
        {"first window on a desktop: the usual size, centred",
         {},
         {},
         kDesktop,
         {320, 180, 1280, 720},
         true,
         false},
        {"first window on a display of just the usual size: all of it",
         {},
         {},
         {0, 0, 1280, 720},
         {0, 0, 1280, 720},
         true,
         false},
        {"first window on a small display: shrunk to fit, same shape",
         {},
         {},
         {0, 0, 1024, 600},
         {51, 41, 921, 518},
         true,
         false},
        {"first window on a portrait display: portrait",
         {},
         {},
         kPortraitPhone,
         {180, 320, 720, 1280},
         true,
         false},
        {"first window on a small portrait display",
         {},
         {},
         {0, 0, 600, 1024},
         {41, 51, 518, 921},
         true,
         false},
        {"usable area off the origin (a panel on top, a second monitor)",
         {},
         {},
         {1920, 40, 1920, 1040},
         {2240, 200, 1280, 720},
         true,
         false},
        {"asked size wins over remembered, taken as it stands, title bar on screen",
         {720, 1280, false},
         RememberedWindow{{10, 10, 800, 600}, false},
         kDesktop,
         {600, 0, 720, 1280},
         true,
         false},
        {"remembered size and place",
         {},
         RememberedWindow{{100, 50, 800, 600}, false},
         kDesktop,
         {100, 50, 800, 600},
         false,
         false},
        {"remembered fullscreen",
         {},
         RememberedWindow{{100, 50, 800, 600}, true},
         kDesktop,
         {100, 50, 800, 600},
         false,
         true},
        {"--fullscreen over a windowed memory",
         {{}, {}, true},
         RememberedWindow{{100, 50, 800, 600}, false},
         kDesktop,
         {100, 50, 800, 600},
         false,
         true},
        {"remembered on a monitor that is gone: centred",
         {},
         RememberedWindow{{2500, 50, 800, 600}, false},
         kDesktop,
         {560, 240, 800, 600},
         true,
         false},
        {"remembered with its title bar above the screen: centred",
         {},
         RememberedWindow{{100, -30, 800, 600}, false},
         kDesktop,
         {560, 240, 800, 600},
         true,
         false},
        {"remembered larger than the display has become: shrunk",
         {},
         RememberedWindow{{0, 0, 2560, 1440}, false},
         kDesktop,
         {0, 0, 1920, 1080},
         false,
         false},
        {"remembered tiny: the minimum size",
         {},
         RememberedWindow{{10, 10, 5, 5}, false},
         kDesktop,
         {10, 10, 320, 240},
         false,
         false},
        {"a display that reports no usable area",
         {},
         {},
         {0, 0, 0, 0},
         {320, 180, 1280, 720},
         true,
         false},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the checks below are shared by the whole
        // table.
        SCOPED_TRACE(c.what);
        const WindowPlacement p = PlaceWindow(c.request, c.remembered, c.usable);
        EXPECT_EQ(p.rect.width, c.rect.width);
        EXPECT_EQ(p.rect.height, c.rect.height);
        EXPECT_EQ(p.rect.x, c.rect.x);
        EXPECT_EQ(p.rect.y, c.rect.y);
        EXPECT_EQ(p.centred, c.centred);
        EXPECT_EQ(p.fullscreen, c.fullscreen);
    }
}

// A first window never leaves the usable area, whatever its shape.
TEST(WindowPlacement, AFirstWindowAlwaysFitsItsDisplay) {
    // The list covers an area of just the usual size in both orientations, a very wide one, and
    // 320x240, which equals the minimum size in the table above. There, the minimum must not push
    // the window past the edge.
    for (const WindowRect usable :
         {WindowRect{0, 0, 1280, 720}, WindowRect{0, 0, 720, 1280}, WindowRect{0, 0, 2560, 1080},
          WindowRect{0, 0, 800, 600}, WindowRect{0, 0, 320, 240}}) {
        SCOPED_TRACE(std::to_string(usable.width) + "x" + std::to_string(usable.height));
        const WindowRect r = PlaceWindow({}, {}, usable).rect;
        EXPECT_GE(r.x, usable.x);
        EXPECT_GE(r.y, usable.y);
        EXPECT_LE(r.x + r.width, usable.x + usable.width);
        EXPECT_LE(r.y + r.height, usable.y + usable.height);
        // The window must be portrait exactly when the display is.
        EXPECT_EQ(r.height > r.width, usable.height > usable.width);
    }
}

TEST(WindowPlacement, TheRememberedWindowReadsBackAndRefusesHandEditedNonsense) {
    // The negative x must survive the round trip: reading does not judge whether a position is on
    // screen, as that depends on the display present at placement.
    const RememberedWindow w{{-40, 30, 720, 1280}, true};
    const nlohmann::json j = WriteRememberedWindow(w);
    const auto back = ReadRememberedWindow(&j);
    // ASSERT stops the test here, because the lines below dereference the optional.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rect, w.rect);
    EXPECT_TRUE(back->fullscreen);

    EXPECT_FALSE(ReadRememberedWindow(nullptr));
    for (const char* text : {
             R"({"x": 0, "y": 0, "width": 800})",                         // incomplete
             R"({"x": 0, "y": 0, "width": "800", "height": 600})",        // a string
             R"({"x": 0, "y": 0, "width": 800.5, "height": 600})",        // not whole
             R"({"x": 0, "y": 0, "width": 0, "height": 600})",            // no size
             R"({"x": 0, "y": 0, "width": 99999999999, "height": 600})",  // out of range
             R"([0, 0, 800, 600])",
         }) {
        SCOPED_TRACE(text);
        // These texts are all valid JSON, so parsing succeeds and the refusal has to come from the
        // checks on shape, type and range. For example, 99999999999 is a whole number but does not
        // fit in 32 bits.
        const nlohmann::json bad = nlohmann::json::parse(text);
        EXPECT_FALSE(ReadRememberedWindow(&bad));
    }
    // Unlike the position and size, the fullscreen flag may be absent and then reads as false.
    const nlohmann::json noFlag =
        nlohmann::json::parse(R"({"x":1,"y":2,"width":800,"height":600})");
    ASSERT_TRUE(ReadRememberedWindow(&noFlag));
    EXPECT_FALSE(ReadRememberedWindow(&noFlag)->fullscreen);
}

}  // namespace
