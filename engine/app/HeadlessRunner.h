#pragma once

#include "engine/app/Runner.h"

namespace engine {

// Frames back to back at a fixed frame time, with no window and no waiting, so that a run with
// the same seed and options replays exactly.
class HeadlessRunner final : public Runner {
public:
    explicit HeadlessRunner(float frameTime) : frameTime_(frameTime) {}
    const char* Name() const override { return "headless"; }
    int Run(App& app) override;

private:
    float frameTime_;
};

}  // namespace engine
