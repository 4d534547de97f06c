/*
 * Stands in for three analytics SDKs by turning each call into a numbered record. The Instance
 * functions hand out whichever object is in use, a recorder unless Analytics::Use put another in
 * place. The recorders pass their calls to AnalyticsRecorder::Record, which stamps them with a
 * sequence number and the game time, appends a JSON line if there is a directory, and keeps the
 * call in memory. The social recorder also holds state: its handler and window subscription last
 * until AnalyticsRecorder::Clear.
 */
#include "game/platform/AnalyticsRecorder.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/app/App.h"
#include "engine/app/WindowEvents.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/store/JsonRecord.h"
#include "game/platform/Analytics.h"
#include "game/platform/GameAnalyticsSdk.h"
#include "game/platform/MobileAnalytics.h"
#include "game/platform/SocialSdk.h"

namespace game {
namespace {

using Json = nlohmann::ordered_json;

class RecordingMobile final : public MobileAnalytics {
public:
    void ReportEvent(const std::string& name, const AnalyticsParams& params) override {
        AnalyticsRecorder::Record("mobile", "ReportEvent", name, params);
    }
    void SendEventsBuffer() override { AnalyticsRecorder::Record("mobile", "SendEventsBuffer"); }
};

class RecordingSocial final : public SocialSdk {
public:
    bool IsInitialized() const override { return initialized_; }
    void Init(InitHandler onInit, VisibilityHandler onVisibility) override {
        AnalyticsRecorder::Record("social", "Init");
        // Set before onInit runs: FBInitialize::InitCallback asks IsInitialized and would log a
        // failure if this were still false.
        initialized_ = true;
        visibility_ = std::move(onVisibility);
        // The window's shown and hidden events stand for the phone's: the game goes to the
        // background and comes back. The input script's hide and show raise the same events.
        if (subscription_ == 0)
            subscription_ = engine::WindowEvents::Subscribe([this](const engine::WindowEvent& e) {
                // Other window events neither leave a record nor reach the handler.
                if (e.kind != engine::WindowEventKind::Shown &&
                    e.kind != engine::WindowEventKind::Hidden)
                    return;
                const bool shown = e.kind == engine::WindowEventKind::Shown;
                // Recorded ahead of the handler, so this record comes before anything the handler
                // itself records, and it is kept even when no handler was given.
                AnalyticsRecorder::Record("social", "visibility", std::nullopt,
                                          {{"shown", shown ? 1 : 0}});
                if (visibility_) visibility_(shown);
            });
        // Runs inside Init, so the caller's completion handler has finished by the time Init
        // returns.
        if (onInit) onInit();
    }
    void ActivateApp() override { AnalyticsRecorder::Record("social", "ActivateApp"); }
    void LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                     const AnalyticsParams& params) override {
        AnalyticsRecorder::Record("social", "LogAppEvent", name, params, valueToSum);
    }
    // Back to the state before Init. The next FBInitialize::OnCreate then finds the SDK
    // uninitialised and installs its handlers again.
    void Forget() {
        initialized_ = false;
        visibility_ = nullptr;
        // A subscription_ of 0 means none is held; resetting it afterwards lets a later Init
        // subscribe again.
        if (subscription_ != 0) engine::WindowEvents::Unsubscribe(subscription_);
        subscription_ = 0;
    }

private:
    bool initialized_ = false;
    VisibilityHandler visibility_;
    int subscription_ = 0;
};

class RecordingGameAnalytics final : public GameAnalyticsSdk {
public:
    void Initialize() override { AnalyticsRecorder::Record("gameAnalytics", "Initialize"); }
    void AddProgressionEvent(ProgressionStatus status, const std::string& progression) override {
        // The progression text becomes the event and the status a text parameter: Complete gives
        // params {"status":"complete"}.
        AnalyticsRecorder::Record("gameAnalytics", "AddProgressionEvent", progression,
                                  {{"status", std::string(ProgressionStatusName(status))}});
    }
};

RecordingMobile gMobile;
RecordingSocial gSocial;
RecordingGameAnalytics gGame;
// These three pointers are never null, because Use swaps a null argument for the matching
// recorder; the Instance functions dereference them unchecked.
MobileAnalytics* gMobileInUse = &gMobile;
SocialSdk* gSocialInUse = &gSocial;
GameAnalyticsSdk* gGameInUse = &gGame;

// Keeps the order of the parameters. A repeated key stays at its first place with the last value:
// a=1, b=2, a=3 gives {"a":3,"b":2}.
Json ParamsJson(const AnalyticsParams& params) {
    Json out = Json::object();
    for (const auto& [key, value] : params) {
        if (const int* n = std::get_if<int>(&value))
            out[key] = *n;
        else
            out[key] = std::get<std::string>(value);
    }
    return out;
}

}  // namespace

