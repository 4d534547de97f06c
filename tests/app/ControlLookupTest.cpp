#include "engine/app/ControlLookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Core.h"
#include "engine/ui/Button.h"

using namespace engine;

namespace {

struct Spark : Component {};

// Root A
//   Panel (inactive)
//     Go          hidden button
//   Go            disabled (not interactable) button
// Root B
//   Menu
//     Go          usable button
//   Other         usable button of another name
struct Lookup : ::testing::Test {
    Scene scene{"Lookup"};
    Button *hidden = nullptr, *disabled = nullptr, *usable = nullptr;
    Button* early = nullptr;  // added by a test
    SceneObject* panel = nullptr;
    void SetUp() override {
        SceneObject* a = scene.CreateObject("A");
        panel = scene.CreateObject("Panel", &a->GetTransform());
        hidden = scene.CreateObject("Go", &panel->GetTransform())->AddComponent<Button>();
        panel->SetActive(false);
        disabled = scene.CreateObject("Go", &a->GetTransform())->AddComponent<Button>();
        disabled->interactable = false;
        SceneObject* b = scene.CreateObject("B");
        SceneObject* menu = scene.CreateObject("Menu", &b->GetTransform());
        usable = scene.CreateObject("Go", &menu->GetTransform())->AddComponent<Button>();
        scene.CreateObject("Other", &b->GetTransform())->AddComponent<Button>();
    }
};

}  // namespace

// The first usable button of the name in scene order, whether or not a reason is asked for: a
// hidden or disabled one of the same name earlier in the scene is passed over.
TEST_F(Lookup, FirstUsableButtonOfTheNameWithOrWithoutAReason) {
    std::string why;
    EXPECT_EQ(FindTappableButton(scene, "Go"), usable);
    EXPECT_EQ(FindTappableButton(scene, "Go", &why), usable);

    struct Case {
        const char* name;
        void (*change)(Lookup&);
        Button* Lookup::*expected;  // null member: none
        const char* reason;         // what `why` says when none is found
    };
    const Case cases[] = {
        // The reason names the first of the name in scene order, the hidden panel's.
        {"the usable one hidden", [](Lookup& l) { l.usable->GetObject().SetActive(false); },
         nullptr, "the button 'Go' is not active"},
        {"the panel shown: its button comes first", [](Lookup& l) { l.panel->SetActive(true); },
         &Lookup::hidden, ""},
        {"the panel hidden again and the disabled one enabled",
         [](Lookup& l) {
             l.panel->SetActive(false);
             l.disabled->interactable = true;
         },
         &Lookup::disabled, ""},
        {"all of them hidden",
         [](Lookup& l) {
             l.disabled->GetObject().SetActive(false);
             l.usable->GetObject().SetActive(false);
         },
         nullptr, "the button 'Go' is not active"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*this);
        Button* want = c.expected ? this->*c.expected : nullptr;
        EXPECT_EQ(FindTappableButton(scene, "Go"), want);
        why.clear();
        EXPECT_EQ(FindTappableButton(scene, "Go", &why), want);
        if (!want) { EXPECT_EQ(why, c.reason); }
    }
    why.clear();
    EXPECT_EQ(FindTappableButton(scene, "Nope", &why), nullptr);
    EXPECT_EQ(why, "no button named 'Nope' in the scene 'Lookup'");
}

// The finder kept across frames answers as a fresh search does after every kind of change, those
// that move the tree (a button added, renamed, reparented, reordered, destroyed) as well as those
// that only change a button's state.
TEST_F(Lookup, KeptFinderAnswersAsAFreshSearchAfterEveryChange) {
    TappableButtonFinder byName, byPath;
    auto check = [&] {
        EXPECT_EQ(byName.Find(scene, "Go"), FindTappableButton(scene, "Go"));
        EXPECT_EQ(byPath.Find(scene, "B/Menu/Go"), FindTappableButton(scene, "B/Menu/Go"));
    };
    check();
    ASSERT_EQ(byName.Find(scene, "Go"), usable);

    struct Case {
        const char* name;
        void (*change)(Lookup&);
        Button* Lookup::*expected;  // null member: none
    };
    const Case cases[] = {
        {"a usable one added in front",
         [](Lookup& l) {
             SceneObject* o = l.scene.CreateObject("Early");
             o->GetTransform().SetAsFirstSibling();
             l.early = o->AddComponent<Button>();
         },
         &Lookup::usable},
        {"and renamed to the name", [](Lookup& l) { l.scene.Find("Early")->SetName("Go"); },
         &Lookup::early},
        {"and destroyed",
         [](Lookup& l) {
             l.scene.Destroy(l.scene.Find("Go"));
             l.scene.EndFrame();
         },
         &Lookup::usable},
        {"the usable one moved to the back of its root and the disabled one enabled",
         [](Lookup& l) {
             l.usable->GetTransform().SetParent(&l.scene.Find("B")->GetTransform());
             l.disabled->interactable = true;
         },
         &Lookup::disabled},
        {"the roots swapped",
         [](Lookup& l) { l.scene.Find("B")->GetTransform().SetAsFirstSibling(); }, &Lookup::usable},
        {"the usable one's button removed",
         [](Lookup& l) {
             l.scene.Destroy(l.usable);
             l.scene.EndFrame();
             l.usable = nullptr;
         },
         &Lookup::disabled},
        {"the panel shown", [](Lookup& l) { l.panel->SetActive(true); }, &Lookup::hidden},
        {"a button put back at the path",
         [](Lookup& l) {
             SceneObject* menu = l.scene.Find("B/Menu");
             l.usable = l.scene.CreateObject("Go", &menu->GetTransform())->AddComponent<Button>();
             l.panel->SetActive(false);
             l.disabled->SetEnabled(false);
         },
         &Lookup::usable},
        // The churn of a fight: objects of other kinds coming and going around the buttons.
        {"objects of other kinds made, given components and destroyed",
         [](Lookup& l) {
             SceneObject* menu = l.scene.Find("B/Menu");
             SceneObject* spark = l.scene.CreateObject("Go", &menu->GetTransform());
             spark->AddComponent<Spark>();
             l.scene.CreateObject("Go")->AddComponent<Spark>();
             l.scene.Destroy(spark);
             l.scene.EndFrame();
         },
         &Lookup::usable},
        {"a second, disabled button on the usable one's object and the first destroyed",
         [](Lookup& l) {
             Button* second = l.usable->GetObject().AddComponent<Button>();
             second->interactable = false;
             l.scene.Destroy(l.usable);
             l.scene.EndFrame();
             l.usable = second;
         },
         nullptr},
        {"and the second enabled", [](Lookup& l) { l.usable->interactable = true; },
         &Lookup::usable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*this);
        check();
        Button* want = c.expected ? this->*c.expected : nullptr;
        EXPECT_EQ(byName.Find(scene, "Go"), want);
    }
    EXPECT_EQ(byName.Find(scene, "Other"), FindTappableButton(scene, "Other"));

    // A scene made where another was, with its own button of the name.
    TappableButtonFinder kept;
    auto first = std::make_unique<Scene>("One");
    first->CreateObject("Go")->AddComponent<Button>();
    EXPECT_NE(kept.Find(*first, "Go"), nullptr);
    first.reset();
    Scene second("Two");
    Button* fresh = second.CreateObject("Go")->AddComponent<Button>();
    EXPECT_EQ(kept.Find(second, "Go"), fresh);
}
