/*
 * Builds scenes from JSON text or by scene name and checks the resulting objects, fields and
 * references, or the error when the input is refused. Good input is followed further, through the
 * creation, start and frame callbacks that its components record in a shared event list. Bad input
 * is listed in tables that pair a snippet with pieces of the expected message. For those, the
 * tests also require that no callback ran and that no component stayed alive, which they read from
 * a shared live count. The fixture clears the event list before each test but leaves that count
 * alone, so scenes must be gone before a test expects zero.
 */
#include "engine/data/SceneLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestAssets.h"
#include "TestTypes.h"

using namespace engine;
using namespace test_types;
using testing_assets::TestAssets;

namespace {

// The asset store is a member of the fixture, so the files a test adds to it outlast the load
// results held in the test body.
class SceneLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestTypes();
        Time::Reset();
        gEvents.clear();
    }
    // Drives the scene a test holds directly, with no scene manager in between. EndFrame is part
    // of the step, as it is in a full frame.
    static void Frame(Scene& s) {
        s.RunFrame(1.0f / 60.0f);
        s.EndFrame();
    }
    TestAssets assets;
};

// Rotated vectors carry rounding error, so they are compared by distance; an exact comparison
// could fail on the last digits.
bool Near(Vector3 a, Vector3 b) { return Vector3::Distance(a, b) < 1e-4f; }

TEST_F(SceneLoaderTest, ReadsEveryFieldKind) {
    // The template has to exist before the load, since the scene below refers to it by name and
    // expects the pointer to be filled in.
    assets.Template("Ball", R"({"name": "Ball"})");
    // The references come in three forms: the id "enemy", which differs from the object's name
    // "Enemy", the path of names "Rig/Arm/Hand", and null. The objects they point at are listed
    // after the reader, so references can only be settled once the later objects are known.
    auto r = SceneLoader::LoadText(R"({"objects": [
        {"name": "Reader", "components": [{"type": "Kinds",
            "count": -7, "mask": 4000000000, "speed": 2.5, "precise": 0.125, "flag": true,
            "label": "Вася", "v2": [1, 2], "v3": [1, 2, 3], "rotation": [0, 90, 0],
            "color": [0.5, 0.25, 1], "mode": "Fly",
            "stats": {"hp": 3, "speed": 1.5, "marks": [1, 2]},
            "loadout": {"label": "heavy", "stats": {"hp": 9}, "spares": [{"hp": 1}, {"hp": 2, "marks": [5]}]},
            "numbers": [0.5, 1, 2], "words": ["a", "b"],
            "statsList": [{"hp": 4}, {"speed": 6}],
            "objects": ["enemy", "Rig/Arm/Hand", null],
            "object": "enemy", "transform": "Rig/Arm/Hand", "target": "enemy",
            "tmpl": "Ball",
            "onClick": {"target": "enemy", "method": "Hit"}}]},
        {"name": "Enemy", "id": "enemy", "components": [{"type": "Target"}]},
        {"name": "Rig", "children": [{"name": "Arm", "children": [{"name": "Hand"}]}]}
    ]})",
                                   "Kinds", "scenes/Kinds.json");
    ASSERT_TRUE(r) << r.error;
    Scene& s = *r.scene;
    auto* k = s.Find("Reader")->GetComponent<Kinds>();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->count, -7);
    // This value is above 2147483647, the largest signed 32-bit number, so it would be lost if the
    // field were read as a signed one.
    EXPECT_EQ(k->mask, 4000000000u);
    EXPECT_FLOAT_EQ(k->speed, 2.5f);
    EXPECT_DOUBLE_EQ(k->precise, 0.125);
    EXPECT_TRUE(k->flag);
    EXPECT_EQ(k->label, "Вася");
    EXPECT_EQ(k->v2, Vector2(1, 2));
    EXPECT_EQ(k->v3, Vector3(1, 2, 3));
    // Euler degrees: a yaw of 90 turns +z onto +x.
    EXPECT_TRUE(Near(k->rotation * Vector3::Forward(), Vector3::Right()));
    EXPECT_EQ(k->color, Color(0.5f, 0.25f, 1, 1));  // alpha defaults to 1
    EXPECT_EQ(k->mode, Mode::Fly);
    EXPECT_EQ(k->stats.hp, 3);
    EXPECT_FLOAT_EQ(k->stats.speed, 1.5f);
    EXPECT_EQ(k->stats.marks, (std::vector<int>{1, 2}));
    EXPECT_EQ(k->loadout.label, "heavy");
    EXPECT_EQ(k->loadout.stats.hp, 9);
    ASSERT_EQ(k->loadout.spares.size(), 2u);
    EXPECT_EQ(k->loadout.spares[1].marks, (std::vector<int>{5}));
    EXPECT_EQ(k->numbers, (std::vector<float>{0.5f, 1, 2}));
    EXPECT_EQ(k->words, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(k->statsList.size(), 2u);
    EXPECT_EQ(k->statsList[0].hp, 4);
    EXPECT_FLOAT_EQ(k->statsList[1].speed, 6);

    SceneObject* enemy = s.Find("Enemy");
    SceneObject* hand = s.Find("Rig/Arm/Hand");
    // A null in a list keeps its place: three entries were written, so there are three, and the
    // last is an unset reference rather than a dropped one.
    ASSERT_EQ(k->objects.size(), 3u);
    EXPECT_EQ(k->objects[0].Get(), enemy);
    EXPECT_EQ(k->objects[1].Get(), hand);
    EXPECT_FALSE(k->objects[2].IsSet());
    EXPECT_EQ(k->object.Get(), enemy);  // a reference to an object listed later in the file
    EXPECT_EQ(k->transform.Get(), &hand->GetTransform());
    // The file names an object, but the field refers to a component, so the loader has to look up
    // the Target on that object.
    EXPECT_EQ(k->target.Get(), enemy->GetComponent<Target>());
    ASSERT_NE(k->tmpl, nullptr);
    EXPECT_EQ(k->tmpl->Name(), "Ball");
    // Raising the event checks more than that the binding was stored: it has to reach the enemy's
    // Target and run Hit there once.
    EXPECT_TRUE(k->onClick.Invoke());
    EXPECT_EQ(enemy->GetComponent<Target>()->hits, 1);
}