const char* ProgressionStatusName(ProgressionStatus status) {
    switch (status) {
        case ProgressionStatus::Start:
            return "start";
        case ProgressionStatus::Complete:
            return "complete";
        case ProgressionStatus::Fail:
            return "fail";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

MobileAnalytics& MobileAnalytics::Instance() { return *gMobileInUse; }
SocialSdk& SocialSdk::Instance() { return *gSocialInUse; }
GameAnalyticsSdk& GameAnalyticsSdk::Instance() { return *gGameInUse; }

// Sets all three at once: a null argument does not leave the current object in place but brings
// its recorder back.
void Analytics::Use(MobileAnalytics* mobile, SocialSdk* social, GameAnalyticsSdk* gameAnalytics) {
    gMobileInUse = mobile ? mobile : &gMobile;
    gSocialInUse = social ? social : &gSocial;
    gGameInUse = gameAnalytics ? gameAnalytics : &gGame;
}

// With directory_ set to "out" this gives "out/analytics.jsonl". With no directory at all it
// returns an empty path, which Record takes as memory only.
std::string AnalyticsRecorder::FilePath() {
    const std::string& dir = directory_.empty() ? engine::App::DataDir() : directory_;
    return dir.empty() ? std::string() : dir + "/analytics.jsonl";
}

std::string AnalyticsRecorder::ToJsonLine(const AnalyticsCall& c) {
    Json j;
    j["seq"] = c.seq;
    j["time"] = c.time;
    j["service"] = c.service;
    j["call"] = c.call;
    // Absent optional parts leave out their key altogether, rather than writing null.
    if (c.event) j["event"] = *c.event;
    if (!c.params.empty()) j["params"] = ParamsJson(c.params);
    if (c.valueToSum) j["valueToSum"] = engine::json_record::ShortestFloat(*c.valueToSum);
    // An indent of -1 keeps the record on one line, and line feeds inside texts are escaped.
    // Invalid UTF-8 is replaced instead of making dump throw.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void AnalyticsRecorder::Record(const char* service, const char* call,
                               std::optional<std::string> event, AnalyticsParams params,
                               std::optional<float> valueToSum) {
    AnalyticsCall c;
    // Incremented first, so the first call after start or Clear gets 1.
    c.seq = ++seq_;
    c.time = engine::Time::GameTime();
    c.service = service;
    c.call = call;
    c.event = std::move(event);
    c.params = std::move(params);
    c.valueToSum = valueToSum;
    const std::string path = FilePath();
    if (!path.empty()) {
        // Opened per call: calls are a handful per level, and a line is on disk as soon as the
        // call returns, whatever happens to the process next.
        std::ofstream out(path, std::ios::app | std::ios::binary);
        if (out) out << ToJsonLine(c) << '\n';
        // One error is logged until Clear resets the flag; later calls still try the file.
        if (!out && !warned_) {
            warned_ = true;
            engine::Log::Error("analytics records: cannot append to " + path + ": " +
                               std::strerror(errno) + "; the calls are kept in memory only");
        }
    }
    // Comes last because the move empties c, which ToJsonLine still needs above. The call is kept
    // whether or not the file could be opened.
    calls_.push_back(std::move(c));
}

// Numbering restarts at 1 while the file keeps its lines, so a sequence number can occur twice in
// it.
void AnalyticsRecorder::Clear() {
    calls_.clear();
    seq_ = 0;
    warned_ = false;
    gSocial.Forget();
}

}  // namespace game
