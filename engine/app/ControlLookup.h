#pragma once

// Finding the controls an input script or the autopilot works: a button by its object's name and
// the on-screen stick. Both look through the whole scene, inactive objects included, so that the
// reason a control cannot be used ("not active", "not interactable") can be told apart from a
// name that is not there at all.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Ref.h"

namespace engine {

class Button;
class Joystick;
class Scene;

// The button a tap on `name` reaches: the object's name anywhere in the scene, or a path from a
// root ("Canvas/StartScreen/StartButton"). Of several buttons with that name the first usable one
// in scene order wins. Null when none can take a click now; `why` (when given) then says whether
// the name is missing or the button is inactive or not interactable.
Button* FindTappableButton(Scene& scene, std::string_view name, std::string* why = nullptr);

// FindTappableButton (without a reason) for a caller that asks every frame: the buttons that
// carry the name are collected again only when a button came, went, was renamed or moved in the
// tree (Scene::ComponentStamp<Button>), not when objects without one come, go or move; those at
// a path, whenever the layout changed (Scene::LayoutStamp). In between only their state is read.
// The answer is the one FindTappableButton gives.
class TappableButtonFinder {
public:
    Button* Find(Scene& scene, std::string_view name);

private:
    void Collect(Scene& scene, std::string_view name);
    bool Stale(Scene& scene, std::string_view name);
    const Scene* scene_ = nullptr;
    // The layout stamp for a path, the button stamp for a name; stamps start at 1.
    std::uint64_t stamp_ = 0;
    std::string name_;
    // In scene order, each the first button of its object; weak: a destruction, which only takes
    // candidates away, leaves the stamps of a name as they are.
    std::vector<Ref<Button>> candidates_;
};

// The stick the player's thumb would hold: the first active one in scene order, else the first
// inactive one (a stick on a panel that is not shown yet still takes an override); null if the
// scene has none.
Joystick* FindStick(Scene& scene);

}  // namespace engine
