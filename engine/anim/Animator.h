#pragma once

// Plays an animation controller (assets/anim/NAME.json, see AnimatorController.h) on its object.
//
// Updated in the frame's animation phase, after every OnFrame: the current state's time advances
// by the game frame time (the real one with unscaledTime) times the state's speed, transitions
// whose conditions hold are taken (a transition with an exit time at the exact moment it is due,
// the rest of the frame's time going to the next state), clip events that fall in the advanced
// span call their method by name on every component of this object that has it, and the pose is
// written. An event exactly on a frame boundary fires once; an event whose method starts another
// state (Play) ends the update there.
//
// The animator owns every property its controller animates while it is enabled: a property the
// playing state does not animate is held at its rest value (what it was when the animator first
// ran), and a blend mixes from the old state's values to the new one's. Enabling the animator,
// or activating its object, restarts it at the default state unless Play was called meanwhile.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {

class Registry;
class Text;
class Image;

// A bool parameter's name resolved once, for a caller that sets it often (a fighter says whether
// it runs every physics step): the same name gives the same id for every animator and
// controller, and each animator finds its own controller's parameter on first use.
struct AnimParameterId {
    int value = -1;  // -1: no name (reads false, writes nothing)
};

class Animator : public Component {
public:
    std::string controller;  // name of assets/anim/NAME.json
    bool unscaledTime = false;

    static void Register(Registry& r);

    void OnCreate() override;
    void OnDestroy() override;
    void OnEnabledChanged() override;

    // Unknown parameters log an error (once per name) and read false.
    void SetBool(std::string_view parameter, bool value);
    bool GetBool(std::string_view parameter) const;
    static AnimParameterId ParameterId(std::string_view parameter);
    // The same as by name, without looking the name up.
    void SetBool(AnimParameterId parameter, bool value);
    bool GetBool(AnimParameterId parameter) const;
    // Starts the state from normalizedTime (0: its start) at once, without a blend; an unknown
    // state logs an error and changes nothing.
    void Play(std::string_view state, float normalizedTime = 0.0f);
    // Blends into the state over `seconds`.
    void CrossFade(std::string_view state, float seconds);

    bool HasState(std::string_view state) const;
    // The state playing (the one being blended into during a transition); empty without a controller.
    const std::string& CurrentStateName() const;
    // Passes of the current state so far: 0.5 halfway through the first, 2.25 a quarter into the
    // third pass of a loop; a finished clip that does not loop keeps counting past 1.
    double CurrentNormalizedTime() const { return current_.normalized; }
    bool IsInTransition() const { return blending_; }
    bool IsPlaying(std::string_view state) const;
    const AnimatorController* Controller() const { return ctrl_.get(); }
    // Uses an already loaded controller (tests, code-built controllers).
    void SetController(std::shared_ptr<const AnimatorController> c);

    // The animation phase (AnimationSystem calls it).
    void Animate(float gameDelta, float realDelta, bool wasLive);

private:
    struct PlayState {
        int state = -1;
        double normalized = 0.0;
        bool fresh = true;  // nothing played yet: events at its very start still fire
    };
    struct Target {
        Ref<Transform> transform;
        Ref<Text> text;
        Ref<Image> image;
        bool ok = false;
    };

    // Inline: every update and every parameter write asks it, and the controller almost never
    // changes.
    bool EnsureController() { return (ctrl_ && loadedName_ == controller) || LoadController(); }
    bool LoadController();
    void Bind();
    void Enter(int state, double normalized);
    void StartTransition(const AnimTransition& t);
    bool ConditionsHold(const AnimTransition& t) const;
    bool TryConditionTransition();
    // The soonest due exit-time transition: its index, the seconds until it is due and the
    // current state's normalized time at that moment (-1 for a pose).
    int NextExitTransition(float& seconds, double& landing) const;
    // False when an event changed the state or stopped the animator.
    bool Advance(float seconds, double exactCurrentTarget);
    bool AdvancePlay(PlayState& p, float seconds, double exactTarget);
    // AdvancePlay's events, for a clip that has them: normalized time n0 to n1.
    bool FireSpanEvents(const AnimationClip& clip, float length, double n0, double n1, bool fresh);
    bool FireEvents(const AnimationClip& clip, float from, float to, bool includeFrom);
    float SampleTime(const PlayState& p) const;
    void ApplyPose();
    void Write(int binding, const AnimValue& v);
    AnimValue ReadCurrent(int binding) const;
    void WarnOnce(const std::string& what) const;
    // This controller's index of the parameter, -1 when it has none of that name (said once,
    // when first asked). Needs a controller.
    int ParameterIndex(AnimParameterId parameter) const {
        const std::size_t id = static_cast<std::size_t>(parameter.value);
        if (parameter.value >= 0 && id < parameterIndexOf_.size() && parameterIndexOf_[id] != kUnresolved)
            return parameterIndexOf_[id];
        return ResolveParameter(parameter);
    }
    int ResolveParameter(AnimParameterId parameter) const;

