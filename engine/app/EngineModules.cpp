#include "engine/app/EngineModules.h"

#include "engine/anim/AnimModule.h"
#include "engine/app/AutopilotHints.h"
#include "engine/data/Registry.h"
#include "engine/input/InputModule.h"
#include "engine/nav/NavModule.h"
#include "engine/physics/PhysicsModule.h"
#include "engine/render/RenderModule.h"
#include "engine/ui/UiModule.h"

namespace engine {

// One line per module; a module adds its line (and its library to engine/app/CMakeLists.txt)
// when it lands.
void RegisterEngine(Registry& r) {
    RegisterInput(r);
    RegisterPhysics(r);
    RegisterNav(r);
    RegisterRender(r);
    RegisterUi(r);
    RegisterAnim(r);
    AutopilotHints::Register(r);
}

}  // namespace engine
