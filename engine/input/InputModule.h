#pragma once

namespace engine {
class Registry;
// Registers the input module's component types with scene data.
void RegisterInput(Registry& r);
}  // namespace engine
