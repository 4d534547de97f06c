#include "engine/render/RenderModule.h"

#include "engine/data/Registry.h"

namespace engine {
void RegisterRender(Registry&) {}
}  // namespace engine
