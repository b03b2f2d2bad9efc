// An animator controller as content declares it: parameters, weighted layers, each a state
// machine of states (a motion, a speed and an optional speed parameter) and transitions on
// parameter conditions with exit times and blend durations. Shared by every animator using it.
#pragma once

#include "engine/animation/AnimationClip.h"
#include "engine/animation/AnimatorMotion.h"
#include "engine/animation/AnimatorParameter.h"
#include "engine/animation/Skeleton.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

enum class AnimatorConditionMode : uint8_t { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    uint32_t Parameter = 0;
    AnimatorConditionMode Mode = AnimatorConditionMode::If;
    float Threshold = 0.0f;

    bool Holds(const AnimatorParameterValue& value) const;
};

struct AnimatorTransition {
    int32_t From = -1;  // -1: from any state
    uint32_t To = 0;
    std::vector<AnimatorCondition> Conditions;  // all must hold
    std::optional<float> ExitTime;              // normalized time the source must have reached
    float Duration = 0.0f;                      // seconds of cross-fade
    bool CanTransitionToSelf = false;           // any-state transitions only
};

struct AnimatorState {
    std::string Name;
    uint32_t NameHash = 0;
    const AnimatorMotion* Motion = nullptr;
    float Speed = 1.0f;
    std::optional<uint32_t> SpeedParameter;  // float parameter multiplying Speed
};

struct AnimatorLayerDefinition {
    std::string Name;
    float DefaultWeight = 1.0f;
    std::vector<uint8_t> Mask;  // one per joint: 1 where this layer drives the joint
    uint32_t DefaultState = 0;
    std::vector<AnimatorState> States;
    std::vector<AnimatorTransition> Transitions;  // any-state ones first, then in file order
};

class AnimatorController {
public:
    using ClipSource = std::function<std::shared_ptr<const AnimationClip>(std::string_view name)>;

    // Reads {"name", "parameters": [{"name", "type": "float"|"int"|"bool", "default"?}],
    // "layers": [{"name", "weight"?, "mask"? (joints whose subtrees the layer drives),
    // "defaultState", "states": [{"name", "motion", "speed"?, "speedParameter"?}],
    // "transitions": [{"from" ("Any" for any state), "to", "conditions"?, "exitTime"?,
    // "duration"?, "canTransitionToSelf"?}]}]}. A motion is {"clip": name} or
    // {"blendTree": "1D", "parameter", "children": [{"threshold", motion...}]} or
    // {"blendTree": "2D", "parameters": [x, y], "children": [{"position": [x, y], motion...}]}.
    // Throws AnimationContentError when the file is malformed.
    static std::shared_ptr<const AnimatorController> FromJson(const nlohmann::json& json,
                                                              std::shared_ptr<const Skeleton> skeleton,
                                                              const ClipSource& clips);

    const std::string& Name() const { return name_; }
    const Skeleton& GetSkeleton() const { return *skeleton_; }
    const std::shared_ptr<const Skeleton>& SkeletonPointer() const { return skeleton_; }
    std::span<const AnimatorParameterDefinition> Parameters() const { return parameters_; }
    std::optional<size_t> FindParameter(std::string_view name) const;
    std::optional<size_t> FindParameter(uint32_t nameHash) const;
    std::span<const AnimatorLayerDefinition> Layers() const { return layers_; }
    const AnimationClip& Clip(uint32_t index) const { return *clips_[index]; }
    size_t ClipCount() const { return clips_.size(); }

private:
    AnimatorController() = default;
    const AnimatorMotion* ReadMotion(const nlohmann::json& json, const ClipSource& clips, int depth);
    uint32_t ReadParameterRef(const nlohmann::json& json, std::string_view what, AnimatorParameterType type) const;

    std::string name_;
    std::shared_ptr<const Skeleton> skeleton_;
    std::vector<AnimatorParameterDefinition> parameters_;
    std::vector<AnimatorLayerDefinition> layers_;
    std::vector<std::shared_ptr<const AnimationClip>> clips_;
    std::deque<AnimatorMotion> motions_;  // stable addresses for the motion tree
};

}  // namespace bm
