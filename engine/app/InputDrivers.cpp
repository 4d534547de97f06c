/*
 * Connects a script and a bot to the app's input hook and adds a report section for each one
 * present. Both are held as raw pointers, so they must outlive the hook and the report sections.
 */
#include "engine/app/InputDrivers.h"

#include <nlohmann/json.hpp>

#include "engine/app/App.h"
#include "engine/app/Autopilot.h"
#include "engine/app/InputScript.h"
#include "engine/app/Report.h"
#include "engine/data/SceneManager.h"

namespace engine {

void InstallInputDrivers(App& app, InputScript* script, Autopilot* autopilot,
                         float knownFrameTime) {
    if (!script && !autopilot) return;
    FrameHooks& hooks = app.Hooks();
    // The capture copies the old hook before the assignment replaces it, so hooks installed
    // earlier still run, and run first.
    hooks.input = [previous = hooks.input, script, autopilot, knownFrameTime] {
        if (previous) previous();
        const double t = UpcomingRealTime(knownFrameTime);
        Scene* scene = SceneManager::Active();
        // The bot first: a script's taps and keys still go through; its stick lines last only
        // until the bot's next frame.
        if (autopilot) autopilot->Update(scene, t);
        if (script) script->Fire(scene, t);
    };
    if (script) {
        // The counts are read when the section is written, not when it is added here.
        Report::AddSection("inputScript", [script](nlohmann::ordered_json& out) {
            out["lines"] = script->Lines().size();
            out["fired"] = script->FiredCount();
            out["failed"] = script->FailedCount();
        });
    }
    if (autopilot) {
        Report::AddSection("autopilot", [autopilot](nlohmann::ordered_json& out) {
            const AutopilotStats& s = autopilot->Stats();
            out["startTaps"] = s.startTaps;
            out["waypointsReached"] = s.waypointsReached;
            out["stuckTurns"] = s.stuckTurns;
            out["approaches"] = s.approaches;
            out["located"] = s.located;
            out["stick"] = {autopilot->Thumb().x, autopilot->Thumb().y};
        });
    }
}

}  // namespace engine
