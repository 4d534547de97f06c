#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/UiElement.h"

namespace engine {

namespace {
std::vector<UiSystem*>& LiveSystems() {
    static std::vector<UiSystem*> systems;
    return systems;
}
}  // namespace

UiSystem::UiSystem(Scene& scene) : SceneSystem(scene) {
    LiveSystems().push_back(this);
    canvases_.reserve(8);
    joysticks_.reserve(4);
    reachable_.reserve(32);
}

UiSystem::~UiSystem() {
    auto& live = LiveSystems();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

UiSystem* UiSystem::Current() { return LiveSystems().empty() ? nullptr : LiveSystems().back(); }

void UiSystem::AddCanvas(Canvas* c) { canvases_.push_back(c); }

void UiSystem::RemoveCanvas(Canvas* c) {
    canvases_.erase(std::remove(canvases_.begin(), canvases_.end(), c), canvases_.end());
}

void UiSystem::AddJoystick(Joystick* j) { joysticks_.push_back(j); }

void UiSystem::RemoveJoystick(Joystick* j) {
    joysticks_.erase(std::remove(joysticks_.begin(), joysticks_.end(), j), joysticks_.end());
}

void UiSystem::SortCanvases() {
    // Insertion sort, every layout: sortOrder is a public field that may change at any time, the
    // list is short, and equal orders keep their creation order.
    for (std::size_t i = 1; i < canvases_.size(); ++i) {
        Canvas* c = canvases_[i];
        std::size_t j = i;
        for (; j > 0 && canvases_[j - 1]->sortOrder > c->sortOrder; --j)
            canvases_[j] = canvases_[j - 1];
        canvases_[j] = c;
    }
}

void UiSystem::LayoutAll() {
    SortCanvases();
    for (Canvas* c : canvases_)
        if (c->IsRootCanvas()) c->Layout();
}

void UiSystem::Draw(UiDrawSink& sink) {
    LayoutAll();
    for (const Canvas* c : canvases_)
        if (c->IsRootCanvas() && c->IsActiveAndEnabled()) c->Draw(sink);
}

bool UiSystem::Raycast(Vector2 p, Canvas::Hit& hit) const {
    for (std::size_t i = canvases_.size(); i-- > 0;) {
        const Canvas* c = canvases_[i];
        if (c->IsRootCanvas() && c->IsActiveAndEnabled() && c->Raycast(p, hit)) return true;
    }
    return false;
}

bool UiSystem::IsPointerOverUi(Vector2 p) const {
    Canvas::Hit hit;
    return Raycast(p, hit);
}

void UiSystem::Focus(InputField* field) {
    InputField* old = focus_.Get();
    if (old == field) return;
    focus_.Reset(field);
    if (old) old->EndEdit();
}

UiSystem::Capture* UiSystem::FindCapture(std::int64_t id) {
    for (Capture& c : captures_)
        if (c.used && c.pointerId == id) return &c;
    return nullptr;
}

void UiSystem::PointerDown(std::int64_t id, Vector2 p) {
    if (FindCapture(id)) PointerUp(id, p, true);  // a down we never saw the up of
    Canvas::Hit hit;
    Raycast(p, hit);
    InputField* field = dynamic_cast<InputField*>(hit.handler);
    if (!field || !field->interactable) Focus(nullptr);
    if (focusedButton_.Get() != hit.handler) FocusButton(nullptr);
    if (!hit.handler) return;
    // The same element pressed by a second pointer (a touch and the mouse event the system
    // makes of it) is still one press.
    for (const Capture& c : captures_)
        if (c.used && c.handler.Get() == hit.handler) return;
    Capture* slot = nullptr;
    for (Capture& c : captures_)
        if (!c.used) {
            slot = &c;
            break;
        }
    if (!slot) return;  // more fingers than anybody has
    slot->used = true;
    slot->pointerId = id;
    slot->handler.Reset(hit.handler);
    slot->pressPosition = p;
    if (field && field->interactable) Focus(field);
    hit.handler->OnPointerDown({id, p, p});
}

void UiSystem::PointerDrag(std::int64_t id, Vector2 p) {
    Capture* c = FindCapture(id);
    if (!c) return;
    if (UiElement* h = c->handler.Get()) h->OnPointerDrag({id, p, c->pressPosition});
}

void UiSystem::PointerUp(std::int64_t id, Vector2 p, bool cancelled) {
    Capture* c = FindCapture(id);
    if (!c) return;
    UiElement* h = c->handler.Get();
    const Vector2 press = c->pressPosition;
    c->used = false;
    c->handler.Reset();
    if (!h || !h->IsActiveAndEnabled()) return;
    bool over = false;
    if (!cancelled) {
        Canvas::Hit hit;
        over = Raycast(p, hit) && hit.handler == h;
    }
    h->OnPointerUp({id, p, press}, over);
}

void UiSystem::BlockInput() {
    for (Capture& c : captures_)
        if (c.used) PointerUp(c.pointerId, c.pressPosition, true);
    Focus(nullptr);
    for (std::size_t i = 0; i < joysticks_.size(); ++i) joysticks_[i]->Center();
}

void UiSystem::ReleaseLostCaptures() {
    for (Capture& c : captures_) {
        if (!c.used) continue;
        UiElement* h = c.handler.Get();
        if (h && h->IsActiveAndEnabled()) continue;
        c.used = false;
        c.handler.Reset();
        if (h) h->OnPointerUp({c.pointerId, c.pressPosition, c.pressPosition}, false);
    }
    if (InputField* f = focus_.Get(); f && !f->IsActiveAndEnabled()) Focus(nullptr);
}

void UiSystem::FocusButton(Button* button) {
    Button* old = focusedButton_.Get();
    if (old == button) return;
    if (old) old->SetFocused(false);
    focusedButton_.Reset(button);
    if (button) {
        button->SetFocused(true);
        Log::Debug("ui: focus on " + button->Name());
    }
}

bool UiSystem::IsReachable(const Button& b) const {
    if (!b.interactable || !b.IsActiveAndEnabled()) return false;
    Canvas::Hit hit;
    return Raycast(Canvas::ScreenRectOf(b.GetObject()).Center(), hit) && hit.handler == &b;
}

namespace {

void CollectButtons(const Transform& t, std::vector<Button*>& out) {
    const SceneObject& o = t.GetObject();
    if (!o.ActiveInHierarchy()) return;
    if (Button* b = o.GetComponent<Button>()) out.push_back(b);
    for (const Transform* child : t.Children()) CollectButtons(*child, out);
}

}  // namespace

void UiSystem::CollectReachable() {
    reachable_.clear();
    for (const Canvas* c : canvases_)
        if (c->IsRootCanvas() && c->IsActiveAndEnabled())
            CollectButtons(c->GetTransform(), reachable_);
    std::erase_if(reachable_, [this](const Button* b) { return !IsReachable(*b); });
    // Reading order: top to bottom, then left to right (screen y grows upwards).
    std::stable_sort(reachable_.begin(), reachable_.end(), [](const Button* a, const Button* b) {
        const Vector2 pa = Canvas::ScreenRectOf(a->GetObject()).Center();
        const Vector2 pb = Canvas::ScreenRectOf(b->GetObject()).Center();
        if (std::fabs(pa.y - pb.y) > 1.0f) return pa.y > pb.y;
        return pa.x < pb.x;
    });
}

Button* UiSystem::Primary(bool cancel) const {
    for (Button* b : reachable_)
        if (cancel ? b->cancel : b->primary) return b;
    return nullptr;
}

void UiSystem::UpdateHover() {
    Button* now = nullptr;
    if (Input::MousePresent()) {
        Canvas::Hit hit;
        if (Raycast(Input::MousePosition(), hit)) now = dynamic_cast<Button*>(hit.handler);
    }
    Button* old = hovered_.Get();
    if (old == now) return;
    if (old) old->SetHovered(false);
    hovered_.Reset(now);
    if (now) now->SetHovered(true);
}

void UiSystem::ProcessNavigation(bool fieldHadFocus) {
    if (Button* f = focusedButton_.Get(); f && !IsReachable(*f)) FocusButton(nullptr);
    if (fieldHadFocus || focus_.Get()) return;  // keys are text
    // Most frames nothing went down: no named button looked up, no key read.
    if (!Input::AnyKeyDown()) return;
    const bool submit = Input::GetButtonDown("Submit");
    const bool cancel = Input::GetButtonDown("Cancel");
    const bool tab = Input::GetKeyDown(Key::Tab);
    Vector2 dir{0, 0};
    if (Input::GetKeyDown(Key::Up) || Input::GetGamepadButtonDown(GamepadButton::DPadUp))
        dir = {0, 1};
    if (Input::GetKeyDown(Key::Down) || Input::GetGamepadButtonDown(GamepadButton::DPadDown))
        dir = {0, -1};
    if (Input::GetKeyDown(Key::Left) || Input::GetGamepadButtonDown(GamepadButton::DPadLeft))
        dir = {-1, 0};
    if (Input::GetKeyDown(Key::Right) || Input::GetGamepadButtonDown(GamepadButton::DPadRight))
        dir = {1, 0};
    const bool arrow = dir.x != 0.0f || dir.y != 0.0f;
    if (!submit && !cancel && !tab && !arrow) return;  // most frames: no walk, no raycast

    CollectReachable();
    Button* focused = focusedButton_.Get();
    if (cancel) {
        if (Button* b = Primary(true)) {
            cancelHandled_ = true;
            b->Click();
            return;
        }
    }
    if (submit) {
        Button* target = focused ? focused : Primary(false);
        if (target) {
            submitHandled_ = true;
            target->Click();
            return;
        }
    }
    if (reachable_.empty()) return;
    if (tab) {
        const bool back = Input::GetKey(Key::LeftShift) || Input::GetKey(Key::RightShift);
        const auto n = static_cast<std::ptrdiff_t>(reachable_.size());
        std::ptrdiff_t at =
            std::find(reachable_.begin(), reachable_.end(), focused) - reachable_.begin();
        if (at == n) at = back ? 0 : -1;  // nothing focused: the first, or the last going back
        FocusButton(reachable_[static_cast<std::size_t>(((at + (back ? -1 : 1)) % n + n) % n)]);
        return;
    }
    if (arrow) {
        // Arrows steer the game unless a menu is up: a primary button, or a focus already.
        if (!focused) {
            if (Button* p = Primary(false)) FocusButton(p);
            return;
        }
        const Vector2 from = Canvas::ScreenRectOf(focused->GetObject()).Center();
        Button* best = nullptr;
        float bestScore = 0.0f;
        for (Button* b : reachable_) {
            if (b == focused) continue;
            const Vector2 d = Canvas::ScreenRectOf(b->GetObject()).Center() - from;
            const float along = d.x * dir.x + d.y * dir.y;
            if (along <= 1.0f) continue;
            const float across = std::fabs(d.x * dir.y - d.y * dir.x);
            // Straight on is worth more than near but to the side.
            const float score = along + 2.0f * across;
            if (!best || score < bestScore) {
                best = b;
                bestScore = score;
            }
        }
        if (best) FocusButton(best);
    }
}

void UiSystem::ProcessKeyboard() {
    InputField* f = focus_.Get();
    if (!f) return;
    const bool ctrl = Input::GetKey(Key::LeftCtrl) || Input::GetKey(Key::RightCtrl);
    if (!Input::InputString().empty()) f->Insert(Input::InputString());
    if (ctrl && Input::GetKeyDown(Key::V)) f->Insert(Input::GetClipboard());
    if (Input::GetKeyDown(Key::Backspace)) f->Backspace();
    // A field on a panel answers the panel's keys, as a desktop dialog does. Space is text here,
    // so Submit is Return or pad A alone.
    const bool submit =
        Input::GetKeyDown(Key::Return) || Input::GetGamepadButtonDown(GamepadButton::A);
    const bool cancel = Input::GetButtonDown("Cancel");
    const bool tab = Input::GetKeyDown(Key::Tab);
    if (!submit && !cancel && !tab) return;
    CollectReachable();
    if (tab && !submit && !cancel) {
        // Tab leaves the field for the panel's buttons: the first, or the last going back.
        Focus(nullptr);
        const bool back = Input::GetKey(Key::LeftShift) || Input::GetKey(Key::RightShift);
        if (!reachable_.empty()) FocusButton(back ? reachable_.back() : reachable_.front());
        return;
    }
    if (cancel) {
        // Escape, pad B: the edit ends, and the panel's cancel button (if any) is pressed.
        cancelHandled_ = true;
        Focus(nullptr);
        if (Button* b = Primary(true)) b->Click();
        return;
    }
    if (Button* b = Primary(false)) {
        // Return presses the primary button and the field keeps the keyboard: a panel that
        // refuses what was typed (an empty name) leaves the player typing on. A panel that
        // closes takes the focus with it.
        submitHandled_ = true;
        b->Click();
        return;
    }
    Focus(nullptr);
}

void UiSystem::ProcessInput() {
    LayoutAll();
    ReleaseLostCaptures();
    cancelHandled_ = submitHandled_ = false;
    UpdateHover();

    const Vector2 mouse = Input::MousePosition();
    if (Input::GetMouseButtonDown(MouseButton::Left)) PointerDown(kMousePointerId, mouse);
    if (Input::GetMouseButton(MouseButton::Left)) PointerDrag(kMousePointerId, mouse);
    if (Input::GetMouseButtonUp(MouseButton::Left)) PointerUp(kMousePointerId, mouse, false);

    for (const Touch& t : Input::Touches()) {
        switch (t.phase) {
            case TouchPhase::Began:
                PointerDown(t.fingerId, t.position);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                PointerDrag(t.fingerId, t.position);
                break;
            case TouchPhase::Ended:
                PointerUp(t.fingerId, t.position, false);
                break;
            case TouchPhase::Canceled:
                PointerUp(t.fingerId, t.position, true);
                break;
        }
    }

    const bool fieldHadFocus = focus_.Get() != nullptr;
    ProcessKeyboard();
    ProcessNavigation(fieldHadFocus);

    // Keys typed into a field are text, not steering.
    const bool keysFree = !focus_;
    for (std::size_t i = 0; i < joysticks_.size(); ++i) joysticks_[i]->UpdateAxes(keysFree);
}

}  // namespace engine
