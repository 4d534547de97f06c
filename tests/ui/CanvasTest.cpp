#include "engine/ui/Canvas.h"

#include <gtest/gtest.h>

#include "UiTestSupport.h"

using namespace uitest;

namespace {

Image* AddImage(SceneObject* o, const std::string& sprite) {
    auto* img = o->AddComponent<Image>();
    img->sprite = sprite;
    return img;
}

const Placement kFull{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};

}  // namespace

TEST(Canvas, DrawsInSiblingOrderFirstChildAtTheBack) {
    UiScene s;
    auto* back = s.Element("Back", kFull);
    AddImage(back, "back");
    auto* panel = s.Element("Panel", kFull);
    AddImage(panel, "panel");
    auto* label = s.Element("Label", kFull, panel);
    label->AddComponent<Text>()->text = "label";
    auto* front = s.Element("Front", kFull);
    AddImage(front, "front");

    RecordingSink sink;
    s.Draw(sink);
    EXPECT_EQ(sink.Order(), (std::vector<std::string>{"back", "panel", "label", "front"}));

    // Making an element the first child sends it to the back, as the health bars do.
    front->GetTransform().SetAsFirstSibling();
    sink.calls.clear();
    s.Draw(sink);
    EXPECT_EQ(sink.Order(), (std::vector<std::string>{"front", "back", "panel", "label"}));

    // Hidden objects and disabled components are not drawn; an object's components draw in order.
    panel->SetActive(false);
    front->GetComponent<Image>()->SetEnabled(false);
    back->AddComponent<Text>()->text = "over back";
    sink.calls.clear();
    s.Draw(sink);
    EXPECT_EQ(sink.Order(), (std::vector<std::string>{"back", "over back"}));
}

TEST(Canvas, CanvasesDrawBySortOrderThenCreation) {
    UiScene s;
    AddImage(s.Element("A", kFull), "first canvas");
    SceneObject* top = s.scene.CreateObject("Top");
    top->AddComponent<Canvas>()->sortOrder = 5;
    SceneObject* t = s.scene.CreateObject("T", &top->GetTransform());
    t->AddComponent<RectTransform>();
    AddImage(t, "sorted on top");
    SceneObject* later = s.scene.CreateObject("Later");
    later->AddComponent<Canvas>();
    SceneObject* l = s.scene.CreateObject("L", &later->GetTransform());
    l->AddComponent<RectTransform>();
    AddImage(l, "second canvas");

    RecordingSink sink;
    s.Draw(sink);
    EXPECT_EQ(sink.Order(), (std::vector<std::string>{"first canvas", "second canvas", "sorted on top"}));
}

TEST(Canvas, DrawCallsCarryScreenRectsAndScaledFontSizes) {
    UiScene s(1920, 1080);  // scale 1.5
    auto* o = s.Element("Label", {{0, 0}, {0, 0}, {0, 0}, {10, 20}, {200, 40}});
    auto* text = o->AddComponent<Text>();
    text->text = "LEVEL 1\nCOMPLETED";
    text->fontSize = 30;
    text->color = {1, 1, 1, 0.25f};
    o->GetTransform().SetLocalScale({2, 2, 1});  // an animation's scale pulse
    s.Frame();
    RecordingSink sink;
    s.Draw(sink);
    ASSERT_EQ(sink.calls.size(), 1u);
    const DrawCall& c = sink.calls[0];
    EXPECT_EQ(c.what, "LEVEL 1\nCOMPLETED");
    EXPECT_FLOAT_EQ(c.size, 90.0f);  // 30 units x 1.5 x 2
    EXPECT_FLOAT_EQ(c.color.a, 0.25f);
    // Scaled about the pivot (bottom left), so the corner stays put.
    EXPECT_FLOAT_EQ(c.rect.x, 15.0f);
    EXPECT_FLOAT_EQ(c.rect.y, 30.0f);
    EXPECT_FLOAT_EQ(c.rect.width, 600.0f);
    EXPECT_FLOAT_EQ(c.rect.height, 120.0f);

    // Fully transparent text and empty text draw nothing.
    text->color.a = 0;
    sink.calls.clear();
    s.Draw(sink);
    EXPECT_TRUE(sink.calls.empty());
}

