#include "engine/ui/RectTransform.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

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
        EXPECT_EQ(corner->GetComponent<RectTransform>()->AnchoredPosition(), Vector2(20, 20)) << at;
        EXPECT_EQ(counter->GetComponent<RectTransform>()->AnchoredPosition(), Vector2(-20, -20)) << at;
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
    rt->SetSizeDelta({100, 20});
    bar->GetTransform().SetParent(&s.canvasObject->GetTransform(), true);
    bar->GetTransform().SetPosition({960, 600, 12.5f});
    bar->GetTransform().SetLocalScale({0.5f, 0.5f, 0.5f});
    s.Frame();
    // 100 x 20 units at 1.5 px per unit, halved, centred on the point.
    ExpectRect(rt->ScreenRect(), {922.5f, 592.5f, 75, 15}, "placed bar");
    EXPECT_NEAR(rt->AnchoredPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(rt->AnchoredPosition().y, 40.0f, 1e-3f);  // 60 px above the centre, in units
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

// An offset set by code wins over a move made through the Transform before it, and takes effect at
// once.
TEST(RectTransform, AnchoredPositionWrittenByCodeWins) {
    UiScene s;
    auto* o = s.Element("Label", {{0, 0}, {0, 0}, {0, 0}, {10, 10}, {50, 50}});
    auto* rt = o->GetComponent<RectTransform>();
    s.Frame();
    rt->SetScreenPosition({200, 300});
    rt->SetAnchoredPosition({30, 40});
    ExpectRect(rt->ScreenRect(), {30, 40, 50, 50}, "moved by setter, at once");
    s.Frame();
    ExpectRect(rt->ScreenRect(), {30, 40, 50, 50}, "after the next layout");
    rt->SetAnchoredPosition({5, 6});
    ExpectRect(rt->ScreenRect(), {5, 6, 50, 50}, "moved again");
}

// The anchor and pivot setters wait for the canvas's next layout (or a Layout() call).
TEST(RectTransform, AnchorAndPivotSettersTakeEffectAtTheNextLayout) {
    UiScene s;
    auto* o = s.Element("Label", {{0, 0}, {0, 0}, {0, 0}, {10, 10}, {50, 50}});
    auto* rt = o->GetComponent<RectTransform>();
    s.Frame();
    rt->SetAnchors({1, 1}, {1, 1});
    rt->SetPivot({1, 1});
    // The pivot is where the Transform is: until the layout it stays put.
    EXPECT_EQ(rt->ScreenPosition(), Vector2(10, 10));
    s.Frame();
    ExpectRect(rt->ScreenRect(), {1240, 680, 50, 50}, "after the canvas's layout");
    rt->SetAnchorMin({0, 0});
    rt->Layout();
    EXPECT_EQ(rt->AnchorMin(), Vector2(0, 0));
    EXPECT_EQ(rt->AnchorMax(), Vector2(1, 1));
    ExpectRect(rt->ScreenRect(), {-40, -40, 1330, 770}, "laid out by hand");
}

namespace {

// A small interface: a panel holding a plain row (with an icon in it) and a bottom half (with a
// label), and a corner element. Each field can be set before anything is laid out, so that a
// tree built from it and laid out once is the fresh layout of that state.
struct TreeState {
    int width = 1280, height = 720;
    Vector2 reference{1280, 720};
    Placement panel{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, -5}, {400, 300}};
    Placement icon{{0, 0}, {0, 0}, {0, 0}, {3, 4}, {32, 32}};
    Placement half{{0, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {-10, 0}};
    Placement label{{0, 1}, {1, 1}, {0.5f, 1}, {0, -2}, {-4, 20}};
    Placement corner{{0, 0}, {0, 0}, {0, 0}, {20, 20}, {200, 100}};
    Placement extra{{1, 0}, {1, 0}, {1, 0}, {-5, 5}, {16, 16}};
    bool withHalf = true;
    bool rowIsElement = false;
    bool withExtra = false;        // a second element in the half, after the label
    bool halfIsPlain = false;      // the half a plain object (the label then lays out in nothing)
};

struct Tree {
    std::unique_ptr<UiScene> s;
    std::map<std::string, SceneObject*> objects;
    SceneObject* operator[](const std::string& name) { return objects.at(name); }
    RectTransform* Rt(const std::string& name) { return objects.at(name)->GetComponent<RectTransform>(); }
};

Tree BuildTree(const TreeState& st) {
    Tree t;
    t.s = std::make_unique<UiScene>(st.width, st.height, st.reference);
    UiScene& s = *t.s;
    t.objects["Panel"] = s.Element("Panel", st.panel);
    SceneObject* row = s.scene.CreateObject("Row", &t["Panel"]->GetTransform());
    row->GetTransform().SetLocalPosition({7, 9, 0});
    if (st.rowIsElement) row->AddComponent<RectTransform>();
    t.objects["Row"] = row;
    t.objects["Icon"] = s.Element("Icon", st.icon, row);
    if (st.withHalf) {
        t.objects["Half"] = st.halfIsPlain ? s.scene.CreateObject("Half", &t["Panel"]->GetTransform())
                                           : s.Element("Half", st.half, t["Panel"]);
        t.objects["Label"] = s.Element("Label", st.label, t["Half"]);
        if (st.withExtra) t.objects["Extra"] = s.Element("Extra", st.extra, t["Half"]);
    }
    t.objects["Corner"] = s.Element("Corner", st.corner);
    return t;
}

}  // namespace

// The layout kept from frame to frame (an element whose inputs did not change is not laid out
// again) must land every element exactly where a fresh layout of the same state puts it, after
// each kind of change that can move one.
TEST(RectTransform, KeptLayoutEqualsAFreshLayoutAfterEachKindOfChange) {
    struct Case {
        const char* what;
        // Applied to the running tree between frames, and to the state a fresh tree is built from.
        std::function<void(Tree&)> change;
        std::function<void(TreeState&)> fresh;
        // Moves through the Transform are not a field: the fresh tree makes the same move after
        // its first layout.
        bool replayOnFresh = false;
    };
    const Case cases[] = {
        {"screen resized", [](Tree&) { Screen::SetSize(1920, 1080); },
         [](TreeState& st) { st.width = 1920, st.height = 1080; }},
        {"screen to portrait", [](Tree&) { Screen::SetSize(720, 1280); },
         [](TreeState& st) { st.width = 720, st.height = 1280; }},
        {"canvas reference", [](Tree& t) { t.s->canvas->referenceResolution = {640, 360}; },
         [](TreeState& st) { st.reference = {640, 360}; }},
        {"parent's size", [](Tree& t) { t.Rt("Panel")->SetSizeDelta({500, 200}); },
         [](TreeState& st) { st.panel.size = {500, 200}; }},
        {"parent's pivot", [](Tree& t) { t.Rt("Panel")->SetPivot({0, 1}); },
         [](TreeState& st) { st.panel.pivot = {0, 1}; }},
        {"anchorMin", [](Tree& t) { t.Rt("Half")->SetAnchorMin({0.25f, 0.1f}); },
         [](TreeState& st) { st.half.anchorMin = {0.25f, 0.1f}; }},
        {"anchorMax", [](Tree& t) { t.Rt("Half")->SetAnchorMax({0.75f, 0.9f}); },
         [](TreeState& st) { st.half.anchorMax = {0.75f, 0.9f}; }},
        {"child's pivot", [](Tree& t) { t.Rt("Label")->SetPivot({1, 0}); },
         [](TreeState& st) { st.label.pivot = {1, 0}; }},
        {"anchoredPosition through the setter", [](Tree& t) { t.Rt("Corner")->SetAnchoredPosition({40, 10}); },
         [](TreeState& st) { st.corner.position = {40, 10}; }},
        {"sizeDelta through the setter", [](Tree& t) { t.Rt("Half")->SetSizeDelta({-30, 12}); },
         [](TreeState& st) { st.half.size = {-30, 12}; }},
        {"parent's anchors", [](Tree& t) { t.Rt("Panel")->SetAnchors({0.1f, 0.2f}, {0.9f, 0.6f}); },
         [](TreeState& st) { st.panel.anchorMin = {0.1f, 0.2f}, st.panel.anchorMax = {0.9f, 0.6f}; }},
        {"the same value set again", [](Tree& t) { t.Rt("Half")->SetAnchorMin(t.Rt("Half")->AnchorMin()); },
         [](TreeState&) {}},
        // The parent laid out by hand before the canvas's pass: its children still follow.
        {"parent's size, laid out at once",
         [](Tree& t) {
             t.Rt("Half")->SetSizeDelta({40, -60});
             t.Rt("Half")->Layout();
         },
         [](TreeState& st) { st.half.size = {40, -60}; }},
        {"an element becomes a plain object",
         [](Tree& t) { t.s->scene.Destroy(t.Rt("Half")); },
         [](TreeState& st) { st.halfIsPlain = true; }},
        // A re-parented element keeps its Transform, so it too is replayed.
        {"reparented", [](Tree& t) { t["Label"]->GetTransform().SetParent(&t["Panel"]->GetTransform(), false); },
         [](TreeState&) {}, true},
        {"a plain object becomes an element",
         [](Tree& t) { t["Row"]->AddComponent<RectTransform>(); },
         [](TreeState& st) { st.rowIsElement = true; }},
        {"an element added",
         [](Tree& t) {
             TreeState st;
             t.objects["Extra"] = t.s->Element("Extra", st.extra, t["Half"]);
         },
         [](TreeState& st) { st.withExtra = true; }},
        {"a subtree destroyed",
         [](Tree& t) {
             t.s->scene.Destroy(t["Half"]);
             t.objects.erase("Half");
             t.objects.erase("Label");
         },
         [](TreeState& st) { st.withHalf = false; }},
        {"moved through the Transform", [](Tree& t) { t.Rt("Corner")->SetScreenPosition({333.25f, 101.5f}); },
         [](TreeState&) {}, true},
        {"parent moved through the Transform",
         [](Tree& t) { t["Panel"]->GetTransform().SetLocalPosition({-81.5f, 12.25f, 0}); }, [](TreeState&) {},
         true},
    };
    for (const Case& c : cases) {
        Tree kept = BuildTree(TreeState{});
        for (int i = 0; i < 3; ++i) kept.s->Frame();
        c.change(kept);
        // Two frames: a destruction takes effect at the end of the first.
        kept.s->Frame();
        kept.s->Frame();
        // The kept tree's results, read before the fresh tree resets the screen.
        struct Result {
            Vector2 size, anchored;
            Vector3 local;
        };
        std::map<std::string, Result> got;
        for (auto& [name, o] : kept.objects)
            if (auto* rt = o->GetComponent<RectTransform>())
                got[name] = {rt->Size(), rt->AnchoredPosition(), o->GetTransform().LocalPosition()};

        TreeState st;
        c.fresh(st);
        Tree fresh = BuildTree(st);
        fresh.s->Frame();
        if (c.replayOnFresh) {
            c.change(fresh);
            fresh.s->Frame();
        }
        std::size_t elements = 0;
        for (auto& [name, o] : fresh.objects) {
            auto* rt = o->GetComponent<RectTransform>();
            if (!rt) continue;
            ++elements;
            ASSERT_TRUE(got.count(name)) << c.what << ": " << name;
            const Result& g = got[name];
            const Vector3 local = o->GetTransform().LocalPosition();
            EXPECT_TRUE(SameBits(g.size, rt->Size()))
                << c.what << ": " << name << " size " << g.size.x << "," << g.size.y << " against "
                << rt->Size().x << "," << rt->Size().y;
            EXPECT_TRUE(SameBits(g.anchored, rt->AnchoredPosition()))
                << c.what << ": " << name << " anchoredPosition " << g.anchored.x << "," << g.anchored.y
                << " against " << rt->AnchoredPosition().x << "," << rt->AnchoredPosition().y;
            EXPECT_TRUE(SameBits(g.local.x, local.x) && SameBits(g.local.y, local.y))
                << c.what << ": " << name << " local " << g.local.x << "," << g.local.y << " against "
                << local.x << "," << local.y;
        }
        EXPECT_EQ(elements, got.size()) << c.what;
    }
}

// A canvas whose elements nothing touched passes them over; any change that can move one makes
// the next pass look again (and KeptLayoutEqualsAFreshLayoutAfterEachKindOfChange checks where
// those looks put them).
TEST(RectTransform, AStillInterfaceIsPassedOverAndAnyChangeIsLookedAt) {
    struct Case {
        const char* what;
        std::function<void(Tree&)> change;
    };
    const Case cases[] = {
        {"nothing", [](Tree&) {}},
        {"a setter", [](Tree& t) { t.Rt("Label")->SetPivot({0, 0}); }},
        {"the same value set again", [](Tree& t) { t.Rt("Half")->SetAnchorMin(t.Rt("Half")->AnchorMin()); }},
        {"moved through the Transform", [](Tree& t) { t.Rt("Icon")->SetScreenPosition({50, 60}); }},
        {"a plain parent moved", [](Tree& t) { t["Row"]->GetTransform().SetLocalPosition({1, 2, 0}); }},
        {"laid out by hand", [](Tree& t) { t.Rt("Corner")->LayoutIn({0, 0, 10, 10}); }},
        {"screen resized", [](Tree&) { Screen::SetSize(1000, 700); }},
        {"an element added", [](Tree& t) { t.s->Element("New", Placement{}, t["Panel"]); }},
        {"an element under no canvas changed",
         [](Tree& t) { t.s->scene.CreateObject("Loose")->AddComponent<RectTransform>()->SetPivot({1, 1}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t = BuildTree(TreeState{});
        for (int i = 0; i < 3; ++i) t.s->Frame();
        const int before = t.s->canvas->FullPasses();
        t.s->Frame();
        EXPECT_EQ(t.s->canvas->FullPasses(), before) << "a still frame";
        c.change(t);
        t.s->Frame();
        const bool changed = std::string(c.what) != "nothing";
        EXPECT_EQ(t.s->canvas->FullPasses(), before + (changed ? 1 : 0));
        // And still again after it.
        t.s->Frame();
        t.s->Frame();
        EXPECT_EQ(t.s->canvas->FullPasses(), before + (changed ? 1 : 0));
    }
}