TEST_F(SceneLoaderTest, ReadsObjectKeysAndHierarchy) {
    // A stands at (1, 2, 3) with a scale of 2 and a yaw of 90. C1's local (0, 0, 1) becomes (0, 0,
    // 2) by the scale and (2, 0, 0) by the yaw, and adding A's position gives the (3, 2, 3)
    // expected below.
    auto r = SceneLoader::LoadText(R"({"objects": [
        {"name": "A", "layer": 9, "tag": "Player", "position": [1, 2, 3], "rotation": [0, 90, 0],
         "scale": [2, 2, 2], "components": [{"type": "Target", "enabled": false, "hits": 4}],
         "children": [{"name": "C1", "position": [0, 0, 1]}, {"name": "C2", "active": false}]},
        {"name": "B"}
    ]})",
                                   "Keys", "scenes/Keys.json");
    ASSERT_TRUE(r) << r.error;
    Scene& s = *r.scene;
    ASSERT_EQ(s.Roots().size(), 2u);
    SceneObject* a = s.Roots()[0];
    EXPECT_EQ(a->Name(), "A");
    EXPECT_EQ(s.Roots()[1]->Name(), "B");
    EXPECT_EQ(a->Layer(), 9);
    EXPECT_EQ(a->Tag(), "Player");
    EXPECT_EQ(a->GetTransform().LocalScale(), Vector3(2, 2, 2));
    // The child's local position goes through the parent's scale and yaw: (0,0,1) -> (2,0,0).
    EXPECT_TRUE(Near(s.Find("A/C1")->GetTransform().Position(), Vector3(3, 2, 3)));
    // Children keep the order of the file, so C1 is at index 0.
    ASSERT_EQ(a->GetTransform().ChildCount(), 2);
    EXPECT_EQ(a->GetTransform().GetChild(0)->GetObject().Name(), "C1");
    EXPECT_FALSE(s.Find("A/C2")->ActiveSelf());
    auto* t = a->GetComponent<Target>();
    // The "enabled" key is read from the same entry as the component's own fields, so a component
    // can be loaded disabled and still have its hits set.
    EXPECT_FALSE(t->Enabled());
    EXPECT_EQ(t->hits, 4);
    EXPECT_EQ(t->TypeName(), "Target");
    EXPECT_EQ(s.Name(), "Keys");
    // A, C1, C2 and B make four: children count as well as roots, and the inactive C2 is not left
    // out.
    EXPECT_EQ(s.ObjectCount(), 4u);
}

