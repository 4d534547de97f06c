#pragma once

namespace engine {
class Registry;
// Registers the user-interface component types (Canvas, RectTransform, Text, Image, Button,
// InputField, Joystick) with scene data, and hands the window runner the UI draw callback.
void RegisterUi(Registry& r);
}  // namespace engine
