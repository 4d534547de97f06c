#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Core.h"

namespace engine {
class Image;
class Registry;
class Text;
}  // namespace engine

namespace game {

// The bar over a fighter's head: hearts and nickname. It moves itself under the HUD canvas on its
// first frame and, after every frame, to the screen point over its fighter, shrinking with the
// fighter's distance from the camera.
class Health : public engine::Component {
public:
    std::vector<engine::Ref<engine::Image>> hp;  // the hearts, in display order
    engine::Ref<engine::Transform> target;       // the fighter the bar follows
    engine::Ref<engine::Text> nick;              // the nickname label
    std::string heart;                           // the sprite HpChange puts on a heart

    // The bar floats this far above the fighter's position (world units).
    static constexpr float kHeadroom = 2.5f;

    void OnStart() override;
    void OnAfterFrame() override;

    // A run that never draws may stop bars following their fighters (SetTracking(false)): a
    // bar is no raycast target and nothing reads where it stands, so only the picture would
    // show it. The bar still goes with its fighter. On by default; process-wide.
    static void SetTracking(bool on) { tracking_ = on; }
    static bool Tracking() { return tracking_; }

    // Marks the first heart that does not show `heart` yet.
    void HpChange();

    // The bar's scale for a fighter `distance` from the camera: reference / distance, clamped to
    // 0..1 (1 when the distance is 0).
    static float ScaleFor(float reference, float distance);

    static void Register(engine::Registry& r);

private:
    static inline bool tracking_ = true;
    // The screen point of the last placement and the bar's transform version right after it.
    bool placed_ = false;
    engine::Vector3 placedAt_;
    std::uint32_t placedVersion_ = 0;
};

}  // namespace game