TEST_F(SceneLoaderTest, FieldsOfAComponentThatIsNotTheFirstBase) {
    auto r = SceneLoader::LoadText(
        R"({"objects": [{"components": [{"type": "Multi", "value": 4.5, "name": "m"}]}]})", "Multi",
        "scenes/Multi.json");
    ASSERT_TRUE(r) << r.error;
    // When Component is not the first base, a pointer to it and a pointer to the whole Multi hold
    // different addresses. A field has to be written relative to the right one.
    auto* m = r.scene->Roots()[0]->GetComponent<Multi>();
    EXPECT_FLOAT_EQ(m->value, 4.5f);
    EXPECT_EQ(m->name, "m");
    // These values were not in the file. A write at a wrong offset could land on them, so finding
    // them unchanged shows that the two fields went to their own places.
    EXPECT_EQ(m->pad[0], 1.0);
    EXPECT_EQ(m->pad[2], 3.0);
}

TEST_F(SceneLoaderTest, AListThatNeedsAnEntryLoadsWhenGivenOne) {
    auto r = SceneLoader::LoadText(
        R"({"objects": [{"components": [{"type": "Picker", "choices": [2, 3]}]}]})", "Picker",
        "scenes/Picker.json");
    ASSERT_TRUE(r) << r.error;
    auto* p = r.scene->Roots()[0]->GetComponent<Picker>();
    EXPECT_EQ(p->choices, (std::vector<int>{2, 3}));
    EXPECT_TRUE(p->roll.faces.empty()) << "a record not given is not checked";
}

// One refused input. The parts are looked for separately, so a case fixes what the message must
// mention but not the order of the pieces.
struct BadFile {
    const char* what;
    std::string json;
    std::vector<std::string> parts;  // each must appear in the message
};

