#pragma once

#include <memory>

namespace engine {

// Shared liveness flag of an object or component: cleared when it is destroyed (at the end of the
// frame of the request), long before its memory could be reused.
struct Lifetime {
    bool alive = true;
};
using LifetimeToken = std::shared_ptr<Lifetime>;

// A weak reference to a scene object or component. It "is set" only while it is not empty and its
// target has not been destroyed; a destroyed target reads as empty, never as a dangling pointer.
// T is SceneObject or a Component type (anything with `const LifetimeToken& Life() const`).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Reset(target); }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) { Reset(other.Get()); }

    void Reset(T* target = nullptr) {
        if (target) {
            ptr_ = target;
            life_ = target->Life();
        } else {
            ptr_ = nullptr;
            life_.reset();
        }
    }

    bool IsSet() const { return ptr_ && life_ && life_->alive; }
    explicit operator bool() const { return IsSet(); }
    // Pointed at something that has been destroyed since, as against never pointed anywhere.
    bool IsGone() const { return ptr_ && !IsSet(); }
    // Null when missing.
    T* Get() const { return IsSet() ? ptr_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    // Same target (two missing references are equal).
    template <class U>
    bool operator==(const Ref<U>& o) const {
        return static_cast<const void*>(Get()) == static_cast<const void*>(o.Get());
    }
    bool operator==(const T* p) const { return Get() == p; }

private:
    T* ptr_ = nullptr;
    LifetimeToken life_;
};

}  // namespace engine
