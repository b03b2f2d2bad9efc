// Controller reading and condition tests.
#include "engine/animation/AnimatorController.h"

#include "engine/animation/AnimationContentError.h"
#include "engine/animation/AnimationHash.h"
#include "engine/animation/AnimationJson.h"

#include <cmath>

namespace bm {
namespace {

// Blend trees nest (speed over direction); content deeper than this is a mistake.
constexpr int kMaxMotionDepth = 8;
// Float parameters usually hold small integers converted to float (dance and finisher indices);
// this tolerance lets them compare equal without demanding bit-exact content.
constexpr float kEqualsTolerance = 1e-4f;
// Has to agree with the fixed buffer of 32 entries in AnimatorMotion::CollectWeights, which passes
// over children beyond its end. Raising only this limit would load larger trees whose extra
// children never play.
constexpr size_t kMax2DChildren = 32;

AnimatorParameterType ReadType(const nlohmann::json& json) {
    const std::string type = animjson::ReadString(json, "parameter type");
    if (type == "float") return AnimatorParameterType::Float;
    if (type == "int") return AnimatorParameterType::Int;
    if (type == "bool") return AnimatorParameterType::Bool;
    throw AnimationContentError("parameter type " + type + ": expected float, int or bool");
}

AnimatorConditionMode ReadMode(const nlohmann::json& json) {
    const std::string mode = animjson::ReadString(json, "condition mode");
    if (mode == "If") return AnimatorConditionMode::If;
    if (mode == "IfNot") return AnimatorConditionMode::IfNot;
    if (mode == "Greater") return AnimatorConditionMode::Greater;
    if (mode == "Less") return AnimatorConditionMode::Less;
    if (mode == "Equals") return AnimatorConditionMode::Equals;
    if (mode == "NotEqual") return AnimatorConditionMode::NotEqual;
    throw AnimationContentError("condition mode " + mode + ": expected If, IfNot, Greater, Less, Equals or NotEqual");
}

}  // namespace

// Numeric modes compare as float, so an Int value is converted first and integers beyond 2^24 may
// round. If and IfNot look only at the Bool field and the other modes never do, so the caller must
// pair mode and type correctly; FromJson refuses mismatched pairs at load.
bool AnimatorCondition::Holds(const AnimatorParameterValue& value) const {
    const float v = value.Type == AnimatorParameterType::Int ? static_cast<float>(value.Int) : value.Float;
    switch (Mode) {
        case AnimatorConditionMode::If: return value.Bool;
        case AnimatorConditionMode::IfNot: return !value.Bool;
        case AnimatorConditionMode::Greater: return v > Threshold;
        case AnimatorConditionMode::Less: return v < Threshold;
        // With a threshold of 3, a value of 3.00005 still counts as equal while 3.001 does not.
        case AnimatorConditionMode::Equals: return std::abs(v - Threshold) <= kEqualsTolerance;
        case AnimatorConditionMode::NotEqual: return std::abs(v - Threshold) > kEqualsTolerance;
    }
    // Reached only if Mode holds a value outside the enum; such a condition does not hold.
    return false;
}

// Names are compared by hash alone, so two names with the same hash would mean the same parameter.
// FromJson keeps that from happening by refusing a second parameter with a hash already present.
std::optional<size_t> AnimatorController::FindParameter(std::string_view name) const {
    return FindParameter(AnimationNameHash(name));
}

// The result is the position in declaration order, the same index that conditions, blend trees and
// states store. Hashes are unique after loading, so the first match is the only one.
std::optional<size_t> AnimatorController::FindParameter(uint32_t nameHash) const {
    for (size_t i = 0; i < parameters_.size(); ++i) {
        if (parameters_[i].NameHash == nameHash) return i;
    }
    return std::nullopt;
}

// Turns a parameter name into an index once, at load, so blending needs no name lookup. It
// searches parameters_, which must therefore be filled before any motion or state is read. The
// type check matters because CollectWeights reads the Float field without looking at the value's
// type.
uint32_t AnimatorController::ReadParameterRef(const nlohmann::json& json, std::string_view what,
                                              AnimatorParameterType type) const {
    const std::string name = animjson::ReadString(json, what);
    const auto index = FindParameter(name);
    if (!index) throw AnimationContentError(std::string(what) + ": unknown parameter " + name);
    if (parameters_[*index].Default.Type != type) {
        throw AnimationContentError(std::string(what) + ": parameter " + name + " has the wrong type");
    }
    return static_cast<uint32_t>(*index);
}

// Builds a motion tree depth first and returns its root, which motions_ owns. If it throws
// halfway, the nodes made so far stay in motions_ until FromJson drops the whole controller.
const AnimatorMotion* AnimatorController::ReadMotion(const nlohmann::json& json, const ClipSource& clips, int depth) {
    using namespace animjson;
    // A state's own motion has depth 0, so depths 0 to 8 pass: up to nine levels, counting the
    // clip at the bottom.
    if (depth > kMaxMotionDepth) throw AnimationContentError("blend trees nested too deep");
    // The reference must survive the recursive calls below, which append to the same container. A
    // deque keeps its elements in place on emplace_back; a vector could move them and leave this
    // reference and all stored Motion pointers dangling.
    AnimatorMotion& motion = motions_.emplace_back();
    // A motion that has both "clip" and "blendTree" is read as a clip, and its other keys are
    // ignored.
    if (json.contains("clip")) {
        const std::string clipName = ReadString(json["clip"], "clip");
        // States and blend children that play the same clip share one entry in clips_. The
        // comparison uses the name the loaded clip reports, so sharing relies on the source
        // returning a clip named as requested.
        uint32_t index = 0;
        while (index < clips_.size() && clips_[index]->Name() != clipName) ++index;
        if (index == clips_.size()) {
            // Calling an empty std::function would throw std::bad_function_call, so a missing
            // source is treated like a clip that failed to load and gives the content error
            // instead.
            std::shared_ptr<const AnimationClip> clip = clips ? clips(clipName) : nullptr;
            if (!clip) throw AnimationContentError("clip " + clipName + " could not be loaded");
            clips_.push_back(std::move(clip));
        }
        motion.Type = AnimatorMotion::Kind::Clip;
        motion.Clip = index;
        return &motion;
    }
    const std::string kind = ReadString(Require(json, "blendTree"), "blendTree");
    if (kind == "1D") {
        motion.Type = AnimatorMotion::Kind::BlendTree1D;
        motion.ParameterX = ReadParameterRef(Require(json, "parameter"), "blend parameter", AnimatorParameterType::Float);
    } else if (kind == "2D") {
        motion.Type = AnimatorMotion::Kind::BlendTree2D;
        const nlohmann::json& p = RequireArray(json, "parameters");
        if (p.size() != 2) throw AnimationContentError("a 2D blend tree needs two parameters");
        motion.ParameterX = ReadParameterRef(p[0], "blend parameter", AnimatorParameterType::Float);
        motion.ParameterY = ReadParameterRef(p[1], "blend parameter", AnimatorParameterType::Float);
    } else {
        throw AnimationContentError("blendTree " + kind + ": expected 1D or 2D");
    }
    const nlohmann::json& children = RequireArray(json, "children");
    if (children.empty()) throw AnimationContentError("a blend tree needs children");
    if (motion.Type == AnimatorMotion::Kind::BlendTree2D && children.size() > kMax2DChildren) {
        throw AnimationContentError("a 2D blend tree holds at most 32 children");
    }
    for (const nlohmann::json& c : children) {
        AnimatorMotion::Child child;
        if (motion.Type == AnimatorMotion::Kind::BlendTree1D) {
            child.Threshold = ReadFloat(Require(c, "threshold"), "threshold");
            // Strict increase keeps the divisor hi - lo in CollectWeights above zero. Thresholds
            // 0, 1, 1 are refused at the third child.
            if (!motion.Children.empty() && child.Threshold <= motion.Children.back().Threshold) {
                throw AnimationContentError("blend tree thresholds must increase");
            }
        } else {
            const nlohmann::json& pos = RequireArray(c, "position");
            if (pos.size() != 2) throw AnimationContentError("a 2D blend child position has two numbers");
            child.PositionX = ReadFloat(pos[0], "position");
            child.PositionY = ReadFloat(pos[1], "position");
        }
        // The child object carries its motion keys beside "threshold" or "position", so the same
        // object is passed on as the motion.
        child.Motion = ReadMotion(c, clips, depth + 1);
        motion.Children.push_back(child);
    }
    return &motion;
}

// The order of reading is fixed by the references: parameters come before layers, and within a
// layer the states come before the default state and the transitions. Any error throws and
// releases the partly built controller, so callers get a complete one or none.
std::shared_ptr<const AnimatorController> AnimatorController::FromJson(const nlohmann::json& json,
                                                                       std::shared_ptr<const Skeleton> skeleton,
                                                                       const ClipSource& clips) {
    using namespace animjson;
    if (!skeleton) throw AnimationContentError("a controller needs a skeleton");
    // The constructor is private, which std::make_shared could not call.
    std::shared_ptr<AnimatorController> c(new AnimatorController());
    c->name_ = ReadString(Require(json, "name"), "name");
    c->skeleton_ = std::move(skeleton);

    for (const nlohmann::json& p : OptionalArray(json, "parameters")) {
        AnimatorParameterDefinition def;
        def.Name = ReadString(Require(p, "name"), "parameter name");
        def.NameHash = AnimationNameHash(def.Name);
        // The test is on the hash, so a different name that happens to hash alike is refused with
        // the same message.
        if (def.Name.empty() || c->FindParameter(def.NameHash)) {
            throw AnimationContentError("parameter " + def.Name + ": empty or listed twice");
        }
        def.Default.Type = ReadType(Require(p, "type"));
        if (p.contains("default")) {
            const nlohmann::json& d = p["default"];
            switch (def.Default.Type) {
                case AnimatorParameterType::Float: def.Default.Float = ReadFloat(d, def.Name); break;
                case AnimatorParameterType::Int:
                    // A number written as 1.0 is not an integer to the JSON library and is refused
                    // here. Without a "default" key the value stays 0 or false.
                    if (!d.is_number_integer()) throw AnimationContentError(def.Name + ": default must be an integer");
                    def.Default.Int = d.get<int32_t>();
                    break;
                case AnimatorParameterType::Bool: def.Default.Bool = ReadBool(p, "default", false); break;
            }
        }
        c->parameters_.push_back(std::move(def));
    }

    // The `skeleton` argument was moved from above and is null by now, so joints are read through
    // the controller's own pointer.
    const Skeleton& sk = *c->skeleton_;
    for (const nlohmann::json& l : RequireArray(json, "layers")) {
        AnimatorLayerDefinition layer;
        layer.Name = ReadString(Require(l, "name"), "layer name");
        layer.DefaultWeight = std::clamp(ReadFloat(l, "weight", 1.0f), 0.0f, 1.0f);
        // Without a "mask" key the layer drives every joint. With one, all joints start at 0 and
        // each listed joint switches on itself and everything below it, so an empty list drives
        // none. Overlapping subtrees do no harm, as entries are only ever set to 1.
        layer.Mask.assign(sk.JointCount(), l.contains("mask") ? 0 : 1);
        for (const nlohmann::json& m : OptionalArray(l, "mask")) {
            const std::string jointName = ReadString(m, "mask");
            const auto joint = sk.FindJoint(jointName);
            if (!joint) throw AnimationContentError("layer " + layer.Name + ": unknown mask joint " + jointName);
            for (size_t j = 0; j < sk.JointCount(); ++j) {
                if (sk.IsInSubtree(j, *joint)) layer.Mask[j] = 1;
            }
        }
        for (const nlohmann::json& s : RequireArray(l, "states")) {
            AnimatorState state;
            state.Name = ReadString(Require(s, "name"), "state name");
            state.NameHash = AnimationNameHash(state.Name);
            for (const AnimatorState& other : layer.States) {
                if (other.Name == state.Name) throw AnimationContentError("state " + state.Name + " is listed twice");
            }
            state.Motion = c->ReadMotion(Require(s, "motion"), clips, 0);
            state.Speed = ReadFloat(s, "speed", 1.0f);
            if (s.contains("speedParameter")) {
                state.SpeedParameter = c->ReadParameterRef(s["speedParameter"], "speedParameter", AnimatorParameterType::Float);
            }
            layer.States.push_back(std::move(state));
        }
        if (layer.States.empty()) throw AnimationContentError("layer " + layer.Name + " has no states");
        // Looks names up in this layer only, and needs its state list complete. That is why
        // transitions are read after all states and may lead to a state listed later.
        const auto stateIndex = [&layer](const nlohmann::json& name, std::string_view what) {
            const std::string n = ReadString(name, what);
            for (size_t i = 0; i < layer.States.size(); ++i) {
                if (layer.States[i].Name == n) return static_cast<int32_t>(i);
            }
            throw AnimationContentError("layer " + layer.Name + ": unknown state " + n);
        };
        layer.DefaultState = static_cast<uint32_t>(stateIndex(Require(l, "defaultState"), "defaultState"));

        std::vector<AnimatorTransition> fromAny;
        std::vector<AnimatorTransition> fromState;
        for (const nlohmann::json& t : OptionalArray(l, "transitions")) {
            AnimatorTransition transition;
            // "Any" is matched exactly, including case, and is tested before state names. A state
            // with that name therefore cannot be given as the source of a transition.
            const bool any = ReadString(Require(t, "from"), "from") == "Any";
            transition.From = any ? -1 : stateIndex(t["from"], "from");
            transition.To = static_cast<uint32_t>(stateIndex(Require(t, "to"), "to"));
            // Negative durations become 0.
            transition.Duration = std::max(0.0f, ReadFloat(t, "duration", 0.0f));
            // An absent or null exit time leaves the optional empty, which is distinct from an
            // exit time of 0.
            if (t.contains("exitTime") && !t["exitTime"].is_null()) transition.ExitTime = ReadFloat(t["exitTime"], "exitTime");
            transition.CanTransitionToSelf = ReadBool(t, "canTransitionToSelf", false);
            for (const nlohmann::json& cond : OptionalArray(t, "conditions")) {
                AnimatorCondition condition;
                condition.Mode = ReadMode(Require(cond, "mode"));
                const std::string paramName = ReadString(Require(cond, "parameter"), "condition parameter");
                const auto param = c->FindParameter(paramName);
                if (!param) throw AnimationContentError("condition: unknown parameter " + paramName);
                const AnimatorParameterType type = c->parameters_[*param].Default.Type;
                const bool boolMode = condition.Mode == AnimatorConditionMode::If || condition.Mode == AnimatorConditionMode::IfNot;
                // Both sides must agree: If on a Bool passes, Greater on an Int passes, but If on
                // a Float or Less on a Bool is refused. Holds would otherwise test a field that
                // the parameter does not use.
                if (boolMode != (type == AnimatorParameterType::Bool)) {
                    throw AnimationContentError("condition on " + paramName + ": mode does not suit its type");
                }
                condition.Parameter = static_cast<uint32_t>(*param);
                // Without a threshold the comparison is against 0, so a bare Greater means above
                // zero.
                condition.Threshold = ReadFloat(cond, "threshold", 0.0f);
                transition.Conditions.push_back(condition);
            }
            // An empty condition list has nothing that can fail, so without an exit time nothing
            // would hold the transition back.
            if (transition.Conditions.empty() && !transition.ExitTime) {
                throw AnimationContentError("layer " + layer.Name + ": a transition needs conditions or an exit time");
            }
            (any ? fromAny : fromState).push_back(std::move(transition));
        }
        // File order survives within each group. Idle to Walk, Any to Hit, Walk to Run is stored
        // as Any to Hit, Idle to Walk, Walk to Run.
        layer.Transitions = std::move(fromAny);
        layer.Transitions.insert(layer.Transitions.end(), fromState.begin(), fromState.end());
        c->layers_.push_back(std::move(layer));
    }
    if (c->layers_.empty()) throw AnimationContentError("a controller needs at least one layer");
    return c;
}

}  // namespace bm