// Each bad file puts a Lifecycle component before the fault, so the test also sees that nothing
// of a refused file ran.
TEST_F(SceneLoaderTest, RefusesBadFilesWithOneMessage) {
    // The speed is text where a number is needed. The case that uses this template expects the
    // message to name both the template file and the place in the scene that refers to it.
    assets.Template("Broken", R"({"components": [{"type": "Kinds", "speed": "fast"}]})");
    // Placed first in a list, this object takes index 0, which is why the faults that follow it
    // are expected under objects[1] or later.
    const std::string lc = R"({"name": "L", "components": [{"type": "Lifecycle", "tag": "l"}]})";
    const BadFile cases[] = {
        {"syntax error",
         "{\"objects\": [\n  {\"name\": \"A\",}\n]}",
         {"scenes/Bad.json", "JSON syntax error", "line 2", "column"}},
        {"not an object",
         "[1, 2]",
         {"scenes/Bad.json", "top level", "expected a scene", "found [1,2]"}},
        {"no object list", R"({"objects": 3})", {"objects: expected a list of objects", "found 3"}},
        {"unknown top-level key",
         R"({"objects": [], "gravity": 9})",
         {"gravity", "unknown key \"gravity\""}},
        {"unknown object key",
         (R"({"objects": [)" + lc + R"(, {"name": "P", "postion": [0, 0, 0]}]})"),
         {"objects[1].postion", "one of the object keys", "unknown key \"postion\""}},
        {"unknown component type",
         (R"({"objects": [)" + lc +
          R"(, {"components": [{"type": "Target"}, {"type": "RigidBdy"}]}]})"),
         {"objects[1].components[1].type", "expected a registered component type",
          "found \"RigidBdy\""}},
        {"component without type",
         R"({"objects": [{"components": [{"hits": 1}]}]})",
         {"objects[0].components[0]", "with a \"type\""}},
        {"empty list that needs an entry",
         R"({"objects": [{"components": [{"type": "Picker", "choices": []}]}]})",
         {"objects[0].components[0].choices", "expected a list with at least one entry",
          "found []"}},
        {"missing list that needs an entry",
         R"({"objects": [{"components": [{"type": "Picker", "roll": {"faces": [1]}}]}]})",
         {"objects[0].components[0]", "expected a field \"choices\" with at least one entry",
          "no such field"}},
        {"record without its needed list",
         R"({"objects": [{"components": [{"type": "Picker", "choices": [1], "roll": {}}]}]})",
         {"objects[0].components[0].roll", "expected a field \"faces\" with at least one entry"}},
        {"missing reference that is required",
         R"({"objects": [{"name": "A", "components": [{"type": "Needy", "at": "A"}]}]})",
         {"objects[0].components[0]", "expected a field \"tmpl\"", "no such field"}},
        {"null template that is required",
         R"({"objects": [{"name": "A", "components": [{"type": "Needy", "tmpl": null, "at": "A"}]}]})",
         {"objects[0].components[0].tmpl", "cannot be null", "found null"}},
        {"unknown field",
         (R"({"objects": [)" + lc + R"(, {"components": [{"type": "Kinds", "sped": 1}]}]})"),
         {"objects[1].components[0].sped", "expected a field of Kinds (count,",
          "unknown field \"sped\""}},
        {"wrong type",
         (R"({"objects": [)" + lc + R"(, {"components": [{"type": "Kinds", "speed": "fast"}]}]})"),
         {"scenes/Bad.json: objects[1].components[0].speed: expected a number, found \"fast\""}},
        {"wrong type in a child",
         R"({"objects": [{"children": [{}, {"components": [{"type": "Kinds", "flag": 1}]}]}]})",
         {"objects[0].children[1].components[0].flag: expected true or false, found 1"}},
        {"wrong type in a nested record",
         R"({"objects": [{"components": [{"type": "Kinds", "loadout": {"spares": [{}, {"hp": "x"}]}}]}]})",
         {"objects[0].components[0].loadout.spares[1].hp", "expected a whole number",
          "found \"x\""}},
        {"unknown record field",
         R"({"objects": [{"components": [{"type": "Kinds", "stats": {"hpp": 1}}]}]})",
         {"components[0].stats.hpp", "a field of Stats (hp, speed, marks)",
          "unknown field \"hpp\""}},
        {"wrong list element",
         R"({"objects": [{"components": [{"type": "Kinds", "numbers": [1, "2"]}]}]})",
         {"components[0].numbers[1]: expected a number, found \"2\""}},
        {"short vector",
         R"({"objects": [{"components": [{"type": "Kinds", "v3": [1, 2]}]}]})",
         {"components[0].v3", "a vector [x, y, z]", "found [1,2]"}},
        {"fraction for a whole number",
         R"({"objects": [{"components": [{"type": "Kinds", "count": 1.5}]}]})",
         {"components[0].count", "whole number", "found 1.5"}},
        {"whole number out of range",
         R"({"objects": [{"components": [{"type": "Kinds", "count": 3000000000}]}]})",
         {"components[0].count", "-2147483648..2147483647", "found 3000000000"}},
        {"negative unsigned",
         R"({"objects": [{"components": [{"type": "Kinds", "mask": -1}]}]})",
         {"components[0].mask", "0..4294967295", "found -1"}},
        {"unknown enum name",
         R"({"objects": [{"components": [{"type": "Kinds", "mode": "Swim"}]}]})",
         {"components[0].mode", "one of Idle Run Fly", "found \"Swim\""}},
        {"dangling reference",
         (R"({"objects": [)" + lc +
          R"(, {"components": [{"type": "Kinds", "object": "Playr/Hand"}]}]})"),
         {"objects[1].components[0].object", "an object's id or a path of names",
          "\"Playr/Hand\", which names no object"}},
        {"reference with an empty name",
         R"({"objects": [{"name": "A", "components": [{"type": "Kinds", "object": "A/"}]}]})",
         {"components[0].object", "\"A/\", which names no object"}},
        {"dangling reference in a list",
         R"({"objects": [{"components": [{"type": "Kinds", "objects": ["nobody"]}]}]})",
         {"components[0].objects[0]", "\"nobody\""}},
        {"reference to a missing component",
         R"({"objects": [{"name": "A", "components": [{"type": "Kinds", "target": "A"}]}]})",
         {"components[0].target", "expected an object with a Target component",
          "found \"A\", which has none"}},
        {"reference of the wrong type",
         R"({"objects": [{"components": [{"type": "Kinds", "object": 5}]}]})",
         {"components[0].object", "a reference to an object", "found 5"}},
        {"missing template",
         (R"({"objects": [)" + lc + R"(, {"components": [{"type": "Kinds", "tmpl": "Bal"}]}]})"),
         {"scenes/Bad.json: objects[1].components[0].tmpl", "the name of a template file",
          "\"Bal\"", "templates/Bal.json"}},
        {"template name with a path",
         R"({"objects": [{"components": [{"type": "Kinds", "tmpl": "../scenes/Bad"}]}]})",
         {"components[0].tmpl", "a plain template name", "\"../scenes/Bad\""}},
        {"bad template",
         (R"({"objects": [)" + lc + R"(, {"components": [{"type": "Kinds", "tmpl": "Broken"}]}]})"),
         {"templates/Broken.json: components[0].speed: expected a number, found \"fast\"",
          "used at scenes/Bad.json: objects[1].components[0].tmpl"}},
        {"unknown method",
         R"({"objects": [{"components": [{"type": "Kinds", "onClick": {"method": "Hitt"}}]}]})",
         {"components[0].onClick.method", "a registered method", "\"Hitt\""}},
        {"duplicate id",
         (R"({"objects": [)" + lc + R"(, {"id": "p"}, {"children": [{"id": "p"}]}]})"),
         {"objects[2].children[0].id", "an id that no other object of the file has",
          "\"p\", already the id at objects[1].id"}},
        {"layer out of range",
         R"({"objects": [{"layer": 32}]})",
         {"objects[0].layer", "a layer number 0..31", "found 32"}},
        {"name of the wrong type",
         R"({"objects": [{"name": 7}]})",
         {"objects[0].name", "a string", "found 7"}},
        {"enabled of the wrong type",
         R"({"objects": [{"components": [{"type": "Target", "enabled": "no"}]}]})",
         {"components[0].enabled", "true or false"}},
        {"children not a list",
         R"({"objects": [{"children": {}}]})",
         {"objects[0].children", "a list of objects"}},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole table, so the list is emptied for each case; otherwise one
        // failure would show up again in the cases after it.
        gEvents.clear();
        LoadResult r = SceneLoader::LoadText(c.json, "Bad", "scenes/Bad.json");
        EXPECT_FALSE(r);
        EXPECT_EQ(r.scene, nullptr);
        for (const std::string& part : c.parts)
            EXPECT_NE(r.error.find(part), std::string::npos) << r.error;
        // The faulty text may itself contain line breaks, as the first case does, and they must
        // not reach the message.
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line: " << r.error;
        EXPECT_TRUE(gEvents.empty()) << "a hook of a refused file ran";
        // The result is still in scope here, so a count of zero means that the components were
        // destroyed before LoadText returned.
        EXPECT_EQ(gAlive, 0) << "a component of a refused file outlived it";
    }
}