    std::shared_ptr<const AnimatorController> ctrl_;
    std::string loadedName_;
    std::vector<bool> params_;
    // By AnimParameterId: the controller's index, -1 for none, kUnresolved until first asked.
    static constexpr int kUnresolved = -2;
    mutable std::vector<int> parameterIndexOf_;
    PlayState current_, source_;
    bool blending_ = false;
    float blendTime_ = 0.0f, blendDuration_ = 0.0f;
    bool playRequested_ = false;
    bool bound_ = false;
    unsigned changeSerial_ = 0;
    std::vector<Target> targets_;
    std::vector<AnimValue> rest_;
    std::vector<std::string> restTexts_;
    std::vector<AnimValueKind> kinds_;  // per binding, looked up once at Bind
    // Per clip and binding (clip * bindings + binding): the curve that poses the binding in that
    // clip (the last one listed, null for none: rest), and that curve's last KeyAfter answer.
    std::vector<const AnimCurve*> curveOf_;
    std::vector<std::uint32_t> keyHints_;
    // Per clip and binding, for a rotation curve of two keys or more: each segment's far key as
    // the blend turns it, the row within towards_.
    std::vector<const float*> towardsOf_;
    std::vector<float> towards_;
    // Per state, what every update reads of it, gathered at Bind.
    struct StateInfo {
        const AnimationClip* clip = nullptr;  // null: none
        const AnimCurve* const* curves = nullptr;  // its clip's row of curveOf_
        std::uint32_t* hints = nullptr;
        const float* const* towards = nullptr;
        float length = 1.0f;  // AnimatorController::StateLength
        float speed = 1.0f;
        bool loop = false;
        bool events = false;  // its clip raises any
        // Whether any exit-time transition can leave it (its own or a from-any one); the others
        // need no search for a due exit every frame.
        bool hasExit = false;
    };
    std::vector<StateInfo> states_;
    // What a state plays, read once per pose: its clip's row of curveOf_ and the sample time.
    struct Sampled {
        const AnimCurve* const* curves = nullptr;
        std::uint32_t* hints = nullptr;
        const float* const* towards = nullptr;
        float time = 0.0f;
    };
    Sampled SampledOf(const PlayState& p) const;
    AnimValue ValueOf(const Sampled& s, std::size_t binding);
    // ValueOf's floats for a rotation binding.
    void RotationOf(const Sampled& s, std::size_t binding, float* out);
    // A rotation binding's last written input and the local rotation it left: the same input
    // on a transform still holding that rotation needs no normalising and no write.
    struct WrittenRotation {
        float in[4];
        Quaternion out;
        bool valid = false;
        bool atRest = false;  // in is the binding's rest value
    };
    std::vector<WrittenRotation> written_;
    void WriteRotation(WrittenRotation& w, Transform& tr, const float* in, bool rest);
    // Every binding is a rotation (a skeleton): a pose without a blend takes PoseRotations.
    bool onlyRotations_ = false;
    void PoseRotations(const Sampled& to);
    // The inputs of the last condition check that took no transition: the same state, blend
    // and parameter values would find none again.
    unsigned paramSerial_ = 0;
    struct ConditionMemo {
        unsigned params = 0;
        int state = -1;
        bool blending = false;
        bool valid = false;
    } conditionMemo_;
    mutable std::vector<std::string> warned_;
};

}  // namespace engine
