#pragma once

namespace engine {
class Registry;
}

namespace game {

// Registers every game component, record and bindable method with scene data.
void RegisterGame(engine::Registry& r);

}  // namespace game
