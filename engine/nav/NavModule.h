#pragma once

namespace engine {

class Registry;

// Registers NavMeshSurface with the registry.
void RegisterNav(Registry& r);

}  // namespace engine
