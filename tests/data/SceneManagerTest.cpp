/*
 * Drives SceneManager through scene files that the fixture writes before each test. Loading has
 * two routes: LoadNow switches at once, while LoadScene checks the name and records a request that
 * ApplyPendingLoad later carries out. SceneManager's state is static, so it outlives a test unless
 * unloaded. The tests watch the switch through gEvents, a global list to which Slotted's hooks
 * append, and clear it just before the step whose hooks they compare.
 */
#include "engine/data/SceneManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestAssets.h"
#include "TestTypes.h"
#include "engine/core/Log.h"

using namespace engine;
using namespace test_types;
using testing_assets::TestAssets;

namespace {

// Keeps itself in a class-wide slot, the way the game's singletons do; nothing clears it.
struct Slotted : Component {
    static inline Ref<Slotted> slot;
    // A raw pointer to the newest instance, compared with what `slot` resolves to. It goes stale
    // when that instance's scene is destroyed.
    static inline Slotted* lastCreated = nullptr;
    std::string label;
    void OnCreate() override {
        // The newest instance takes the slot without looking at the old value. Label is already
        // filled from the JSON when this hook runs, which is why the event reads "menu.create".
        slot = this;
        lastCreated = this;
        gEvents.push_back(label + ".create");
    }
    void OnDestroy() override { gEvents.push_back(label + ".destroy"); }
};

class SceneManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestTypes();
        static bool registered = false;
        // SetUp runs before every test but the flag is static, so Slotted is registered once per
        // process.
        if (!registered) {
            Registry::Instance().Component<Slotted>("Slotted").Field("label", &Slotted::label);
            registered = true;
        }
        Time::Reset();
        gEvents.clear();
        assets.Scene(
            "Menu",
            R"({"objects": [{"name": "M", "components": [{"type": "Slotted", "label": "menu"}]}]})");
        assets.Scene(
            "Level",
            R"({"objects": [{"name": "L", "components": [{"type": "Slotted", "label": "level"}]}]})");
        // Valid JSON with a valid scene name, but label is the number 5 where a string is needed,
        // so only reading the contents can reject it.
        assets.Scene("Broken",
                     R"({"objects": [{"components": [{"type": "Slotted", "label": 5}]}]})");
        assets.Write("scenes/Notes.txt", "not a scene");
        assets.Write("scenes/Folder.json/inner.json", "{}");  // a directory is not a scene
    }
    // Drops the active scene and any request still waiting, so neither reaches the next test. It
    // runs before `assets` is destroyed.
    void TearDown() override { SceneManager::Unload(); }
    TestAssets assets;
};

TEST_F(SceneManagerTest, SceneNamesAreTheSceneFiles) {
    // The names come without ".json" and in alphabetical order; Notes.txt and the directory
    // Folder.json are left out.
    EXPECT_EQ(SceneManager::SceneNames(), (std::vector<std::string>{"Broken", "Level", "Menu"}));
    const struct {
        const char* name;
        const char* why;  // empty: accepted
    } cases[] = {
        {"Level", ""},
        {"Menu", ""},
        {"Levl", "no scene \"Levl\""},
        {"level", "no scene \"level\""},
        {"Level.json", "no scene \"Level.json\""},
        {"Notes", "no scene \"Notes\""},
        {"Folder", "no scene \"Folder\""},
        {"../scenes/Level", "not a scene name"},
        {"scenes/Level", "not a scene name"},
        {"/tmp/Level", "not a scene name"},
        {"..", "not a scene name"},
        {"", "not a scene name"},
    };
    // Two kinds of refusal are told apart: a plain name without a file, matched case-sensitively
    // ("level" is not "Level"), and text that is no name at all, such as a path, ".." or the empty
    // string.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why = SceneManager::CheckSceneName(c.name);
        if (*c.why == '\0') {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    EXPECT_NE(SceneManager::CheckSceneName("Levl").find("there are: Broken, Level, Menu"),
              std::string::npos);
}

TEST_F(SceneManagerTest, LoadSceneRefusesBadNamesAndKeepsTheScene) {
    ASSERT_TRUE(SceneManager::LoadNow("Menu"));
    LogCapture log;
    for (const char* bad : {"Levl", "../scenes/Level", "scenes/Level", ""}) {
        SCOPED_TRACE(bad);
        // Clearing for each name makes the count of one error below belong to this name alone.
        log.Clear();
        EXPECT_FALSE(SceneManager::LoadScene(bad));
        EXPECT_FALSE(SceneManager::HasPendingLoad());
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find("LoadScene"), std::string::npos);
    }
    // With nothing pending, applying succeeds and leaves the active scene as it was.
    EXPECT_TRUE(SceneManager::ApplyPendingLoad());
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Menu");
}

