/*
 * Passes the registry on to NavMeshSurface, which registers its own fields.
 */
#include "engine/nav/NavModule.h"

#include "engine/data/Registry.h"
#include "engine/nav/NavMeshSurface.h"

namespace engine {

void RegisterNav(Registry& r) { NavMeshSurface::Register(r); }

}  // namespace engine
