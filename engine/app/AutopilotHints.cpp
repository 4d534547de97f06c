/*
 * Makes a newly created hints component the current one and names its fields for scene data.
 */
#include "engine/app/AutopilotHints.h"

#include "engine/core/Log.h"
#include "engine/data/Registry.h"

namespace engine {

void AutopilotHints::OnCreate() {
    current = this;
    // A half size of zero on both axes means no arena was wanted and stays silent; (5, 0) is
    // logged.
    if (!HasArena() && (arenaHalfSize.x != 0.0f || arenaHalfSize.y != 0.0f))
        Log::Error(
            "AutopilotHints: arenaHalfSize must be positive on both axes; the bot roams no arena "
            "here");
}

void AutopilotHints::Register(Registry& r) {
    r.Component<AutopilotHints>("AutopilotHints")
        .Field("startControl", &AutopilotHints::startControl)
        .Field("arenaCenter", &AutopilotHints::arenaCenter)
        .Field("arenaHalfSize", &AutopilotHints::arenaHalfSize);
}

}  // namespace engine
