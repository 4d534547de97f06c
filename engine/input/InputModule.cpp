#include "engine/input/InputModule.h"

#include "engine/data/Registry.h"

namespace engine {

// Input has no component types of its own yet: game code reads the static Input state. The
// function exists so that every engine module registers the same way.
void RegisterInput(Registry&) {}

}  // namespace engine
