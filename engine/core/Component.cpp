/*
 * Forwards a component's requests to the owning scene, which does the copying, destroying and
 * routine running. Shared with the scene are the created and started flags and the life token,
 * through which others learn that the component is gone.
 */
#include "engine/core/Component.h"

#include "engine/core/Scene.h"

namespace engine {

// The token is shared, so it can outlive the component and still answer that it is dead.
Component::~Component() { life_->alive = false; }

void Component::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // A component started earlier is not queued again; one on an inactive object is not queued
    // here.
    if (on && created_ && !started_ && object_->ActiveInHierarchy()) GetScene().QueueStart(*this);
    OnEnabledChanged();
}

const std::string& Component::Name() const { return object_->Name(); }

SceneObject* Component::Instantiate(const Template& t, Vector3 position, Quaternion rotation,
                                    Transform* parent) const {
    return GetScene().Instantiate(t, position, rotation, parent);
}
SceneObject* Component::Instantiate(const Template& t) const { return GetScene().Instantiate(t); }
void Component::Destroy(SceneObject* object, float delay) const {
    GetScene().Destroy(object, delay);
}
void Component::Destroy(Component* component, float delay) const {
    GetScene().Destroy(component, delay);
}

RoutineHandle Component::StartRoutine(Routine routine) {
    return GetScene().Routines().Start(*this, std::move(routine));
}
void Component::StopRoutine(RoutineHandle& handle) {
    GetScene().Routines().Stop(handle);
    handle.Reset();
}
void Component::StopAllRoutines() { GetScene().Routines().StopOwnedBy(this); }

}  // namespace engine
