/*
 * Handles the F3 toggle, starts a Gizmos pass whether or not the overlay is on, and expires debug
 * lines by game time.
 */
#include "engine/render/DebugOverlay.h"

#include "engine/core/Gizmos.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"

namespace engine {

void DebugOverlay::RunPass(Scene& scene) {
    if (Input::GetKeyDown(Key::F3)) Toggle();
    Gizmos::BeginPass();
    if (enabled_) scene.DrawOverlay();
}

void DebugOverlay::EndFrame() { DebugLines::Expire(Time::GameTime()); }

}  // namespace engine
