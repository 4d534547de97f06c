#include "game/world/InstanceVFX.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/data/Registry.h"
#include "engine/input/Input.h"
#include "engine/ui/Text.h"

namespace game {

using namespace engine;

void InstanceVFX::OnCreate() {
    // A press with an empty list has nothing to pick from. Scene files with one are refused at
    // load; one built in code is told here, once.
    usable_ = !Effects.empty() && !InstanceTransform.empty();
    if (!usable_)
        Log::Error("InstanceVFX on '" + Name() +
                   "': " + (Effects.empty() ? "Effects" : "InstanceTransform") +
                   " is empty; give it at least one entry. Presses of Fire1 spawn nothing");
}

void InstanceVFX::OnStart() {
    if (Text* label = targetText.Get()) label->SetText("");
}

void InstanceVFX::OnFrame() {
    if (Input::GetButtonDown("Fire1")) Spawn();
}

SceneObject* InstanceVFX::Spawn() {
    if (!usable_) return nullptr;
    // Both draws happen, in this order, whatever they pick, so a seed replays the same spawns.
    const Template& effect = Effects[Random::Range(0, static_cast<int>(Effects.size()))];
    const Ref<Transform>& point =
        InstanceTransform[Random::Range(0, static_cast<int>(InstanceTransform.size()))];
    const Transform* at = point.Get();
    if (!effect || !at) {
        Log::Error("InstanceVFX on '" + Name() + "': " +
                   (!effect ? "an entry of Effects names no template"
                            : "a spawn point of InstanceTransform is gone") +
                   "; nothing spawned");
        return nullptr;
    }
    SceneObject* made = Instantiate(effect, at->Position(), Quaternion::Identity());
    if (made)
        if (Text* label = targetText.Get()) label->SetText(made->Name());
    return made;
}

void InstanceVFX::Register(Registry& r) {
    r.Component<InstanceVFX>("InstanceVFX")
        .Field("Effects", &InstanceVFX::Effects)
        .NonEmpty()
        .Field("InstanceTransform", &InstanceVFX::InstanceTransform)
        .NonEmpty()
        .Field("targetText", &InstanceVFX::targetText);
}

}  // namespace game
