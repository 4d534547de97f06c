#pragma once

// Timed routines: C++20 coroutines owned by the component that started them.
//
//   Routine Blink() {
//       for (;;) { Toggle(); co_await Wait(0.5f); }
//   }
//   RoutineHandle h = StartRoutine(Blink());
//
// Starting runs the routine at once up to its first wait. A wait of game seconds ends in the
// routines phase of the first later frame whose game clock has reached the wake time (game time is
// frozen at time scale 0, so such waits stop); NextFrame() ends in the next frame's routines phase.
// A routine is owned by the component it runs on: a member routine by its own object's component
// (`other->StartRoutine(member->Tick())` is still owned by `member`), a free routine whose first
// parameter is a component (by reference or pointer) by that component, any other routine by the
// component that starts it. It ends with its owner's object; its locals are destroyed then. An
// exception escaping it ends it and is logged with the owner's name and type.
//
// Awaiters are plain trivially destructible structs returned from functions: g++ 12 destroys
// non-trivial members of awaited aggregate temporaries twice.

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "engine/core/Ref.h"

namespace engine {

class Component;
class RoutineScheduler;

struct RoutineState {
    bool running = true;
    bool stopRequested = false;
    bool executing = false;  // resumed right now (possibly further up the call stack)
};

// Handle to a started routine; empty when the routine already ended (or was never started).
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
    bool IsRunning() const { return state_ && state_->running && !state_->stopRequested; }
    explicit operator bool() const { return IsRunning(); }
    void Reset() { state_.reset(); }
    const std::shared_ptr<RoutineState>& State() const { return state_; }
    bool operator==(const RoutineHandle& o) const { return state_ == o.state_; }

private:
    std::shared_ptr<RoutineState> state_;
};

enum class WaitKind : std::uint8_t { None, Seconds, NextFrame };

// The first argument a coroutine's promise is given is a component the routine runs on: a member
// routine's own object, or a free routine's first parameter. g++ 12 passes a member routine's
// object as `D&&` but checks the constraint as if it were the `this` pointer, so a constraint on
// the reference type alone is never met there and the promise's default constructor is silently
// taken instead: accept both forms (tests/core/RoutineTest pins that the binding engages).
template <class T>
concept RoutineSelf =
    std::derived_from<std::remove_cvref_t<std::remove_pointer_t<std::remove_cvref_t<T>>>,
                      Component>;

class Routine {
public:
    struct promise_type {
        // What every wait touches first, next to the frame's own header.
        RoutineScheduler* scheduler = nullptr;
        WaitKind waitKind = WaitKind::None;
        double wakeTime = 0.0;
        std::uint64_t suspendFrame = 0;
        // The component the routine runs on, once known; the owner once started.
        Component* self = nullptr;
        // Liveness of `self` from the routine's creation: a routine made on a component that is
        // gone before it starts is refused without touching the component.
        LifetimeToken selfLife;

        promise_type() = default;
        template <class Self, class... Args>
        requires RoutineSelf<Self>
        explicit promise_type(Self&& s, Args&&...) {
            if constexpr (std::is_pointer_v<std::remove_cvref_t<Self>>) {
                if (s) Bind(*s);
            } else {
                Bind(s);
            }
        }
        void Bind(const Component& c);

        Routine get_return_object() {
            return Routine{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = o.handle_;
            o.handle_ = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    Handle Release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

private:
    Handle handle_;
};

struct WaitSecondsAwaiter {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

struct NextFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Game seconds; a wait of 0 or less lasts until the next frame.
inline WaitSecondsAwaiter Wait(float seconds) { return WaitSecondsAwaiter{seconds}; }
inline NextFrameAwaiter NextFrame() { return NextFrameAwaiter{}; }

}  // namespace engine