namespace {

// Wraps an innermost empty object in the given number of named ones, so the hierarchy is one level
// deeper than the argument. For 1 the text is {"objects": [{"name": "n", "children": [{}]}]},
// which has two levels. The second loop must run as often as the first, or the brackets do not
// balance and the text fails as a syntax error instead.
std::string NestedChildren(int levels) {
    std::string json = R"({"objects": [)";
    for (int i = 0; i < levels; ++i) json += R"({"name": "n", "children": [)";
    json += "{}";
    for (int i = 0; i < levels; ++i) json += "]}";
    return json + "]}";
}

}  // namespace

// What a hostile or careless file can hold: numbers beyond a float or a double, values and
// hierarchies nested deep enough to exhaust the stack of a recursive reader, counts that would
// reserve gigabytes. Each is refused like any bad file: one short line, nothing run.
TEST_F(SceneLoaderTest, HostileFilesAreRefusedWithOneShortMessage) {
    // 1e400 is beyond the largest double, about 1.8e308, so this template fails while its text is
    // parsed, before any position is read.
    assets.Template("Huge", R"({"position": [0, 1e400, 0]})");
    const std::string lc = R"({"name": "L", "components": [{"type": "Lifecycle", "tag": "l"}]})";
    // Two sizes of number matter here: 1e39 fits a double but not a float, whose limit is about
    // 3.4e38, so it is refused at the field with its path, while 1e400 is already refused by the
    // parser. Depth has two limits as well. 30,000 levels pass the parser's 256, but 64 wrapped
    // levels nest only about 130 brackets deep and so reach the object limit of 64 instead. A
    // whole number is checked against its type before its own bound, which is why 2147483648 is
    // answered with the int range and not with 0..1000.
    const BadFile cases[] = {
        {"number beyond a double",
         R"({"objects": [{"position": [1e400, 0, 0]}]})",
         {"scenes/Bad.json: bad JSON: a number too large for a double: '1e400'"}},
        {"number beyond a double in a template",
         (R"({"objects": [)" + lc + R"(, {"components": [{"type": "Kinds", "tmpl": "Huge"}]}]})"),
         {"templates/Huge.json: bad JSON: a number too large for a double",
          "used at scenes/Bad.json: objects[1].components[0].tmpl"}},
        {"number beyond a float",
         (R"({"objects": [)" + lc + R"(, {"components": [{"type": "Kinds", "speed": 1e39}]}]})"),
         {"objects[1].components[0].speed: expected a number within a float's range",
          "found 1e+39"}},
        {"float overflow in a vector",
         R"({"objects": [{"position": [0, -4e38, 0]}]})",
         {"objects[0].position[1]: expected a number within a float's range"}},
        {"float overflow in a list",
         R"({"objects": [{"components": [{"type": "Kinds", "numbers": [1, 1e39]}]}]})",
         {"components[0].numbers[1]: expected a number within a float's range"}},
        {"a double takes what a float cannot",
         R"({"objects": [{"components": [{"type": "Kinds", "precise": 1e39, "count": 1e400}]}]})",
         {"a number too large for a double"}},
        {"value nested 100,000 deep",
         R"({"objects": [{"name": )" + std::string(100000, '[') + std::string(100000, ']') +
             "}]}",
         {"scenes/Bad.json: bad JSON: nested deeper than 256 levels at line 1, column"}},
        {"children 30,000 deep", NestedChildren(30000), {"nested deeper than 256 levels"}},
        {"children deeper than the hierarchy limit", NestedChildren(64),
         {"children[0]", "expected objects nested at most 64 levels deep",
          "found an object at level 65"}},
        {"count above its bound",
         (R"({"objects": [)" + lc + R"(, {"components": [{"type": "Kinds", "capacity": 1001}]}]})"),
         {"objects[1].components[0].capacity: expected a whole number in 0..1000, found 1001"}},
        {"count below its bound",
         R"({"objects": [{"components": [{"type": "Kinds", "capacity": -1}]}]})",
         {"capacity: expected a whole number in 0..1000, found -1"}},
        {"count far beyond its type and its bound",
         R"({"objects": [{"components": [{"type": "Kinds", "capacity": 2147483648}]}]})",
         {"capacity: expected a whole number in -2147483648..2147483647"}},
        {"fraction above its bound",
         R"({"objects": [{"components": [{"type": "Kinds", "share": 1.5}]}]})",
         {"share: expected a number in 0..1, found 1.5"}},
        {"a long unknown key is shown cut, in the path too",
         R"({"objects": [{")" + std::string(10000, 'k') + R"(": 1}]})",
         {"objects[0].kkkkkkkk", "k...: expected one of the object keys", "unknown key \"kkkk"}},
        {"a key with a line break stays on one line",
         R"({"objects": [{"compon\nents": []}]})",
         {"objects[0].compon\\nents: expected one of the object keys", "\"compon\\nents\""}},
        {"a long unknown record field is shown cut",
         R"({"objects": [{"components": [{"type": "Kinds", "stats": {")" +
             std::string(10000, 'h') + R"(": 1}}]}]})",
         {"a field of Stats (hp, speed, marks)", "unknown field \"hhhh", "h...\""}},
        {"a long bad value is shown cut",
         R"({"objects": [{"components": [{"type": "Kinds", "label": [")" +
             std::string(100000, 'x') + "\"]}]}]}",
         {"label: expected a string, found [\"xxxxxxxx", "x..."}},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied per case, so that an event recorded here can be blamed on this input alone.
        gEvents.clear();
        LoadResult r = SceneLoader::LoadText(c.json, "Bad", "scenes/Bad.json");
        EXPECT_FALSE(r);
        for (const std::string& part : c.parts)
            EXPECT_NE(r.error.find(part), std::string::npos) << r.error;
        // In the line break case the \n is a JSON escape inside a raw string, so the key holds a
        // real line break once parsed. The message has to write it as an escape again to stay on
        // one line.
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line: " << r.error;
        // The path of a value 64 objects deep is long; the value shown never is.
        EXPECT_LT(r.error.size(), 1000u) << r.error;
        EXPECT_TRUE(gEvents.empty()) << "a hook of a refused file ran";
        EXPECT_EQ(gAlive, 0) << "a component of a refused file outlived it";
    }
}

