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

// Every object named `name` that has a button, inactive ones too: whether they are usable is read
// at each lookup, as activation does not change the layout.
void CollectNamed(const SceneObject& o, std::string_view name, std::vector<Ref<Button>>& out) {
    if (o.Name() == name)
        if (Button* b = o.GetComponent<Button>()) out.emplace_back(b);
    for (Transform* child : o.GetTransform().Children())
        CollectNamed(child->GetObject(), name, out);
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

void TappableButtonFinder::Collect(Scene& scene, std::string_view name) {
    scene_ = &scene;
    if (name_ != name) name_.assign(name);
    candidates_.clear();
    if (name.find('/') != std::string_view::npos) {
        // Which object a path reaches can change with any layout change (the first root of a
        // name destroyed, another one of that name behind it), so a path keeps the whole stamp.
        stamp_ = scene.LayoutStamp();
        if (SceneObject* o = scene.Find(name))
            if (Button* b = o->GetComponent<Button>()) candidates_.emplace_back(b);
        return;
    }
    // By name every button of the name is kept, inactive ones too: a destroyed one only unsets
    // its Ref, so only a button coming or going, or one being renamed or moved in the tree, can
    // change the answer.
    stamp_ = scene.ComponentStamp<Button>();
    for (const SceneObject* root : scene.Roots()) CollectNamed(*root, name, candidates_);
}

bool TappableButtonFinder::Stale(Scene& scene, std::string_view name) {
    if (&scene != scene_ || name != name_) return true;
    if (name.find('/') != std::string_view::npos) return scene.LayoutStamp() != stamp_;
    return scene.ComponentStamp<Button>() != stamp_;
}

Button* TappableButtonFinder::Find(Scene& scene, std::string_view name) {
    if (Stale(scene, name)) Collect(scene, name);
    for (const Ref<Button>& r : candidates_)
        if (Button* b = r.Get(); b && !Unusable(*b)) return b;
    return nullptr;
}

Joystick* FindStick(Scene& scene) {
    if (Joystick* j = scene.FindComponent<Joystick>()) return j;
    return scene.FindComponent<Joystick>(/*includeInactive=*/true);
}

}  // namespace engine
