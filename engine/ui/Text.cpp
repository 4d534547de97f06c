#include "engine/ui/Text.h"

#include "engine/data/Registry.h"

namespace engine {

void Text::Register(Registry& r) {
    r.Enum<TextAlignment>("TextAlignment", {{"UpperLeft", TextAlignment::UpperLeft},
                                            {"UpperCenter", TextAlignment::UpperCenter},
                                            {"UpperRight", TextAlignment::UpperRight},
                                            {"MiddleLeft", TextAlignment::MiddleLeft},
                                            {"MiddleCenter", TextAlignment::MiddleCenter},
                                            {"MiddleRight", TextAlignment::MiddleRight},
                                            {"LowerLeft", TextAlignment::LowerLeft},
                                            {"LowerCenter", TextAlignment::LowerCenter},
                                            {"LowerRight", TextAlignment::LowerRight}});
    r.Component<Text>("Text")
        .Field("text", &Text::text)
        .Field("color", &Text::color)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Field("raycastTarget", &Text::raycastTarget);
}

void Text::DrawUi(UiDrawSink& sink, const UiRect& rect, float scale) {
    if (text.empty() || color.a <= 0.0f || fontSize * scale < 0.5f) return;
    sink.Text(rect, text, fontSize * scale, alignment, color);
}

}  // namespace engine
