/*
 * Checks that raised window events reach subscribers in subscription order and drive the Visible
 * and Focused flags. Handlers and flags are static state shared by the tests, so the fixture
 * resets the flags before and after a test and removes the handlers it registered.
 */
#include "engine/app/WindowEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

class WindowEventsTest : public ::testing::Test {
protected:
    WindowEventsTest() { WindowEvents::ResetState(); }
    ~WindowEventsTest() override {
        // The handlers capture locals of the test body by reference, and those are gone by now. A
        // handler left subscribed would use them at the next Raise.
        for (int id : ids) WindowEvents::Unsubscribe(id);
        WindowEvents::ResetState();
    }
    int Subscribe(WindowEvents::Handler h) {
        ids.push_back(WindowEvents::Subscribe(std::move(h)));
        return ids.back();
    }
    std::vector<int> ids;
};

TEST_F(WindowEventsTest, HandlersSeeEveryEventInOrder) {
    std::vector<std::string> seen;
    Subscribe(
        [&](const WindowEvent& e) { seen.push_back(std::string("a:") + WindowEventName(e.kind)); });
    Subscribe(
        [&](const WindowEvent& e) { seen.push_back(std::string("b:") + WindowEventName(e.kind)); });
    WindowEvents::Raise({WindowEventKind::FocusLost});
    WindowEvents::Raise({WindowEventKind::Resized, 800, 600});
    const std::vector<std::string> want = {"a:focus lost", "b:focus lost", "a:resized",
                                           "b:resized"};
    EXPECT_EQ(seen, want);
}

TEST_F(WindowEventsTest, VisibilityAndFocusFollowTheEvents) {
    struct Step {
        WindowEventKind kind;
        bool visible, focused;
    };
    // The rows are one running sequence, not separate cases. Minimized and hidden count
    // separately: Restored undoes only the first, so the window stays invisible until Shown. Focus
    // returns only with FocusGained.
    const Step steps[] = {
        {WindowEventKind::FocusLost, true, false},
        {WindowEventKind::Minimized, false, false},
        {WindowEventKind::Hidden, false, false},
        {WindowEventKind::Restored, false, false},  // still hidden
        {WindowEventKind::Shown, true, false},
        {WindowEventKind::FocusGained, true, true},
        {WindowEventKind::Resized, true, true},
    };
    EXPECT_TRUE(WindowEvents::Visible());
    for (const Step& s : steps) {
        WindowEvents::Raise({s.kind});
        EXPECT_EQ(WindowEvents::Visible(), s.visible) << WindowEventName(s.kind);
        EXPECT_EQ(WindowEvents::Focused(), s.focused) << WindowEventName(s.kind);
    }
}

TEST_F(WindowEventsTest, UnsubscribingInsideAHandlerIsSafe) {
    int calls = 0, other = 0;
    int self = 0;
    // The id exists only once Subscribe returns, so the handler captures self by reference and
    // reads it when called.
    self = Subscribe([&](const WindowEvent&) {
        ++calls;
        WindowEvents::Unsubscribe(self);
    });
    Subscribe([&](const WindowEvent& e) {
        // The inner event has another kind, so the nesting stops after one level.
        ++other;
        // Raising from a handler runs the remaining handlers for the inner event first.
        if (e.kind == WindowEventKind::Hidden) WindowEvents::Raise({WindowEventKind::Minimized});
    });
    WindowEvents::Raise({WindowEventKind::Hidden});
    WindowEvents::Raise({WindowEventKind::Shown});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(other, 3);               // hidden, the inner minimized, shown
    WindowEvents::Unsubscribe(12345);  // unknown: ignored
}

}  // namespace
