/*
 * Raises events whose bindings were read from scene text and checks which methods run, in what
 * order, and what count comes back. The listeners append their tags to one shared list, which the
 * fixture empties before each test, so a test can read the calls off that list. A helper pastes a
 * binding into a fixed scene of one raiser and two targets. The tests then invoke the event,
 * destroy a target first, or expect the load to be refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestTypes.h"
#include "engine/core/Log.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneLoader.h"

using namespace engine;
using namespace test_types;

namespace {

inline std::vector<std::string> gCalls;

struct Raiser : Component {
    MethodEvent onThing;
};

struct Listener : Component {
    std::string tag;
    void Heard() { gCalls.push_back(tag); }
};

class MethodEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestTypes();
        static bool registered = false;
        // The fixture is set up again for each test while the registry is one shared instance, so
        // the static flag keeps both types from being registered twice in a run.
        if (!registered) {
            Registry& r = Registry::Instance();
            r.Component<Raiser>("Raiser").Field("onThing", &Raiser::onThing);
            r.Component<Listener>("Listener")
                .Field("tag", &Listener::tag)
                .Method("Heard", &Listener::Heard);
            registered = true;
        }
        gCalls.clear();
    }
};

// The binding is pasted in as raw JSON, so a caller can also pass a value of the wrong shape.
LoadResult Load(const std::string& binding) {
    return SceneLoader::LoadText(R"({"objects": [
        {"name": "R", "components": [{"type": "Raiser", "onThing": )" +
                                     binding + R"(}]},
        {"name": "A", "components": [{"type": "Listener", "tag": "a"}, {"type": "Listener", "tag": "a2"}]},
        {"name": "B", "components": [{"type": "Listener", "tag": "b"}, {"type": "Target"}]}
    ]})",
                                 "Events", "scenes/Events.json");
}

TEST_F(MethodEventTest, CallsEveryBindingInOrderEachTimeItIsRaised) {
    auto r = Load(R"([{"target": "B", "method": "Heard"}, {"target": "A", "method": "Heard"},
                      {"target": "B", "method": "Hit"}])");
    ASSERT_TRUE(r) << r.error;
    const Raiser* raiser = r.scene->Find("R")->GetComponent<Raiser>();
    // The count is of bindings, not of methods run: A has two listeners, so three bindings make
    // four calls here.
    EXPECT_EQ(raiser->onThing.Invoke(), 3);
    EXPECT_EQ(raiser->onThing.Invoke(), 3);
    // Every component of the target that has the method is called.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"b", "a", "a2", "b", "a", "a2"}));
    EXPECT_EQ(r.scene->Find("B")->GetComponent<Target>()->hits, 2);
}

TEST_F(MethodEventTest, AnEmptyEventCallsNothingAndAGoneTargetLogsWhileTheRestRun) {
    auto empty = Load("[]");
    ASSERT_TRUE(empty) << empty.error;
    EXPECT_TRUE(empty.scene->Find("R")->GetComponent<Raiser>()->onThing.Empty());

    auto r = Load(R"([{"target": "A", "method": "Heard"}, {"target": "B", "method": "Heard"}])");
    ASSERT_TRUE(r) << r.error;
    r.scene->Destroy(r.scene->Find("A"));
    r.scene->EndFrame();
    // Capturing starts after the destroy, so the one error counted below belongs to the raise.
    LogCapture log;
    EXPECT_EQ(r.scene->Find("R")->GetComponent<Raiser>()->onThing.Invoke(), 1);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"b"}));
    EXPECT_EQ(log.Errors().size(), 1u);
}

TEST_F(MethodEventTest, BadDataIsRefusedWithItsPath) {
    const struct {
        const char* json;
        const char* path;
    } cases[] = {
        {R"({"target": "A", "method": "Heard"})", "onThing"},
        {R"([{"target": "A", "method": "Nope"}])", "onThing[0].method"},
        {R"([{"target": "A", "method": "Heard"}, {"target": "Z", "method": "Heard"}])",
         "onThing[1].target"},
        {R"([5])", "onThing[0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto r = Load(c.json);
        EXPECT_FALSE(r);
        EXPECT_NE(r.error.find(c.path), std::string::npos) << r.error;
    }
}

}  // namespace
