// Templates: copies, references inside a copy, the per-process cache and validation at load.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestAssets.h"
#include "TestTypes.h"
#include "engine/data/SceneLoader.h"

using namespace engine;
using namespace test_types;
using testing_assets::TestAssets;

namespace {

// Gives each test a folder of template files and a scene that refers to one of them. Loading that
// scene is what loads and validates the template; the test then takes the handle from the Holder's
// tmpl field and makes copies with it. No template name is used by two tests, which matters
// because loaded templates are cached for the process.
class TemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestTypes();
        Time::Reset();
        gEvents.clear();
    }
    // A scene with one Holder whose template is `name`.
    LoadResult SceneUsing(const std::string& name) {
        // The name is pasted into the JSON as it is, so it must need no escaping. "Coin" gives
        // "tmpl": "Coin" at objects[0].components[0], the place that load errors quote.
        return SceneLoader::LoadText(
            R"({"objects": [{"name": "Spawner", "components": [{"type": "Holder", "tmpl": ")" +
                name + R"("}]}]})",
            "Uses", "scenes/Uses.json");
    }
    // One step of a sixtieth of a second, followed by the end-of-frame work.
    static void Frame(Scene& s) {
        s.RunFrame(1.0f / 60.0f);
        s.EndFrame();
    }
    TestAssets assets;
};

TEST_F(TemplateTest, CopyRunsOnCreateInsideTheCallAndOnStartBeforeItsFirstFrame) {
    assets.Template("Coin",
                    R"({"name": "Coin", "components": [{"type": "Lifecycle", "tag": "coin"}],
                               "children": [{"name": "Glow", "components": [{"type": "Lifecycle", "tag": "glow"}]}]})");
    auto r = SceneUsing("Coin");
    ASSERT_TRUE(r) << r.error;
    EXPECT_TRUE(gEvents.empty()) << "validating the template at load must not run it";
    // Runs a frame before copying, so the copy is made in a scene that is already under way.
    Frame(*r.scene);
    Holder* h = r.scene->Find("Spawner")->GetComponent<Holder>();

    SceneObject* copy = h->Instantiate(h->tmpl, Vector3(1, 2, 3), Quaternion::Identity());
    ASSERT_NE(copy, nullptr);
    // Both OnCreate hooks have run by the time Instantiate returns, root before child, and no
    // OnStart has.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"coin.create", "glow.create"}));
    EXPECT_EQ(copy->Name(), "Coin");
    EXPECT_EQ(copy->GetTransform().Position(), Vector3(1, 2, 3));
    gEvents.clear();
    Frame(*r.scene);
    // Every OnStart in the copy comes before the first frame hook: glow starts before coin gets
    // its frame call.
    EXPECT_EQ(gEvents,
              (std::vector<std::string>{"coin.start", "glow.start", "coin.frame", "glow.frame"}));
}

TEST_F(TemplateTest, ReferencesInsideACopyPointAtThatCopy) {
    // Uses both ways to name a part: "root" is an id, and "Ball/Trail/Tip" is a path that begins
    // with the root's own name. Transform's Find, used below, starts under the root, so the same
    // part is "Trail/Tip" there.
    assets.Template("Ball", R"({"name": "Ball", "id": "root", "position": [0, 5, 0],
        "components": [{"type": "Holder", "part": "Ball/Trail/Tip", "self": "root"}],
        "children": [{"name": "Trail", "children": [{"name": "Tip"}]}]})");
    auto r = SceneUsing("Ball");
    ASSERT_TRUE(r) << r.error;
    Holder* spawner = r.scene->Find("Spawner")->GetComponent<Holder>();
    SceneObject* a = r.scene->Instantiate(spawner->tmpl);
    // Passing a position replaces the template's own: this copy lands at (9, 0, 0), while the one
    // above keeps (0, 5, 0).
    SceneObject* b = r.scene->Instantiate(spawner->tmpl, Vector3(9, 0, 0), Quaternion::Identity());
    ASSERT_TRUE(a && b);
    Holder* ha = a->GetComponent<Holder>();
    Holder* hb = b->GetComponent<Holder>();
    EXPECT_EQ(ha->self.Get(), a);
    EXPECT_EQ(hb->self.Get(), b);
    EXPECT_EQ(ha->part.Get(), a->GetTransform().Find("Trail/Tip"));
    EXPECT_EQ(hb->part.Get(), b->GetTransform().Find("Trail/Tip"));
    // Guards against both copies resolving to one shared part, the template's or the first copy's.
    EXPECT_NE(ha->part.Get(), hb->part.Get());
    EXPECT_EQ(a->GetTransform().Position(), Vector3(0, 5, 0));  // the template's own placement
    EXPECT_EQ(b->GetTransform().Position(), Vector3(9, 0, 0));
}

