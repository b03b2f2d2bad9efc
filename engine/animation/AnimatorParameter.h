// Animator parameters: the typed values (float, int, bool) game code writes each frame and the
// state machines read. Parameters keep the order their controller declares them in.
#pragma once

#include <cstdint>
#include <string>

namespace bm {

enum class AnimatorParameterType : uint8_t { Float, Int, Bool };

struct AnimatorParameterValue {
    AnimatorParameterType Type = AnimatorParameterType::Float;
    float Float = 0.0f;
    int32_t Int = 0;
    bool Bool = false;

    friend bool operator==(const AnimatorParameterValue&, const AnimatorParameterValue&) = default;
};

struct AnimatorParameterDefinition {
    std::string Name;
    uint32_t NameHash = 0;
    AnimatorParameterValue Default;
};

}  // namespace bm
