#pragma once

namespace engine {
class Registry;
// Registers the animation module's component types (Animator) with scene data.
void RegisterAnim(Registry& r);
}  // namespace engine