// A copy from the template's kept original must be what reading its JSON makes: every object,
// component and field, references to the copy's own parts included, for every kind of field.
TEST_F(TemplateTest, CopyFromTheOriginalEqualsACopyReadFromTheJson) {
    // Rig names Spark in a tmpl field, so this file must exist before the scene that uses Rig is
    // loaded.
    assets.Template("Spark", R"({"name": "Spark", "components": [{"type": "Target", "hits": 2}]})");
    // Packs in values that a careless copy would lose: negative zero, tiny numbers, non-ASCII
    // text, a null list entry, a repeated reference, a disabled component and an inactive child.
    // References point up, down and sideways in the tree, from plain fields, lists, records and
    // event calls.
    assets.Template("Rig", R"({"name": "Rig", "id": "rig", "tag": "Player", "layer": 9,
        "position": [1, 2, 3], "rotation": [10, 20, 30], "scale": [0.5, 2, 1],
        "components": [
          {"type": "Kinds", "count": -3, "mask": 7, "speed": 0.1, "precise": 1e-9, "flag": true,
           "label": "Игрок", "v2": [1, 2], "v3": [-0.0, 1e-30, 3], "rotation": [0, 90, 0],
           "color": [0.2, 0.3, 0.4], "mode": "Fly", "stats": {"hp": 3, "marks": [1, 2]},
           "loadout": {"label": "x", "spares": [{"hp": 1}, {"speed": 2}]}, "numbers": [1.5, 2.5],
           "words": ["a", "b"], "statsList": [{"hp": 4}], "objects": ["rig", "Rig/Arm/Hand", null],
           "object": "Rig/Arm", "transform": "Rig/Arm/Hand", "target": "hand",
           "tmpl": "Spark", "onClick": {"target": "hand", "method": "Hit"}, "capacity": 10,
           "share": 0.25},
          {"type": "Lifecycle", "tag": "rig", "other": "Rig/Arm", "enabled": false},
          {"type": "Multi", "value": 4.5, "name": "second base"}],
        "children": [
          {"name": "Arm", "active": false, "components": [
             {"type": "Linked", "link": {"label": "l", "to": "rig", "targets": ["hand", "hand"]},
              "links": [{"to": "Rig/Arm"}, {"targets": ["hand"]}],
              "onHit": [{"target": "hand", "method": "Hit"}, {"target": "rig", "method": "Hit"}]}],
           "children": [{"name": "Hand", "id": "hand", "components": [{"type": "Target"}, {"type": "Target", "hits": 5}]}]},
          {"name": "Empty"}]})");
    auto r = SceneUsing("Rig");
    ASSERT_TRUE(r) << r.error;
    const Template t = r.scene->Find("Spawner")->GetComponent<Holder>()->tmpl;
    // Without a kept original, Build would read the JSON too, and the comparison below would set
    // two JSON copies against each other and prove nothing.
    ASSERT_TRUE(SceneLoader::TemplateHasOriginal(t));
    Scene scene;
    scene.BeginLoad();
    // Both copies live in one scene, so a reference that strayed into the other copy would still
    // find a live object. Only comparing identities, as done further down, exposes that.
    SceneObject* fromOriginal = t->Build(scene);
    SceneObject* fromJson = SceneLoader::BuildTemplateFromJson(t, scene);
    ASSERT_TRUE(fromOriginal && fromJson);
    std::string why;
    EXPECT_TRUE(SceneLoader::SameObjects(*fromOriginal, *fromJson, &why)) << why;

    // The references are the copy's own, not the original's nor the other copy's.
    Kinds* k = fromOriginal->GetComponent<Kinds>();
    SceneObject* hand = &fromOriginal->GetTransform().Find("Arm/Hand")->GetObject();
    EXPECT_EQ(k->object.Get(), &fromOriginal->GetTransform().Find("Arm")->GetObject());
    EXPECT_EQ(k->transform.Get(), &hand->GetTransform());
    // Hand carries two Target components; a reference by the object's id resolves to the same one
    // that GetComponent returns.
    EXPECT_EQ(k->target.Get(), hand->GetComponent<Target>());
    EXPECT_EQ(k->objects[0].Get(), fromOriginal);
    EXPECT_EQ(k->onClick.target.Get(), hand);
    Linked* l = fromOriginal->GetTransform().Find("Arm")->GetObject().GetComponent<Linked>();
    EXPECT_EQ(l->link.to.Get(), fromOriginal);
    // The list names "hand" twice, and index 1 shows that the repeat is kept and resolved too.
    EXPECT_EQ(l->link.targets[1].Get(), hand->GetComponent<Target>());
    EXPECT_EQ(l->links[0].to.Get(), &fromOriginal->GetTransform().Find("Arm")->GetObject());
    // The second call's target is "rig", the root, so a reference from a child up to its ancestor
    // is redirected to the copy as well.
    EXPECT_EQ(l->onHit.calls[1].target.Get(), fromOriginal);
    EXPECT_FALSE(fromOriginal->GetComponent<Lifecycle>()->Enabled());
    EXPECT_FALSE(fromOriginal->GetTransform().Find("Arm")->GetObject().ActiveSelf());
}

