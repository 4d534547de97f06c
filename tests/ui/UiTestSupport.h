#pragma once

// Helpers for the UI tests: a scene with a canvas, elements placed by anchors, a draw sink that
// records what would be drawn, and frames driven through the real Input state.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/data/Registry.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

namespace uitest {

using namespace engine;

struct DrawCall {
    std::string kind;  // "rect", "sprite", "text", "circle", "line"
    std::string what;  // sprite name or text
    UiRect rect;
    Vector2 center;
    float size = 0;    // font size in pixels or circle radius
    Color color;
};

class RecordingSink : public UiDrawSink {
public:
    std::vector<DrawCall> calls;
    void FillRect(const UiRect& r, Color c) override { calls.push_back({"rect", "", r, {}, 0, c}); }
    void Sprite(const UiRect& r, std::string_view s, Color c) override {
        calls.push_back({"sprite", std::string(s), r, {}, 0, c});
    }
    void Text(const UiRect& r, std::string_view t, float px, TextAlignment, Color c) override {
        calls.push_back({"text", std::string(t), r, {}, px, c});
    }
    void Circle(Vector2 center, float radius, Color c, bool) override {
        calls.push_back({"circle", "", {}, center, radius, c});
    }
    void Line(Vector2 a, Vector2, Color c, float) override { calls.push_back({"line", "", {}, a, 0, c}); }
    // Sprite names and texts in drawing order.
    std::vector<std::string> Order() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.what);
        return out;
    }
};

// Counts the calls of the method "Tap" bound by scene data.
struct TapCounter : Component {
    int taps = 0;
    int endEdits = 0;
    std::function<void()> onTap;
    void Tap() {
        ++taps;
        if (onTap) onTap();
    }
    void EndEdit() { ++endEdits; }
};

inline void RegisterTestMethods() {
    static bool done = false;
    if (done) return;
    done = true;
    Registry::Instance().Component<TapCounter>("TapCounter").Method("Tap", &TapCounter::Tap).Method("EndEditNote", &TapCounter::EndEdit);
}

struct Placement {
    Vector2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f}, position, size{100, 100};
};

struct UiScene {
    Scene scene;
    SceneObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;

    explicit UiScene(int width = 1280, int height = 720, Vector2 reference = {1280, 720}, float match = 0.5f) {
        Time::Reset();
        Input::Reset();
        Screen::Reset();
        Screen::SetSize(width, height);
        canvasObject = scene.CreateObject("Canvas");
        canvas = canvasObject->AddComponent<Canvas>();
        canvas->referenceResolution = reference;
        canvas->matchWidthOrHeight = match;
        canvas->Layout();
    }
    ~UiScene() {
        Input::Reset();
        Screen::Reset();
    }

    SceneObject* Element(const std::string& name, const Placement& p, SceneObject* parent = nullptr) {
        SceneObject* o = scene.CreateObject(name, &(parent ? parent : canvasObject)->GetTransform());
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchors(p.anchorMin, p.anchorMax);
        rt->SetPivot(p.pivot);
        rt->SetAnchoredPosition(p.position);
        rt->SetSizeDelta(p.size);
        return o;
    }

    UiSystem& Ui() { return scene.System<UiSystem>(); }

    // One frame: Input::BeginFrame, then what the test feeds in, then the scene's frame.
    void Frame(const std::function<void()>& feed = {}) {
        Input::BeginFrame();
        if (feed) feed();
        scene.RunFrame(1.0f / 60.0f);
        scene.EndFrame();
    }
    void Draw(RecordingSink& sink) { Ui().Draw(sink); }
};

// A full mouse click at a screen point over two frames (down, then up).
inline void MouseClick(UiScene& s, Vector2 p) {
    s.Frame([&] {
        Input::InjectMousePosition(p);
        Input::InjectMouseButton(MouseButton::Left, true);
    });
    s.Frame([&] { Input::InjectMouseButton(MouseButton::Left, false); });
}

}  // namespace uitest
