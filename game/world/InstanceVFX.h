#pragma once

#include <vector>

#include "engine/core/Core.h"

namespace engine {
class Registry;
class Text;
}  // namespace engine

namespace game {

// A showcase spawner: every press of the input button "Fire1" copies a randomly chosen effect
// template at a randomly chosen spawn point and names the copy in a label.
class InstanceVFX : public engine::Component {
public:
    std::vector<engine::Template> Effects;
    std::vector<engine::Ref<engine::Transform>> InstanceTransform;  // the spawn points
    engine::Ref<engine::Text> targetText;  // the name of the last effect made

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;

    // One spawn, as a press does; null when nothing could be made (logged).
    engine::SceneObject* Spawn();

    static void Register(engine::Registry& r);

private:
    bool usable_ = false;  // both lists hold at least one entry
};

}  // namespace game
