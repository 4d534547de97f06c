#include "engine/ui/UiSystem.h"

#include <algorithm>

#include "engine/input/Input.h"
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
}

UiSystem::~UiSystem() {
    auto& live = LiveSystems();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

UiSystem* UiSystem::Current() { return LiveSystems().empty() ? nullptr : LiveSystems().back(); }

void UiSystem::AddCanvas(Canvas* c) {
    canvases_.push_back(c);
}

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
        for (; j > 0 && canvases_[j - 1]->sortOrder > c->sortOrder; --j) canvases_[j] = canvases_[j - 1];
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

void UiSystem::ProcessKeyboard() {
    InputField* f = focus_.Get();
    if (!f) return;
    const bool ctrl = Input::GetKey(Key::LeftCtrl) || Input::GetKey(Key::RightCtrl);
    if (!Input::InputString().empty()) f->Insert(Input::InputString());
    if (ctrl && Input::GetKeyDown(Key::V)) f->Insert(Input::GetClipboard());
    if (Input::GetKeyDown(Key::Backspace)) f->Backspace();
    if (Input::GetKeyDown(Key::Return) || Input::GetKeyDown(Key::Escape)) Focus(nullptr);
}

void UiSystem::ProcessInput() {
    LayoutAll();
    ReleaseLostCaptures();

    const Vector2 mouse = Input::MousePosition();
    if (Input::GetMouseButtonDown(MouseButton::Left)) PointerDown(kMousePointerId, mouse);
    if (Input::GetMouseButton(MouseButton::Left)) PointerDrag(kMousePointerId, mouse);
    if (Input::GetMouseButtonUp(MouseButton::Left)) PointerUp(kMousePointerId, mouse, false);

    for (const Touch& t : Input::Touches()) {
        switch (t.phase) {
            case TouchPhase::Began: PointerDown(t.fingerId, t.position); break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary: PointerDrag(t.fingerId, t.position); break;
            case TouchPhase::Ended: PointerUp(t.fingerId, t.position, false); break;
            case TouchPhase::Canceled: PointerUp(t.fingerId, t.position, true); break;
        }
    }

    ProcessKeyboard();

    // Keys typed into a field are text, not steering.
    const bool keysFree = !focus_;
    for (std::size_t i = 0; i < joysticks_.size(); ++i) joysticks_[i]->UpdateAxes(keysFree);
}

}  // namespace engine
