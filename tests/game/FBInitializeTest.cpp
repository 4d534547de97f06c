// The social SDK's start-up and the recording implementation behind the three analytics seams.

#include "game/platform/FBInitialize.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "engine/app/WindowEvents.h"
#include "game/platform/Analytics.h"
#include "game/platform/AnalyticsRecorder.h"
#include "game/platform/SocialSdk.h"

namespace {

using namespace gametest;
using game::AnalyticsRecorder;
using game::FBInitialize;
using Strings = std::vector<std::string>;

// One load of a scene that carries the component.
void LoadOnce() {
    Scene scene("Level");
    // The component is attached between BeginLoad and FinishLoad, and no frame runs afterwards.
    // Whatever the tests see of the SDK's start has therefore happened by the time the local scene
    // is destroyed on return.
    scene.BeginLoad();
    scene.CreateObject("Social")->AddComponent<FBInitialize>();
    scene.FinishLoad();
}

TEST(FBInitialize, TheFirstLoadStartsTheSdkAndEveryLaterOneOnlyLogsTheActivation) {
    GameWorld world;
    LoadOnce();
    EXPECT_EQ(CallsFrom(0), (Strings{R"("service":"social","call":"Init"})",
                                     R"("service":"social","call":"ActivateApp"})"}));
    LoadOnce();
    LoadOnce();
    // Index 2 skips the Init and ActivateApp of the first load. Each load destroyed its scene, so
    // the fact that the SDK is already up has to outlive the component that started it.
    EXPECT_EQ(CallsFrom(2), (Strings{R"("service":"social","call":"ActivateApp"})",
                                     R"("service":"social","call":"ActivateApp"})"}));
}

TEST(FBInitialize, TheVisibilityHandlerStopsAndRestartsGameTime) {
    GameWorld world;
    LoadOnce();
    // The scene from LoadOnce is already gone here, so the handler must not depend on the
    // component that registered it.
    WindowEvents::Raise({WindowEventKind::Hidden});
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    WindowEvents::Raise({WindowEventKind::FocusLost});  // not a visibility change
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    WindowEvents::Raise({WindowEventKind::Shown});
    EXPECT_EQ(Time::TimeScale(), 1.0f);
    // Exactly two entries follow the start-up pair, which also shows that the focus loss recorded
    // nothing.
    EXPECT_EQ(CallsFrom(2),
              (Strings{R"("service":"social","call":"visibility","params":{"shown":0}})",
                       R"("service":"social","call":"visibility","params":{"shown":1}})"}));
    WindowEvents::ResetState();
}

// An SDK that never comes up: the failure is logged, and the level events still go to it.
struct DeadSocial final : game::SocialSdk {
    int inits = 0, activations = 0, events = 0;
    bool IsInitialized() const override { return false; }
    void Init(InitHandler onInit, VisibilityHandler) override {
        ++inits;
        // Calls back at once while IsInitialized stays false, so being called back is no proof of
        // success.
        onInit();
    }
    void ActivateApp() override { ++activations; }
    void LogAppEvent(const std::string&, std::optional<float>,
                     const game::AnalyticsParams&) override {
        ++events;
    }
};

TEST(FBInitialize, AFailedStartLeavesOneDebugLineAndTheEventsStillGoToTheSdk) {
    GameWorld world;
    DeadSocial dead;
    // Must precede LoadOnce, because the load itself starts the SDK.
    game::Analytics::Use(nullptr, &dead, nullptr);
    LogCapture log;
    LoadOnce();
    EXPECT_EQ(dead.inits, 1);
    EXPECT_EQ(dead.activations, 0);
    EXPECT_EQ(log.Debug(), (Strings{"Failed to Initialize the social-network SDK"}));
    FBInitialize::LogLevelStartEvent(3);
    EXPECT_EQ(dead.events, 1);
    // The seam holds a pointer to a local object, so it has to let go before the test returns.
    game::Analytics::Use(nullptr, nullptr, nullptr);
}

TEST(AnalyticsRecorder, AppendsEveryCallAsAJsonLineInOrderNumbersAsIntegers) {
    GameWorld world;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("rec-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    AnalyticsRecorder::SetDirectory(dir.string());
    AnalyticsRecorder::Record("mobile", "ReportEvent", std::string("Level_finish"),
                              {{"level", 2}, {"time", 59}, {"result", std::string("win")}});
    AnalyticsRecorder::Record("social", "LogAppEvent", std::string("Level \"Fail\""),
                              {{"number", -1}}, 2.5f);
    AnalyticsRecorder::Record("mobile", "SendEventsBuffer");
    // The file is read while the recorder is still in use, so each line must have reached the disk
    // when Record returns.
    std::ifstream in(dir / "analytics.jsonl");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i], AnalyticsRecorder::ToJsonLine(AnalyticsRecorder::Calls()[i]));
    // ordered_json keeps the keys in file order, so the dump below checks their order too. A time
    // stored as a float would print as 59.0.
    const auto first = nlohmann::ordered_json::parse(lines[0]);
    EXPECT_EQ(first["seq"], 1);
    EXPECT_EQ(first["params"].dump(), R"({"level":2,"time":59,"result":"win"})");
    EXPECT_TRUE(first["params"]["time"].is_number_integer());
    const auto second = nlohmann::ordered_json::parse(lines[1]);
    EXPECT_EQ(second["event"], "Level \"Fail\"");
    // 2.5 has an exact binary form, so the float survives the trip through text and compares
    // equal.
    EXPECT_EQ(second["valueToSum"], 2.5);
    // A call without parameters leaves the key out instead of writing an empty object.
    EXPECT_FALSE(nlohmann::ordered_json::parse(lines[2]).contains("params"));

    // A directory that cannot take the file: one error line, the calls still kept in memory.
    AnalyticsRecorder::SetDirectory((dir / "missing" / "deeper").string());
    LogCapture log;
    AnalyticsRecorder::Record("mobile", "SendEventsBuffer");
    AnalyticsRecorder::Record("mobile", "SendEventsBuffer");
    EXPECT_EQ(log.Errors().size(), 1u);
    // Three calls from before plus the two whose write failed.
    EXPECT_EQ(AnalyticsRecorder::Calls().size(), 5u);
    AnalyticsRecorder::SetDirectory("");
    std::filesystem::remove_all(dir);
}

}  // namespace
