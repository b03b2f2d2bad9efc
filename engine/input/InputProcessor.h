// Processors change a binding's or an action's value after it is read: Clamp, Scale, ScaleVector2
// and Invert, with the parameters an action map gives them.
#pragma once

#include "engine/input/InputTypes.h"
#include "engine/input/NameAndParameters.h"

#include <optional>
#include <string>
#include <vector>

namespace bm {

struct InputProcessor {
    enum class Kind : uint8_t { Clamp, Scale, ScaleVector2, Invert };

    Kind kind = Kind::Scale;
    float a = 1.0f;  // Clamp: min; Scale: factor; ScaleVector2: x
    float b = 1.0f;  // Clamp: max; ScaleVector2: y

    // Nullopt with `whyNot` for an unknown processor or parameter.
    static std::optional<InputProcessor> From(const NameAndParameters& entry, std::string& whyNot);

    // Scalar processors act on both components of a vector; Clamp bounds a vector's length.
    InputValue Apply(InputValue value) const;
};

std::optional<std::vector<InputProcessor>> ParseProcessors(std::string_view text, std::string& whyNot);
InputValue ApplyProcessors(const std::vector<InputProcessor>& processors, InputValue value);

}  // namespace bm
