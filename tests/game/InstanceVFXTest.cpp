/*
 * Checks the component that copies a random effect to a random spawn point on each press and shows
 * the effect's name in a label. Most tests build a small scene in code through Showcase, whose
 * templates note every object they make, and drive it one input frame and one scene frame at a
 * time. One test feeds scene text to the loader instead, since a file with an empty list is
 * refused there, before the component has to deal with it. The draws come from the shared Random,
 * so their order and the moment of seeding matter.
 */
#include "game/world/InstanceVFX.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneLoader.h"
#include "engine/input/Input.h"
#include "engine/ui/Text.h"
#include "game/GameModule.h"

namespace {

using namespace gametest;
using game::InstanceVFX;

// The scene owns the objects; `points` and `made` only borrow them. The templates capture `this`,
// so a Showcase must stay where it was built. `world` comes first so that its fresh clock and
// store are there before the scene and outlast it.
struct Showcase {
    GameWorld world;
    Scene scene{"Effects"};
    InstanceVFX* spawner = nullptr;
    Text* label = nullptr;
    std::vector<SceneObject*> points;
    std::vector<SceneObject*> made;

    Showcase(int effects, int spawnPoints) {
        Input::Reset();
        // Everything up to FinishLoad counts as one load, so the spawner starts with its lists and
        // label already filled. An empty list is reported by the time the constructor returns.
        scene.BeginLoad();
        SceneObject* o = scene.CreateObject("Spawner");
        spawner = o->AddComponent<InstanceVFX>();
        for (int i = 0; i < effects; ++i) {
            const std::string name = "Fx" + std::to_string(i);
            spawner->Effects.push_back(MakeTemplate(name, [this, name](Scene& s) {
                SceneObject* e = s.CreateObject(name);
                made.push_back(e);
                return e;
            }));
        }
        for (int i = 0; i < spawnPoints; ++i) {
            SceneObject* p = scene.CreateObject("Point" + std::to_string(i));
            // Points lie 2 units apart, so a position tells which one was picked, and each is
            // turned by 45 degrees, so an effect that took over the rotation would be noticed.
            p->GetTransform().SetPosition({static_cast<float>(i) * 2.0f, 1.0f, 3.0f});
            p->GetTransform().SetEulerAngles({0, 45, 0});
            points.push_back(p);
            spawner->InstanceTransform.emplace_back(&p->GetTransform());
        }
        label = scene.CreateObject("Label")->AddComponent<Text>();
        // A text that is neither empty nor an effect's name, so that the spawner's clearing of it
        // can be seen.
        label->SetText("before");
        spawner->targetText = label;
        scene.FinishLoad();
    }
    ~Showcase() { Input::Reset(); }

    void Frame(bool press) {
        // The tap has to come after BeginFrame, which opens a new input frame; the next call's
        // BeginFrame ends the press.
        Input::BeginFrame();
        if (press) Input::InjectKeyTap(Key::LeftCtrl);  // one of Fire1's keys
        RunFrame(scene, 1.0f / 60.0f);
    }
};

TEST(InstanceVFX, EachPressCopiesAnEffectDrawnFirstAtAPointDrawnSecond) {
    Showcase s(3, 4);
    // What the two draws give, in that order, for the game's seed.
    Random::SetSeed(77);
    std::vector<std::pair<int, int>> want;
    for (int i = 0; i < 12; ++i) {
        // Effect first, then point, as the spawner must draw them; swapped, the same seed would
        // give other pairs. The upper bounds are exclusive, matching 3 effects and 4 points.
        const int effect = Random::Range(0, 3);
        want.emplace_back(effect, Random::Range(0, 4));
    }
    // Seeding again rewinds to the first pair. The idle frames must draw nothing either, or later
    // picks would shift.
    Random::SetSeed(77);
    s.Frame(false);
    EXPECT_EQ(s.label->GetText(), "") << "the label starts empty";
    ASSERT_TRUE(s.made.empty());
    for (int i = 0; i < 12; ++i) {
        s.Frame(true);
        s.Frame(false);  // held or not, only the press spawns
        ASSERT_EQ(s.made.size(), static_cast<std::size_t>(i + 1));
        SceneObject* e = s.made.back();
        EXPECT_EQ(e->Name(), "Fx" + std::to_string(want[i].first));
        EXPECT_EQ(e->GetTransform().Position(),
                  s.points[want[i].second]->GetTransform().Position());
        EXPECT_EQ(e->GetTransform().Rotation(), Quaternion::Identity()) << "not the point's turn";
        EXPECT_EQ(s.label->GetText(), e->Name());
    }
}

TEST(InstanceVFX, ASceneFileWithAnEmptyOrMissingListIsRefused) {
    GameWorld world;
    game::RegisterGame(Registry::Instance());
    struct Case {
        const char* fields;
        const char* message;
    };
    // The spawner is objects[1] because "P" comes first. A null effect still counts as an entry,
    // so the second and third cases get past Effects and fail on InstanceTransform, empty in one
    // and absent in the other.
    const Case cases[] = {
        {R"("Effects": [], "InstanceTransform": ["P"])",
         "objects[1].components[0].Effects: expected a list with at least one entry"},
        {R"("Effects": [null], "InstanceTransform": [])",
         "objects[1].components[0].InstanceTransform: expected a list with at least one entry"},
        {R"("Effects": [null])",
         "objects[1].components[0]: expected a field \"InstanceTransform\" with at least one"},
    };
    for (const Case& c : cases) {
        const std::string json = std::string(R"({"objects": [{"name": "P"}, {"components": [)") +
                                 R"({"type": "InstanceVFX", )" + c.fields + "}]}]}";
        auto r = SceneLoader::LoadText(json, "Effects", "scenes/Effects.json");
        EXPECT_FALSE(r) << c.fields;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
}

TEST(InstanceVFX, AnEmptyListIsReportedOnceAndPressesSpawnNothing) {
    for (auto [effects, points] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{0, 0}}) {
        // Capturing starts before the Showcase is built, since the report comes during its load.
        // With both lists empty there is still one error, and it names Effects.
        LogCapture log;
        Showcase s(effects, points);
        EXPECT_EQ(log.Errors().size(), 1u) << effects << " effects, " << points << " points";
        EXPECT_NE(log.Errors().at(0).find(effects == 0 ? "Effects is empty"
                                                       : "InstanceTransform is empty"),
                  std::string::npos)
            << log.Errors().at(0);
        for (int i = 0; i < 3; ++i) s.Frame(true);
        EXPECT_TRUE(s.made.empty());
        EXPECT_EQ(s.label->GetText(), "");
        EXPECT_EQ(log.Errors().size(), 1u);
    }
}

TEST(InstanceVFX, APickOfAVanishedPointLogsAndSpawnsNothing) {
    Showcase s(1, 1);
    s.scene.Destroy(s.points[0]);
    // Lets the destruction take effect before the press. The list keeps its one entry, so it is
    // not empty, and with a single point the draw can only hit the one that is gone.
    s.Frame(false);
    LogCapture log;
    s.Frame(true);
    EXPECT_TRUE(s.made.empty());
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("spawn point of InstanceTransform is gone"), std::string::npos);
}

}  // namespace