TEST(Canvas, RaycastFindsTheTopmostTargetAndItsHandler) {
    UiScene s;
    RegisterTestMethods();
    auto* button = s.Element("Button", {{0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 100}});
    AddImage(button, "");
    button->AddComponent<Button>();
    auto* label = s.Element("Label", kFull, button);
    auto* labelText = label->AddComponent<Text>();
    labelText->text = "Go";
    auto* cover = s.Element("Cover", {{0, 0}, {0, 0}, {0, 0}, {250, 100}, {200, 100}});
    auto* coverImage = AddImage(cover, "");
    s.Frame();

    Canvas::Hit hit;
    // Over the button only.
    ASSERT_TRUE(s.Ui().Raycast({120, 150}, hit));
    EXPECT_EQ(hit.object, button);
    EXPECT_EQ(hit.handler, button->GetComponent<Button>());
    // Where the cover overlaps the button it wins, and it handles nothing: the press is stopped.
    ASSERT_TRUE(s.Ui().Raycast({270, 150}, hit));
    EXPECT_EQ(hit.object, cover);
    EXPECT_EQ(hit.handler, nullptr);
    // A cover that does not take presses lets them through.
    coverImage->raycastTarget = false;
    ASSERT_TRUE(s.Ui().Raycast({270, 150}, hit));
    EXPECT_EQ(hit.object, button);
    // A label marked as a target is hit itself and hands the press up to its button.
    labelText->raycastTarget = true;
    ASSERT_TRUE(s.Ui().Raycast({120, 150}, hit));
    EXPECT_EQ(hit.object, label);
    EXPECT_EQ(hit.handler, button->GetComponent<Button>());
    // Nothing there.
    EXPECT_FALSE(s.Ui().Raycast({1000, 600}, hit));
    EXPECT_FALSE(s.Ui().IsPointerOverUi({1000, 600}));
    // A hidden element is not hit.
    button->SetActive(false);
    EXPECT_FALSE(s.Ui().Raycast({120, 150}, hit));
}

// A root canvas's scale follows every input of the scaler from frame to frame, and a canvas that
// spent a while inside another comes back out at the screen's scale, not the one it had inside.
TEST(Canvas, TheScaleFollowsTheScreenTheSettingsAndNesting) {
    UiScene s(2560, 720, {1280, 720}, 0.0f);
    SceneObject* outer = s.scene.CreateObject("Outer");
    auto* outerCanvas = outer->AddComponent<Canvas>();
    outerCanvas->referenceResolution = {2560, 1440};
    outerCanvas->matchWidthOrHeight = 0.0f;
    s.Frame();
    EXPECT_NEAR(s.canvas->ScaleFactor(), 2.0f, 1e-5f);
    s.canvas->matchWidthOrHeight = 1.0f;
    s.Frame();
    EXPECT_NEAR(s.canvas->ScaleFactor(), 1.0f, 1e-5f);
    s.canvas->referenceResolution = {1280, 360};
    s.Frame();
    EXPECT_NEAR(s.canvas->ScaleFactor(), 2.0f, 1e-5f);
    Screen::SetSize(2560, 1440);
    s.Frame();
    EXPECT_NEAR(s.canvas->ScaleFactor(), 4.0f, 1e-5f);

    auto* rt = s.canvasObject->AddComponent<RectTransform>();
    rt->SetAnchors({0, 0}, {0.5f, 0.5f});
    rt->SetSizeDelta({0, 0});
    s.canvasObject->GetTransform().SetParent(&outer->GetTransform(), false);
    s.Frame();
    ASSERT_FALSE(s.canvas->IsRootCanvas());
    s.canvas->Layout();  // only root canvases are laid out by the frame
    EXPECT_NEAR(s.canvas->Size().x, 1280.0f, 1e-3f);  // half the outer canvas's 2560 units
    s.canvasObject->GetTransform().SetParent(nullptr, false);
    s.Frame();
    EXPECT_NEAR(s.canvas->ScaleFactor(), 4.0f, 1e-5f);
    EXPECT_NEAR(s.canvas->Size().x, 640.0f, 1e-3f);
    EXPECT_NEAR(s.canvas->Size().y, 360.0f, 1e-3f);
}