TEST_F(SceneLoaderTest, TheLimitsLeaveRoomForRealData) {
    // The deepest hierarchy allowed, and bounded values at their bounds.
    LoadResult deep = SceneLoader::LoadText(NestedChildren(63), "Deep", "deep.json");
    // 63 wrappers and the innermost object make 64 levels, the deepest that is accepted; one
    // wrapper more is refused in the table above.
    ASSERT_TRUE(deep) << deep.error;
    // The speed is the lowest finite float, so a range check that left out its own limit would
    // refuse it. The count is written as 2.0 and still taken as a whole number because it has no
    // fraction, unlike the 1.5 refused earlier.
    LoadResult r = SceneLoader::LoadText(
        R"({"objects": [{"name": "K", "components": [{"type": "Kinds", "capacity": 1000,
            "share": 0, "speed": -3.4028235e38, "precise": 1e300, "count": 2.0}]}]})",
        "Bounds", "bounds.json");
    ASSERT_TRUE(r) << r.error;
    Kinds* k = r.scene->Find("K")->GetComponent<Kinds>();
    EXPECT_EQ(k->capacity, 1000);
    EXPECT_EQ(k->share, 0.0f);
    EXPECT_EQ(k->speed, -3.4028235e38f);
    EXPECT_EQ(k->precise, 1e300);
    EXPECT_EQ(k->count, 2);
}

