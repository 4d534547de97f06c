#pragma once

// Puts the input script and the autopilot of a run (either may be absent) into the app's input
// hook, after whatever input hook is there already, and adds their report sections
// ("inputScript", "autopilot"). The caller keeps both alive until App::Finish has run.
//
// knownFrameTime is the real length of every frame when the runner fixes it (headless), so a
// script line fires in the very frame whose game time reaches it. Pass 0 when frame lengths are
// only known afterwards (a window): lines then fire in the first frame that begins at or after
// their time, at most one frame late.

namespace engine {

class App;
class Autopilot;
class InputScript;

void InstallInputDrivers(App& app, InputScript* script, Autopilot* autopilot, float knownFrameTime);

}  // namespace engine
