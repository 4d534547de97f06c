#include "engine/app/ControlLookup.h"

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Joystick.h"

namespace engine {
namespace {

// Why a button cannot take a click now; null when it can.
const char* Unusable(const Button& b) {
    if (!b.IsActiveAndEnabled()) return "is not active";
    if (!b.interactable) return "is not interactable";
    return nullptr;
}

// Depth first in scene order, without allocating: the autopilot looks every frame. The first
// usable button named `name`; `firstMatch`, when asked for, gets the first of that name whatever
// its state. A button under an inactive object is never usable, so without `firstMatch` inactive
// subtrees (hidden panels, props' unbroken pieces) are not walked at all.
Button* FindIn(const SceneObject& o, std::string_view name, const Button** firstMatch) {
    if (!firstMatch && !o.ActiveInHierarchy()) return nullptr;
    if (o.Name() == name)
        if (Button* b = o.GetComponent<Button>()) {
            if (!Unusable(*b)) return b;
            if (firstMatch && !*firstMatch) *firstMatch = b;
        }
    for (Transform* child : o.GetTransform().Children())
        if (Button* b = FindIn(child->GetObject(), name, firstMatch)) return b;
    return nullptr;
}

// Appended rather than "'" + std::string(s): g++ 12 at -O3 warns falsely (-Wrestrict) on the sum.
std::string Quoted(std::string_view s) {
    std::string q(1, '\'');
    q.append(s).push_back('\'');
    return q;
}

}  // namespace

Button* FindTappableButton(Scene& scene, std::string_view name, std::string* why) {
    if (name.find('/') != std::string_view::npos) {
        SceneObject* o = scene.Find(name);
        Button* b = o ? o->GetComponent<Button>() : nullptr;
        if (!b) {
            if (why)
                *why = o ? "the object " + Quoted(name) + " has no button"
                         : "no object at the path " + Quoted(name);
            return nullptr;
        }
        if (const char* problem = Unusable(*b)) {
            if (why) *why = "the button " + Quoted(name) + " " + problem;
            return nullptr;
        }
        return b;
    }
    const Button* firstMatch = nullptr;
    for (const SceneObject* root : scene.Roots())
        if (Button* b = FindIn(*root, name, why ? &firstMatch : nullptr)) return b;
    if (why) {
        *why = firstMatch
                   ? "the button " + Quoted(name) + " " + Unusable(*firstMatch)
                   : "no button named " + Quoted(name) + " in the scene '" + scene.Name() + "'";
    }
    return nullptr;
}

Joystick* FindStick(Scene& scene) {
    if (Joystick* j = scene.FindComponent<Joystick>()) return j;
    return scene.FindComponent<Joystick>(/*includeInactive=*/true);
}

}  // namespace engine