// The comparison itself: a copy changed in any one way is told apart from the JSON's.
TEST_F(TemplateTest, SameObjectsTellsEveryKindOfDifference) {
    // Hand and Other both hold a Target, so a reference can be moved to another part of the same
    // type.
    assets.Template("Pair", R"({"name": "Pair", "components": [
          {"type": "Kinds", "speed": 1, "target": "Pair/Hand", "stats": {"hp": 1}},
          {"type": "Linked", "link": {"to": "Pair/Hand"}}],
        "children": [{"name": "Hand", "components": [{"type": "Target"}]}, {"name": "Other", "components": [{"type": "Target"}]}]})");
    auto r = SceneUsing("Pair");
    ASSERT_TRUE(r) << r.error;
    const Template t = r.scene->Find("Spawner")->GetComponent<Holder>()->tmpl;
    struct Case {
        const char* what;
        std::function<void(SceneObject&)> change;
    };
    // The first entry changes nothing and is the control: without it, a comparison that always
    // reported a difference would pass. The sign case matters because -0.0f == 0.0f is true, so a
    // plain float comparison would miss it.
    const Case cases[] = {
        {"nothing", [](SceneObject&) {}},
        {"a name", [](SceneObject& o) { o.GetTransform().Find("Hand")->GetObject().SetName("Foot"); }},
        {"a tag", [](SceneObject& o) { o.SetTag("Enemy"); }},
        {"a layer", [](SceneObject& o) { o.SetLayer(3); }},
        {"the active flag", [](SceneObject& o) { o.SetActive(false); }},
        {"a float's sign", [](SceneObject& o) { o.GetComponent<Kinds>()->v3.x = -0.0f; }},
        {"a placement", [](SceneObject& o) { o.GetTransform().SetLocalScale({1, 1, 2}); }},
        {"a record's field", [](SceneObject& o) { o.GetComponent<Kinds>()->stats.hp = 2; }},
        {"a reference to another part", [](SceneObject& o) {
             // Moves the reference from Hand's Target to Other's. The two components have equal
             // contents, so only their position in the tree tells them apart.
             o.GetComponent<Kinds>()->target.Reset(o.GetTransform().Find("Other")->GetObject().GetComponent<Target>());
         }},
        {"a reference inside a record", [](SceneObject& o) { o.GetComponent<Linked>()->link.to.Reset(&o); }},
        {"an enabled flag", [](SceneObject& o) { o.GetComponent<Linked>()->SetEnabled(false); }},
        {"a component more", [](SceneObject& o) { o.AddComponent<Target>(); }},
    };
    for (const Case& c : cases) {
        // A fresh scene and a fresh pair for each case keep one change from hiding or adding to
        // the next.
        Scene scene;
        scene.BeginLoad();
        SceneObject* a = t->Build(scene);
        SceneObject* b = SceneLoader::BuildTemplateFromJson(t, scene);
        ASSERT_TRUE(a && b);
        // Only the copy made from the original is altered, after both are built, so the JSON copy
        // stays the reference.
        c.change(*a);
        std::string why;
        // SameObjects must return true for "nothing" and false for every other entry.
        EXPECT_EQ(SceneLoader::SameObjects(*a, *b, &why), std::string(c.what) == "nothing") << c.what << ": " << why;
    }
}