TEST_F(SceneManagerTest, LoadTakesEffectAtTheEndOfTheFrame) {
    ASSERT_TRUE(SceneManager::LoadNow("Menu"));
    Scene* menu = SceneManager::Active();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->Name(), "Menu");
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Menu");
    gEvents.clear();

    EXPECT_TRUE(SceneManager::LoadScene("Level"));
    EXPECT_TRUE(SceneManager::HasPendingLoad());
    EXPECT_EQ(SceneManager::Active(), menu);  // nothing changes before the frame's end
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Menu");
    // Running and ending a frame on the scene does not perform the switch; that takes the separate
    // ApplyPendingLoad call.
    menu->RunFrame(1.0f / 60.0f);
    menu->EndFrame();
    EXPECT_TRUE(gEvents.empty());

    EXPECT_TRUE(SceneManager::ApplyPendingLoad());
    EXPECT_FALSE(SceneManager::HasPendingLoad());
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Level");
    EXPECT_EQ(SceneManager::Active()->Name(), "Level");
    // The old scene is gone before the new one is created.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"menu.destroy", "level.create"}));
}

TEST_F(SceneManagerTest, ReloadOverwritesAClassWideSlot) {
    ASSERT_TRUE(SceneManager::LoadNow("Level"));
    Slotted* first = Slotted::lastCreated;
    ASSERT_TRUE(Slotted::slot.IsSet());
    EXPECT_EQ(Slotted::slot.Get(), first);
    // A second reference to the first instance, needed because the reload overwrites `slot` and
    // the first instance's end could not be observed through it.
    Ref<Slotted> old = Slotted::slot;

    ASSERT_TRUE(SceneManager::LoadScene("Level"));
    ASSERT_TRUE(SceneManager::ApplyPendingLoad());
    EXPECT_FALSE(old.IsSet()) << "the first instance was destroyed with its scene";
    ASSERT_TRUE(Slotted::slot.IsSet());
    EXPECT_EQ(Slotted::slot.Get(), Slotted::lastCreated);
    EXPECT_EQ(&Slotted::slot->GetScene(), SceneManager::Active());
}

TEST_F(SceneManagerTest, ABadFileIsRefusedAndTheCurrentSceneGoesOn) {
    ASSERT_TRUE(SceneManager::LoadNow("Menu"));
    Scene* menu = SceneManager::Active();
    gEvents.clear();
    LogCapture log;
    EXPECT_TRUE(SceneManager::LoadScene(
        "Broken"));  // the name is fine; the file is read at the end of the frame
    EXPECT_FALSE(SceneManager::ApplyPendingLoad());
    EXPECT_EQ(SceneManager::Active(), menu);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Menu");
    EXPECT_TRUE(gEvents.empty())
        << "neither the old scene's OnDestroy nor any hook of the bad one ran";
    // The one error gives the file and the path to the bad value: first object, first component,
    // field label.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find(
                  "scenes/Broken.json: objects[0].components[0].label: expected a string, found 5"),
              std::string::npos)
        << log.Errors()[0];

    std::string error;
    // LoadNow hands its reason back through the error argument, and a failure leaves the active
    // scene in place.
    EXPECT_FALSE(SceneManager::LoadNow("Nope", &error));
    EXPECT_NE(error.find("no scene \"Nope\""), std::string::npos) << error;
    EXPECT_EQ(SceneManager::Active(), menu);
}

TEST_F(SceneManagerTest, LastRequestOfAFrameWins) {
    ASSERT_TRUE(SceneManager::LoadNow("Menu"));
    EXPECT_TRUE(SceneManager::LoadScene("Level"));
    // Replaces the request for Level, which is then never created. Asking for the scene that is
    // already active still reloads it: Menu is destroyed and created again.
    EXPECT_TRUE(SceneManager::LoadScene("Menu"));
    EXPECT_EQ(SceneManager::PendingSceneName(), "Menu");
    gEvents.clear();
    EXPECT_TRUE(SceneManager::ApplyPendingLoad());
    EXPECT_EQ(gEvents, (std::vector<std::string>{"menu.destroy", "menu.create"}));
}

TEST_F(SceneManagerTest, UnloadDestroysTheActiveScene) {
    ASSERT_TRUE(SceneManager::LoadNow("Menu"));
    // Leaves a request waiting, so that Unload has to drop it as well as destroy Menu; no
    // "level.create" may appear.
    ASSERT_TRUE(SceneManager::LoadScene("Level"));
    gEvents.clear();
    SceneManager::Unload();
    EXPECT_EQ(SceneManager::Active(), nullptr);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "");
    EXPECT_FALSE(SceneManager::HasPendingLoad());
    EXPECT_EQ(gEvents, std::vector<std::string>{"menu.destroy"});
}

}  // namespace
