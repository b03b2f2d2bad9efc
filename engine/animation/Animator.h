// One character's animator: parameter values, per-layer state machine progress, the pose, IK,
// sockets and the events of the last evaluation. The headless server runs only its state machines
// and events (SetPoseEvaluated); clients also evaluate the pose and ask for skinning matrices.
//
// Evaluation order in Update: each layer advances its state (and the state it fades into),
// collecting events, then picks at most one new transition; then clips are sampled and blended
// layer over layer, aim IK and two-bone IK are applied, and model transforms are computed.
#pragma once

#include "engine/animation/AimIK.h"
#include "engine/animation/AnimationEvent.h"
#include "engine/animation/AnimatorController.h"
#include "engine/animation/TwoBoneIK.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace bm {

// What a layer is playing. NormalizedTime counts from 0 at the state's start, 1 at the end of
// one pass of its motion, and keeps counting past 1 (non-looping clips hold their last pose).
struct AnimatorStateInfo {
    uint32_t NameHash = 0;
    float NormalizedTime = 0.0f;
    uint32_t NextNameHash = 0;     // the state being faded into, 0 when none
    float TransitionWeight = 0.0f;  // weight of the next state in the fade, 0 to 1
};

class Animator {
public:
    explicit Animator(std::shared_ptr<const AnimatorController> controller);

    const AnimatorController& Controller() const { return *controller_; }
    const Skeleton& GetSkeleton() const { return controller_->GetSkeleton(); }

    // ---- parameters, in the order the controller declares them ----
    std::span<const AnimatorParameterValue> Parameters() const { return parameters_; }
    std::optional<size_t> ParameterIndex(std::string_view name) const { return controller_->FindParameter(name); }
    std::optional<size_t> ParameterIndex(uint32_t nameHash) const { return controller_->FindParameter(nameHash); }
    // Each setter returns false, changing nothing, for an index past the end or another type.
    bool SetFloat(size_t index, float value);
    bool SetInt(size_t index, int32_t value);
    bool SetBool(size_t index, bool value);
    bool SetFloat(std::string_view name, float value);
    bool SetInt(std::string_view name, int32_t value);
    bool SetBool(std::string_view name, bool value);
    // The value at `index`, or nothing past the end.
    std::optional<AnimatorParameterValue> Parameter(size_t index) const;

    // ---- layers ----
    size_t LayerCount() const { return layers_.size(); }
    float LayerWeight(size_t layer) const;
    void SetLayerWeight(size_t layer, float weight);  // clamped to [0, 1]; layer 0 always counts fully
    AnimatorStateInfo CurrentStateInfo(size_t layer = 0) const;
    std::string_view CurrentStateName(size_t layer = 0) const;

    // ---- evaluation ----
    // Evaluates once for frame `frameIndex`; a second call with the same frame index does
    // nothing and returns false, so an animator is never advanced twice in one frame.
    bool Update(uint64_t frameIndex, float deltaTime);
    std::optional<uint64_t> LastUpdatedFrame() const { return lastFrame_; }
    // Off: Update advances state machines, transitions and events exactly as before but leaves
    // the pose, IK and model transforms where they are. For a world that never reads a pose (the
    // headless server), where sampling and blending would be most of the cost. On by default;
    // copies keep the setting.
    void SetPoseEvaluated(bool evaluated) { poseEvaluated_ = evaluated; }
    bool PoseEvaluated() const { return poseEvaluated_; }
    // The events the last Update emitted, in layer order, then in the order they happened.
    std::span<const AnimationEvent> Events() const { return events_; }

    // ---- IK, indexed like the skeleton's chains; applied in the next Update ----
    TwoBoneIKSettings& TwoBoneIK(size_t chain) { return twoBoneIK_[chain]; }
    AimIKSettings& AimIK(size_t joint) { return aimIK_[joint]; }
    size_t TwoBoneIKCount() const { return twoBoneIK_.size(); }
    size_t AimIKCount() const { return aimIK_.size(); }

    // ---- results of the last Update ----
    std::span<const JointPose> LocalPose() const { return localPose_; }
    // Joint transforms in the skeleton's root space; times the character's world matrix, a
    // child entity placed by them follows the joint.
    std::span<const float4x4> ModelTransforms() const { return model_; }
    // A socket's transform in the skeleton's root space.
    float4x4 SocketTransform(size_t socket) const;
    // Model transform times inverse bind matrix per joint, for the renderer's skinning. Clients
    // only; the server never needs it.
    void ComputeSkinningMatrices(std::span<float4x4> out) const;

private:
    struct PlayingState {
        uint32_t State = 0;
        float NormalizedTime = 0.0f;
        bool Fresh = true;  // not yet evaluated: events at time 0 still count
    };
    struct LayerRuntime {
        float Weight = 1.0f;
        PlayingState Current;
        std::optional<PlayingState> Next;
        float TransitionElapsed = 0.0f;
        float TransitionDuration = 0.0f;
    };

    bool TypeIs(size_t index, AnimatorParameterType type) const;
    void Advance(const AnimatorLayerDefinition& layer, PlayingState& playing, float deltaTime, bool emitEvents);
    void PickTransition(const AnimatorLayerDefinition& layer, LayerRuntime& runtime);
    void SampleState(const AnimatorLayerDefinition& layer, const PlayingState& playing, std::span<JointPose> out);
    void SampleLayer(const AnimatorLayerDefinition& layer, const LayerRuntime& runtime, std::span<JointPose> out);

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<AnimatorParameterValue> parameters_;
    std::vector<LayerRuntime> layers_;
    std::vector<TwoBoneIKSettings> twoBoneIK_;
    std::vector<AimIKSettings> aimIK_;
    std::vector<AnimationEvent> events_;
    std::optional<uint64_t> lastFrame_;
    bool poseEvaluated_ = true;

    std::vector<JointPose> localPose_;
    std::vector<float4x4> model_;
    // Scratch kept between updates so evaluation does not allocate.
    std::vector<ClipWeight> weights_;
    std::vector<JointPose> scratchClip_;
    std::vector<JointPose> scratchNext_;
    std::vector<JointPose> scratchLayer_;
};

}  // namespace bm