// Once the cache lets go of a template, a copy of it that a component still holds is read from
// its JSON (its own template field then names the file loaded afresh).
TEST_F(TemplateTest, TemplateHeldPastAClearedCacheStillCopies) {
    // The template names itself in tmpl, while self refers to the root of whichever copy holds it.
    assets.Template("Loop", R"({"name": "Loop", "components": [{"type": "Holder", "tmpl": "Loop", "self": "Loop"}]})");
    auto r = SceneUsing("Loop");
    ASSERT_TRUE(r) << r.error;
    // This handle keeps the template usable after the cache is cleared.
    const Template t = r.scene->Find("Spawner")->GetComponent<Holder>()->tmpl;
    ASSERT_TRUE(SceneLoader::TemplateHasOriginal(t));
    Scene scene;
    scene.BeginLoad();
    SceneObject* before = t->Build(scene);
    SceneLoader::ClearTemplateCache();
    EXPECT_FALSE(SceneLoader::TemplateHasOriginal(t));
    // The same call as before the clearing, now without an original to copy from, so it takes the
    // JSON route.
    SceneObject* after = t->Build(scene);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->GetComponent<Holder>()->self.Get(), before);
    EXPECT_EQ(before->GetComponent<Holder>()->tmpl, t);
    EXPECT_EQ(after->GetComponent<Holder>()->self.Get(), after);
    // Compared by name, not with t: reading the JSON again looks "Loop" up in the emptied cache
    // and loads it afresh. The earlier copy's field still equals t.
    ASSERT_TRUE(after->GetComponent<Holder>()->tmpl);
    EXPECT_EQ(after->GetComponent<Holder>()->tmpl->Name(), "Loop");
}

TEST_F(TemplateTest, CopyUnderAParent) {
    assets.Template("Bar", R"({"name": "Bar", "position": [0, 1, 0]})");
    auto r = SceneUsing("Bar");
    ASSERT_TRUE(r) << r.error;
    SceneObject* spawner = r.scene->Find("Spawner");
    // Moved before copying, so the parent's offset shows in the result. The template's position
    // counts as local to the parent: (10, 0, 0) plus (0, 1, 0) gives (10, 1, 0).
    spawner->GetTransform().SetPosition(Vector3(10, 0, 0));
    SceneObject* bar =
        r.scene->Instantiate(spawner->GetComponent<Holder>()->tmpl, &spawner->GetTransform());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetTransform().Parent(), &spawner->GetTransform());
    EXPECT_EQ(bar->GetTransform().Position(), Vector3(10, 1, 0));
}

TEST_F(TemplateTest, InactiveTemplateRootIsCreatedWhenActivated) {
    // With the root inactive, Instantiate returns an object but holds back OnCreate;
    // SetActive(true) then runs it within that call.
    assets.Template("Hidden",
                    R"({"active": false, "components": [{"type": "Lifecycle", "tag": "h"}]})");
    auto r = SceneUsing("Hidden");
    ASSERT_TRUE(r) << r.error;
    SceneObject* copy =
        r.scene->Instantiate(r.scene->Find("Spawner")->GetComponent<Holder>()->tmpl);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(gEvents.empty());
    copy->SetActive(true);
    EXPECT_EQ(gEvents, std::vector<std::string>{"h.create"});
}

TEST_F(TemplateTest, TemplatesThatReferToEachOtherLoad) {
    // Ping and Pong form a cycle of two and Self a cycle of one. Loading has to end although each
    // file leads back to itself, and copying Ping must not go on to copy Pong, since tmpl is only
    // a handle.
    assets.Template("Ping", R"({"components": [{"type": "Holder", "tmpl": "Pong"}]})");
    assets.Template("Pong", R"({"components": [{"type": "Holder", "tmpl": "Ping"}]})");
    assets.Template("Self", R"({"components": [{"type": "Holder", "tmpl": "Self"}]})");
    auto r = SceneUsing("Ping");
    ASSERT_TRUE(r) << r.error;
    Template ping = r.scene->Find("Spawner")->GetComponent<Holder>()->tmpl;
    SceneObject* copy = r.scene->Instantiate(ping);
    ASSERT_NE(copy, nullptr);
    Template pong = copy->GetComponent<Holder>()->tmpl;
    ASSERT_NE(pong, nullptr);
    EXPECT_EQ(pong->Name(), "Pong");
    SceneObject* back = r.scene->Instantiate(pong);
    EXPECT_EQ(back->GetComponent<Holder>()->tmpl, ping);  // the cached asset, not a second one

    // Loads by name without a scene. The copy's tmpl must be the very asset returned here, so the
    // self-reference resolves to the template being loaded.
    auto self = SceneLoader::LoadTemplate("Self");
    ASSERT_TRUE(self) << self.error;
    SceneObject* s = r.scene->Instantiate(self.asset);
    EXPECT_EQ(s->GetComponent<Holder>()->tmpl, self.asset);
}

