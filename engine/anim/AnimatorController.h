#pragma once

// An animation controller asset (assets/anim/NAME.json): bool parameters, states that play clips
// at a speed, transitions between them, and the clips.
//
//   {
//     "parameters": {"isRunning": false, "isBall": false},
//     "defaultState": "Idle",                        (optional: the first state)
//     "states": [{"name": "Idle", "clip": "Idle", "speed": 1}, {"name": "Empty"}],
//     "transitions": [
//       {"from": "Idle", "to": "Run", "conditions": {"isRunning": true}, "duration": 0.1},
//       {"from": "Throw", "to": "Idle", "exitTime": 1.0},
//       {"from": "*", "to": "Die", "conditions": {"die": true}}      ("*": from any state)
//     ],
//     "clips": {
//       "Idle": {"loop": true, "length": 1.0,                        (length: optional, the
//                "curves": [{"path": "Arm", "property": "rotation",     last key or event time)
//                            "keys": [[0, [0, 0, 0]], [0.5, [0, 0, 30]], [1, [0, 0, 0]]]}],
//                "events": [{"time": 0.4, "method": "Attack"}]}
//     }
//   }
//
// Transitions: every condition must hold; with "exitTime" (a fraction of the source state's clip,
// may exceed 1) the transition also waits for that moment, otherwise it needs at least one
// condition. "duration" is the blend in seconds (default 0). Transitions are tried in file order,
// from-any ones first; a from-any transition does not restart the state it leads to unless
// "canTransitionToSelf" is true. A transition's "note" is free text for the reader of the file
// and is not read. A state without a clip lasts one second and animates nothing.
// Property names are listed in AnimationClip.h; text keys are strings, on/off keys true/false,
// colours [r, g, b, a], numbers plain.

#include <memory>
#include <string>
#include <string_view>
#include <vector>


#include "engine/anim/AnimationClip.h"

namespace engine {

struct AnimatorState {
    std::string name;
    int clip = -1;  // index into clips, -1 for none
    float speed = 1.0f;
};

struct AnimCondition {
    int parameter = 0;
    bool value = true;
};

struct AnimTransition {
    int from = -1;  // -1: from any state
    int to = 0;
    std::vector<AnimCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1.0f;
    float duration = 0.0f;
    bool canTransitionToSelf = false;
};

// One animated property of one object: what the clips' curves write to.
struct AnimBinding {
    std::string path;
    AnimProperty property;
};

class AnimatorController {
public:
    std::string name;
    std::vector<std::string> parameterNames;
    std::vector<bool> parameterDefaults;
    std::vector<AnimatorState> states;
    std::vector<AnimTransition> transitions;
    std::vector<AnimationClip> clips;
    std::vector<AnimBinding> bindings;
    int defaultState = 0;

    int FindState(std::string_view state) const;
    int FindParameter(std::string_view parameter) const;
    // Seconds one pass of the state takes at speed 1: its clip's length, 1 without a clip.
    float StateLength(int state) const;

    // assets/anim/NAME.json, read once per process. Null when it is missing or bad; the error log
    // then says so once, naming the file, the JSON path of the bad value and what was expected.
    static std::shared_ptr<const AnimatorController> Load(std::string_view name);
    // The same from JSON text; `file` names the source in the error, which goes to `error`.
    static std::shared_ptr<const AnimatorController> Parse(std::string_view text, const std::string& file,
                                                           std::string& error);
    // Forgets what was read (tests that write controller files).
    static void ClearCache();
};

}  // namespace engine
