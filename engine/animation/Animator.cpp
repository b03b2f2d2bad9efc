// Animator evaluation: state machines, pose blending, IK and model transforms.
#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>

namespace bm {

// Plays an AnimatorController for one character. Update first advances the layers' state machines
// and then, when poses are wanted, samples the layers into localPose_, applies IK and derives
// model_, which the socket and skinning functions read. Both phases use the same parameters and
// playing states, so a pose shows the state reached after this frame's transitions. The
// constructor starts from the bind pose, so results can be read before the first Update. Scratch
// buffers are shared between the steps, so one animator must not be updated from two threads at
// once.
Animator::Animator(std::shared_ptr<const AnimatorController> controller) : controller_(std::move(controller)) {
    for (const AnimatorParameterDefinition& p : controller_->Parameters()) parameters_.push_back(p.Default);
    for (const AnimatorLayerDefinition& layer : controller_->Layers()) {
        LayerRuntime runtime;
        runtime.Weight = layer.DefaultWeight;
        runtime.Current.State = layer.DefaultState;
        layers_.push_back(runtime);
    }
    const Skeleton& skeleton = controller_->GetSkeleton();
    twoBoneIK_.resize(skeleton.TwoBoneIKChains().size());
    aimIK_.resize(skeleton.AimIKJoints().size());
    localPose_ = skeleton.BindPose();
    model_.resize(skeleton.JointCount());
    skeleton.ComputeModelTransforms(localPose_, model_);
}

// ---- parameters ----

bool Animator::TypeIs(size_t index, AnimatorParameterType type) const {
    return index < parameters_.size() && parameters_[index].Type == type;
}

bool Animator::SetFloat(size_t index, float value) {
    if (!TypeIs(index, AnimatorParameterType::Float)) return false;
    parameters_[index].Float = value;
    return true;
}

bool Animator::SetInt(size_t index, int32_t value) {
    if (!TypeIs(index, AnimatorParameterType::Int)) return false;
    parameters_[index].Int = value;
    return true;
}

bool Animator::SetBool(size_t index, bool value) {
    if (!TypeIs(index, AnimatorParameterType::Bool)) return false;
    parameters_[index].Bool = value;
    return true;
}

// Looks the name up on each call; a caller that sets a value every frame can keep the index from
// ParameterIndex instead. An unknown name gives false.
bool Animator::SetFloat(std::string_view name, float value) {
    const auto index = ParameterIndex(name);
    return index && SetFloat(*index, value);
}

bool Animator::SetInt(std::string_view name, int32_t value) {
    const auto index = ParameterIndex(name);
    return index && SetInt(*index, value);
}

bool Animator::SetBool(std::string_view name, bool value) {
    const auto index = ParameterIndex(name);
    return index && SetBool(*index, value);
}

std::optional<AnimatorParameterValue> Animator::Parameter(size_t index) const {
    if (index >= parameters_.size()) return std::nullopt;
    return parameters_[index];
}

// ---- layers ----

float Animator::LayerWeight(size_t layer) const {
    return layer < layers_.size() ? layers_[layer].Weight : 0.0f;
}

void Animator::SetLayerWeight(size_t layer, float weight) {
    // The finite test is needed because std::clamp lets NaN through. A weight of 1.7 becomes 1,
    // while infinity becomes 0.
    if (layer < layers_.size()) layers_[layer].Weight = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
}

AnimatorStateInfo Animator::CurrentStateInfo(size_t layer) const {
    if (layer >= layers_.size()) return {};
    const LayerRuntime& runtime = layers_[layer];
    const AnimatorLayerDefinition& def = controller_->Layers()[layer];
    AnimatorStateInfo info;
    info.NameHash = def.States[runtime.Current.State].NameHash;
    info.NormalizedTime = runtime.Current.NormalizedTime;
    if (runtime.Next) {
        info.NextNameHash = def.States[runtime.Next->State].NameHash;
        // 0.1 s into a 0.4 s fade gives 0.25.
        info.TransitionWeight = runtime.TransitionDuration > 0.0f
                                    ? std::clamp(runtime.TransitionElapsed / runtime.TransitionDuration, 0.0f, 1.0f)
                                    : 1.0f;
    }
    return info;
}

std::string_view Animator::CurrentStateName(size_t layer) const {
    if (layer >= layers_.size()) return {};
    return controller_->Layers()[layer].States[layers_[layer].Current.State].Name;
}

// ---- evaluation ----

void Animator::Advance(const AnimatorLayerDefinition& layer, PlayingState& playing, float deltaTime, bool emitEvents) {
    const AnimatorState& state = layer.States[playing.State];
    weights_.clear();
    state.Motion->CollectWeights(parameters_, 1.0f, weights_);
    float total = 0.0f;
    float duration = 0.0f;
    // Points into weights_, which must stay unchanged until the events are collected. On equal
    // weights the earlier clip wins.
    const ClipWeight* dominant = nullptr;
    for (const ClipWeight& w : weights_) {
        total += w.Weight;
        duration += w.Weight * controller_->Clip(w.Clip).Duration();
        if (!dominant || w.Weight > dominant->Weight) dominant = &w;
    }
    // The length of one pass is the weighted mean of the clip lengths. Weights 0.75 and 0.25 on
    // clips of 1 s and 2 s give 1.25 s, so a step of 0.125 s at speed 1 adds 0.1 to the normalized
    // time.
    duration = total > 0.0f ? duration / total : 0.0f;
    float speed = state.Speed;
    if (state.SpeedParameter) speed *= parameters_[*state.SpeedParameter].Float;
    // Normalized time is a running sum, so one non-finite speed would spoil it for as long as the
    // state plays.
    if (!std::isfinite(speed)) speed = 0.0f;

    const float from = playing.NormalizedTime;
    // A motion without length or weight stays at its time, which also avoids a division by zero.
    const float to = duration > 0.0f ? from + deltaTime * speed / duration : from;
    // Only the heaviest clip of a blend speaks, so blended walk and run cycles give one footstep.
    if (emitEvents && dominant) controller_->Clip(dominant->Clip).CollectEvents(from, to, playing.Fresh, events_);
    playing.NormalizedTime = to;
    // Cleared even when events are muted. The next range begins just after `to`, so an event
    // exactly there is not emitted twice.
    playing.Fresh = false;
}

void Animator::PickTransition(const AnimatorLayerDefinition& layer, LayerRuntime& runtime) {
    const PlayingState& current = runtime.Current;
    // Declaration order is priority: the first transition that passes every test is taken and the
    // rest are not looked at.
    for (const AnimatorTransition& t : layer.Transitions) {
        // A negative From matches any state. The sign is tested before the cast, which would turn
        // -1 into 4294967295.
        if (t.From >= 0 && static_cast<uint32_t>(t.From) != current.State) continue;
        // Without this, an any-state transition whose conditions stay true would keep restarting
        // its own target.
        if (t.From < 0 && t.To == current.State && !t.CanTransitionToSelf) continue;
        // Time keeps counting past 1, so an exit time of 0.9 stays satisfied once reached, and 1.5
        // waits for the middle of the second pass.
        if (t.ExitTime && current.NormalizedTime < *t.ExitTime) continue;
        // An empty condition list holds, leaving the exit time, if there is one, as the only gate.
        const bool holds = std::all_of(t.Conditions.begin(), t.Conditions.end(), [this](const AnimatorCondition& c) {
            return c.Holds(parameters_[c.Parameter]);
        });
        if (!holds) continue;
        if (t.Duration <= 0.0f) {
            // The new state starts at time 0 and is first advanced in the next Update, which is
            // when its events at time 0 come out.
            runtime.Current = PlayingState{t.To, 0.0f, true};
        } else {
            runtime.Next = PlayingState{t.To, 0.0f, true};
            runtime.TransitionElapsed = 0.0f;
            runtime.TransitionDuration = t.Duration;
        }
        return;
    }
}

void Animator::SampleState(const AnimatorLayerDefinition& layer, const PlayingState& playing, std::span<JointPose> out) {
    const Skeleton& skeleton = controller_->GetSkeleton();
    weights_.clear();
    layer.States[playing.State].Motion->CollectWeights(parameters_, 1.0f, weights_);
    float total = 0.0f;
    for (const ClipWeight& w : weights_) total += w.Weight;
    // With one clip or no weight there is nothing to average. The bind pose goes in first because
    // Sample writes only tracked joints.
    if (weights_.size() == 1 || total <= 0.0f) {
        for (size_t j = 0; j < out.size(); ++j) out[j] = skeleton.Joint(j).BindPose;
        if (total > 0.0f) controller_->Clip(weights_.front().Clip).Sample(playing.NormalizedTime, out);
        return;
    }
    // Weighted average: translations and scales summed, rotations summed on one hemisphere and
    // normalised.
    for (JointPose& p : out) p = JointPose{float3(0.0f), quaternion(0.0f, 0.0f, 0.0f, 0.0f), float3(0.0f)};
    for (const ClipWeight& w : weights_) {
        // Makes the shares add up to 1: weights 0.6 and 0.2 become 0.75 and 0.25.
        const float weight = w.Weight / total;
        // Reset for each clip, or joints this clip does not track would keep the previous clip's
        // pose.
        for (size_t j = 0; j < scratchClip_.size(); ++j) scratchClip_[j] = skeleton.Joint(j).BindPose;
        controller_->Clip(w.Clip).Sample(playing.NormalizedTime, scratchClip_);
        for (size_t j = 0; j < out.size(); ++j) {
            const JointPose& s = scratchClip_[j];
            out[j].Translation += s.Translation * weight;
            out[j].Scale += s.Scale * weight;
            // A quaternion and its negation are the same rotation, so without the sign two similar
            // rotations could cancel out. The first clip meets a zero sum, gets a dot product of 0
            // and so keeps its sign.
            const float sign = math::dot(out[j].Rotation, s.Rotation) < 0.0f ? -1.0f : 1.0f;
            out[j].Rotation.value += s.Rotation.value * (weight * sign);
        }
    }
    for (JointPose& p : out) p.Rotation = math::normalizesafe(p.Rotation);
}

void Animator::SampleLayer(const AnimatorLayerDefinition& layer, const LayerRuntime& runtime, std::span<JointPose> out) {
    SampleState(layer, runtime.Current, out);
    if (!runtime.Next) return;
    // Needs its own buffer: `out` already holds the current state's pose, and SampleState uses
    // scratchClip_ and weights_ internally.
    SampleState(layer, *runtime.Next, scratchNext_);
    const float w = runtime.TransitionDuration > 0.0f ? std::clamp(runtime.TransitionElapsed / runtime.TransitionDuration, 0.0f, 1.0f) : 1.0f;
    for (size_t j = 0; j < out.size(); ++j) out[j] = Blend(out[j], scratchNext_[j], w);
}

bool Animator::Update(uint64_t frameIndex, float deltaTime) {
    // Returns before events_ is cleared, so the events stay readable for the rest of the frame.
    if (lastFrame_ && *lastFrame_ == frameIndex) return false;
    lastFrame_ = frameIndex;
    // A bad step counts as zero time, but transitions are still checked, so parameter changes take
    // effect.
    if (!std::isfinite(deltaTime) || deltaTime < 0.0f) deltaTime = 0.0f;
    events_.clear();

    const auto definitions = controller_->Layers();
    for (size_t i = 0; i < layers_.size(); ++i) {
        const AnimatorLayerDefinition& layer = definitions[i];
        LayerRuntime& runtime = layers_[i];
        // A muted layer still advances, so its state is up to date when its weight is raised.
        const bool emitEvents = i == 0 || runtime.Weight > 0.0f;
        Advance(layer, runtime.Current, deltaTime, emitEvents);
        if (runtime.Next) {
            Advance(layer, *runtime.Next, deltaTime, emitEvents);
            runtime.TransitionElapsed += deltaTime;
            if (runtime.TransitionElapsed >= runtime.TransitionDuration) {
                // The faded-in state keeps the time it has already played. With Next cleared, a
                // new transition can begin in this same Update; a running fade is never
                // interrupted.
                runtime.Current = *runtime.Next;
                runtime.Next.reset();
            }
        }
        if (!runtime.Next) PickTransition(layer, runtime);
    }
    if (!poseEvaluated_) return true;

    const Skeleton& skeleton = controller_->GetSkeleton();
    // Sampling's scratch, made on the first pose: a server's animators never need it, and each
    // character it spawns then costs no allocations for it.
    if (scratchLayer_.size() != skeleton.JointCount()) {
        scratchClip_.resize(skeleton.JointCount());
        scratchNext_.resize(skeleton.JointCount());
        scratchLayer_.resize(skeleton.JointCount());
    }
    for (size_t i = 0; i < layers_.size(); ++i) {
        const AnimatorLayerDefinition& layer = definitions[i];
        const float weight = i == 0 ? 1.0f : layers_[i].Weight;
        if (weight <= 0.0f) continue;
        SampleLayer(layer, layers_[i], scratchLayer_);
        for (size_t j = 0; j < localPose_.size(); ++j) {
            if (!layer.Mask[j]) {
                // localPose_ still holds the last frame's result, IK included, so joints the base
                // layer masks out must be reset. On higher layers a masked joint keeps what the
                // layers below gave it.
                if (i == 0) localPose_[j] = skeleton.Joint(j).BindPose;
                continue;
            }
            localPose_[j] = i == 0 ? scratchLayer_[j] : Blend(localPose_[j], scratchLayer_[j], weight);
        }
    }

    // Aim first (the body turns toward the target), then the hands reach for their targets.
    for (size_t i = 0; i < aimIK_.size(); ++i) SolveAimIK(skeleton, skeleton.AimIKJoints()[i], aimIK_[i], localPose_);
    for (size_t i = 0; i < twoBoneIK_.size(); ++i) {
        SolveTwoBoneIK(skeleton, skeleton.TwoBoneIKChains()[i], twoBoneIK_[i], localPose_);
    }
    // Has to follow the IK solvers, which work on localPose_; otherwise sockets and skinning would
    // miss their changes.
    skeleton.ComputeModelTransforms(localPose_, model_);
    return true;
}

float4x4 Animator::SocketTransform(size_t socket) const {
    const auto sockets = GetSkeleton().Sockets();
    if (socket >= sockets.size()) return math::identity4x4();
    // The offset is on the right, so it applies in the joint's own space before the joint's
    // transform.
    return math::mul(model_[sockets[socket].Joint], sockets[socket].Offset.ToMatrix());
}

void Animator::ComputeSkinningMatrices(std::span<float4x4> out) const {
    const auto inverseBind = GetSkeleton().InverseBindMatrices();
    // Entries of `out` beyond the joint count are left untouched.
    const size_t count = std::min(out.size(), model_.size());
    // The inverse bind matrix takes a vertex from bind space into the joint's space, and model_
    // carries it to the current pose.
    for (size_t j = 0; j < count; ++j) out[j] = math::mul(model_[j], inverseBind[j]);
}

}  // namespace bm
