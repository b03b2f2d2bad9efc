// One event an animation evaluation emitted: the hashes of its name and string parameter, and its
// float and int parameters. Game code compares NameHash with AnimationNameHash("...").
#pragma once

#include <cstdint>

namespace bm {

struct AnimationEvent {
    uint32_t NameHash = 0;
    float FloatParameter = 0.0f;
    int32_t IntParameter = 0;
    uint32_t StringParameterHash = 0;

    friend bool operator==(const AnimationEvent&, const AnimationEvent&) = default;
};

}  // namespace bm
