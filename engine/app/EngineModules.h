#pragma once

namespace engine {
class Registry;
// Registers the component types of every engine module with scene data.
void RegisterEngine(Registry& r);
}  // namespace engine