TEST_F(SceneLoaderTest, EveryOnCreateOfALoadBeforeAnyOnStart) {
    // A refers to C, the last object in the list, and A1 is a child of A listed before B, so the
    // scene tests forward references and the order of the hierarchy at once.
    auto r = SceneLoader::LoadText(R"({"objects": [
        {"name": "A", "components": [{"type": "Lifecycle", "tag": "a", "other": "C"}],
         "children": [{"name": "A1", "components": [{"type": "Lifecycle", "tag": "a1"}]}]},
        {"name": "B", "components": [{"type": "Lifecycle", "tag": "b1"}, {"type": "Lifecycle", "tag": "b2"}]},
        {"name": "C", "components": [{"type": "Lifecycle", "tag": "c"}]}
    ]})",
                                   "Order", "scenes/Order.json");
    ASSERT_TRUE(r) << r.error;
    std::vector<std::string> created{"a.create", "a1.create", "b1.create", "b2.create", "c.create"};
    // The order is depth first: a1 comes straight after its parent and before the next root. The
    // two components of B follow their order in the file.
    EXPECT_EQ(gEvents, created);
    // Fields are read before any OnCreate: A saw its reference to C, listed after it.
    EXPECT_TRUE(r.scene->Find("A")->GetComponent<Lifecycle>()->otherSetAtCreate);
    // Emptied so that the next comparison holds only what the frame adds.
    gEvents.clear();
    Frame(*r.scene);
    // Within the first frame the starts of all components come before the first frame callback, so
    // a component can rely on the others having started.
    std::vector<std::string> frame{"a.start", "a1.start", "b1.start", "b2.start", "c.start",
                                   "a.frame", "a1.frame", "b1.frame", "b2.frame", "c.frame"};
    EXPECT_EQ(gEvents, frame);
}

TEST_F(SceneLoaderTest, BuiltStageRunsNothingUntilFinishLoad) {
    // With the stage set to Built the load stops after the objects are made. The other tests leave
    // the argument out and find the creation callbacks already run when LoadText returns.
    auto r = SceneLoader::LoadText(
        R"({"objects": [{"components": [{"type": "Lifecycle", "tag": "a"}]}]})", "Built",
        "scenes/Built.json", LoadStage::Built);
    ASSERT_TRUE(r) << r.error;
    EXPECT_TRUE(r.scene->IsLoading());
    EXPECT_TRUE(gEvents.empty());
    // From here the scene catches up with a normal load, and creation is the only callback that
    // has run, since no frame has passed.
    r.scene->FinishLoad();
    EXPECT_EQ(gEvents, std::vector<std::string>{"a.create"});
}