TEST_F(TemplateTest, LoadedOncePerProcess) {
    assets.Template("Once", R"({"name": "Once"})");
    auto first = SceneLoader::LoadTemplate("Once");
    ASSERT_TRUE(first) << first.error;
    assets.Template("Once", R"({"name": "Changed"})");  // not read again
    auto second = SceneLoader::LoadTemplate("Once");
    // Equal handles show that the second call returned the cached asset, although the file on disk
    // now says "Changed".
    EXPECT_EQ(second.asset, first.asset);
}

TEST_F(TemplateTest, BadTemplateIsRefusedAtLoadAndNotCached) {
    // The bad value sits in a child, so the check must go below the root. "many" is no whole
    // number, and the error path is children[0].components[0].count.
    assets.Template(
        "Bullet",
        R"({"name": "Bullet", "children": [{"components": [{"type": "Kinds", "count": "many"}]}]})");
    auto bad = SceneUsing("Bullet");
    EXPECT_FALSE(bad);
    // The error carries the template file's full path, so the expected text is built from the
    // asset root.
    const std::string file = (assets.Root() / "templates/Bullet.json").string();
    EXPECT_NE(bad.error.find(file + ": children[0].components[0].count: expected a whole number"),
              std::string::npos)
        << bad.error;
    // The same message also says where the template was asked for, which leads from the broken
    // file back to the scene using it.
    EXPECT_NE(bad.error.find("used at scenes/Uses.json: objects[0].components[0].tmpl"),
              std::string::npos)
        << bad.error;

    // Same name, corrected contents. This loads only if the failure above was not remembered; a
    // good template, by contrast, is not read again.
    assets.Template(
        "Bullet",
        R"({"name": "Bullet", "children": [{"components": [{"type": "Kinds", "count": 3}]}]})");
    auto fixed = SceneUsing("Bullet");
    EXPECT_TRUE(fixed) << fixed.error;

    // The text stops after the colon, so it fails as JSON before any field can be checked.
    assets.Template("Garbled", R"({"name": )");
    auto syntax = SceneLoader::LoadTemplate("Garbled");
    EXPECT_FALSE(syntax);
    EXPECT_NE(syntax.error.find("templates/Garbled.json: JSON syntax error at line 1"),
              std::string::npos)
        << syntax.error;

    auto missing = SceneLoader::LoadTemplate("Nothing");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error.find("templates/Nothing.json"), std::string::npos) << missing.error;
    // A path is refused as a name, which is a different error from the missing file above.
    auto path = SceneLoader::LoadTemplate("../scenes/Uses");
    EXPECT_FALSE(path);
    EXPECT_NE(path.error.find("not a template name"), std::string::npos) << path.error;
}

TEST_F(TemplateTest, PartnerValidatedAgainstABrokenTemplateIsNotCached) {
    // Loading Left validates Right while Left is still being checked; Right looks fine on its
    // own, but Left then fails. Right must not stay cached as good, since copying it would copy
    // the broken Left.
    assets.Template(
        "Left",
        R"({"components": [{"type": "Holder", "tmpl": "Right"}, {"type": "Kinds", "speed": "x"}]})");
    assets.Template("Right", R"({"components": [{"type": "Holder", "tmpl": "Left"}]})");
    // Left's first component leads to Right, which refers back to Left while Left is unfinished.
    // Left then fails on its second component, where speed is "x".
    auto left = SceneLoader::LoadTemplate("Left");
    EXPECT_FALSE(left);
    // Right must be checked anew here. That leads to Left again, so the error names Left.json and
    // components[1].speed although Right was the one requested.
    auto right = SceneLoader::LoadTemplate("Right");
    EXPECT_FALSE(right);
    EXPECT_NE(right.error.find("templates/Left.json: components[1].speed"), std::string::npos)
        << right.error;
}

}  // namespace
