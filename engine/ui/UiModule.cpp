/*
 * Passes one registry to the seven interface component types in turn and then installs the draw
 * hook; a new component type needs its own Register call added to this list.
 */
#include "engine/ui/UiModule.h"

#include "engine/data/Registry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/ImGuiDrawSink.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {

void RegisterUi(Registry& r) {
    Canvas::Register(r);
    RectTransform::Register(r);
    Text::Register(r);
    Image::Register(r);
    Button::Register(r);
    InputField::Register(r);
    Joystick::Register(r);
    InstallUiDrawHook();
}

}  // namespace engine