TEST_F(SceneLoaderTest, InactiveAtLoadIsCreatedOnFirstActivation) {
    auto r = SceneLoader::LoadText(R"({"objects": [
        {"name": "On", "components": [{"type": "Lifecycle", "tag": "on"}]},
        {"name": "Off", "active": false, "components": [{"type": "Lifecycle", "tag": "off"}],
         "children": [{"name": "Kid", "components": [{"type": "Lifecycle", "tag": "kid"}]}]}
    ]})",
                                   "Inactive", "scenes/Inactive.json");
    ASSERT_TRUE(r) << r.error;
    Scene& s = *r.scene;
    // Kid is not marked inactive itself, but it sits under Off, and an inactive parent is enough
    // to hold back its creation.
    EXPECT_EQ(gEvents, std::vector<std::string>{"on.create"});
    // This frame uses up the start callback of On, so the next one shows what an ordinary frame
    // records while Off is inactive.
    Frame(s);
    gEvents.clear();
    Frame(s);
    EXPECT_EQ(gEvents, std::vector<std::string>{"on.frame"});
    gEvents.clear();
    // Activation creates the components at once, without waiting for a frame, and the parent comes
    // before the child.
    s.Find("Off")->SetActive(true);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"off.create", "kid.create"}));
    gEvents.clear();
    // The two starts come before all frame callbacks, including the one of On, which started long
    // ago. After that the frame callbacks follow the order of the scene, so On is first again.
    Frame(s);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"off.start", "kid.start", "on.frame", "off.frame",
                                                 "kid.frame"}));
}

TEST_F(SceneLoaderTest, LoadsSceneFilesByName) {
    // Stored under its plain name, which is also what Load takes; the folder and the extension are
    // added on the way to the file.
    assets.Scene("Level", R"({"objects": [{"name": "Only"}]})");
    auto ok = SceneLoader::Load("Level");
    ASSERT_TRUE(ok) << ok.error;
    EXPECT_EQ(ok.scene->Name(), "Level");
    EXPECT_NE(ok.scene->Find("Only"), nullptr);

    // A name that is well formed but has no file is a different failure from the names below: the
    // message gives the full path that was tried, so a misspelling is easy to spot.
    auto missing = SceneLoader::Load("Levl");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error.find((assets.Root() / "scenes/Levl.json").string()), std::string::npos)
        << missing.error;

    // Taken as a path from the scenes folder, "../scenes/Level" would lead back to the file that
    // loaded above, so the refusal has to come from a check of the name and not from a missing
    // file. The empty name and the two dot names are refused by the same rule.
    for (const char* bad : {"../scenes/Level", "scenes/Level", "", ".", ".."}) {
        auto refused = SceneLoader::Load(bad);
        EXPECT_FALSE(refused) << bad;
        EXPECT_NE(refused.error.find("not a scene name"), std::string::npos) << refused.error;
    }
}

TEST_F(SceneLoaderTest, RefusedSceneDestroysWhatItBuilt) {
    // Objects of a refused file are gone with it; a later good load starts clean.
    auto bad = SceneLoader::LoadText(
        R"({"objects": [{"components": [{"type": "Lifecycle"}, {"type": "Nope"}]}]})", "X",
        "scenes/X.json");
    // The Lifecycle entry is fine and comes before the unknown type, so this covers a component
    // that may already exist when the fault is found.
    EXPECT_FALSE(bad);
    EXPECT_EQ(gAlive, 0);
    auto good = SceneLoader::LoadText(
        R"({"objects": [{"components": [{"type": "Lifecycle", "tag": "g"}]}]})", "X",
        "scenes/X.json");
    ASSERT_TRUE(good) << good.error;
    // Exactly one, so nothing from the refused load is counted along with it.
    EXPECT_EQ(gAlive, 1);
    // The result owns the scene, so letting go of it destroys the component. No frame ran, so no
    // start is recorded, and the refused load has left no create or destroy in the list either.
    good.scene.reset();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"g.create", "g.destroy"}));
}

}  // namespace
