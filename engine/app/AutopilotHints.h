#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {

class Registry;

// What a scene tells the autopilot (--autopilot) about itself, as scene data: the name of the
// control that starts play and the ground rectangle worth roaming. A scene without one leaves the
// bot to the hooks set in code (Autopilot::SetStartControl, SetArena), and without those it taps
// nothing and sweeps the stick round a circle. The newest one created is the one in use; it is
// used only while it belongs to the scene the bot drives.
class AutopilotHints : public Component {
public:
    std::string
        startControl;       // a name or a path of names, as a script's tap takes; "" taps nothing
    Vector2 arenaCenter;    // (x, z) on the ground plane, world units
    Vector2 arenaHalfSize;  // half width along x, half depth along z; both > 0 to roam

    static inline Ref<AutopilotHints> current;

    void OnCreate() override;

    // True when the half size can hold waypoints.
    bool HasArena() const { return arenaHalfSize.x > 0.0f && arenaHalfSize.y > 0.0f; }

    static void Register(Registry& r);
};

}  // namespace engine
