// Value processors of bindings and actions.
#include "engine/input/InputProcessor.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace bm {

namespace {

// Builds processors from parsed entries and runs values through them in list order. From checks
// parameter names with this helper before reading them, so a misspelt one is reported rather than
// passed over, and one bad entry fails the whole list. Order matters: 0.8 through Scale by 2 and
// then Clamp to 0..1 gives 1, the other way round 1.6.
bool OnlyKnownParameters(const NameAndParameters& entry, std::initializer_list<std::string_view> known,
                         std::string& whyNot) {
    for (const auto& [key, value] : entry.parameters) {
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            whyNot = "processor '" + entry.name + "' has no parameter '" + key + "'";
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<InputProcessor> InputProcessor::From(const NameAndParameters& entry, std::string& whyNot) {
    InputProcessor processor;
    if (entry.name == "Clamp") {
        if (!OnlyKnownParameters(entry, {"min", "max"}, whyNot)) return std::nullopt;
        processor = InputProcessor{Kind::Clamp, entry.Get("min", 0.0f), entry.Get("max", 0.0f)};
        // std::clamp in Apply needs min not above max. Both default to 0, so a Clamp given only
        // min 0.2 is refused here; equal bounds pass.
        if (processor.a > processor.b) {
            whyNot = "processor 'Clamp' has min above max";
            return std::nullopt;
        }
    } else if (entry.name == "Scale") {
        if (!OnlyKnownParameters(entry, {"factor"}, whyNot)) return std::nullopt;
        processor = InputProcessor{Kind::Scale, entry.Get("factor", 1.0f), 1.0f};
    } else if (entry.name == "ScaleVector2") {
        if (!OnlyKnownParameters(entry, {"x", "y"}, whyNot)) return std::nullopt;
        processor = InputProcessor{Kind::ScaleVector2, entry.Get("x", 1.0f), entry.Get("y", 1.0f)};
    } else if (entry.name == "Invert") {
        if (!OnlyKnownParameters(entry, {}, whyNot)) return std::nullopt;
        processor = InputProcessor{Kind::Invert, 1.0f, 1.0f};
    } else {
        whyNot = "unknown processor '" + entry.name + "'";
        return std::nullopt;
    }
    return processor;
}

InputValue InputProcessor::Apply(InputValue value) const {
    switch (kind) {
        case Kind::Clamp:
            // The signed value is clamped, not its size: with bounds 0.2 to 0.8, an input of -0.5
            // becomes 0.2.
            if (!value.isVector) return InputValue::Scalar(std::clamp(value.value.x, a, b));
            // A zero vector has no direction to stretch and would divide by zero, so it stays zero
            // even when min is above 0. Otherwise (3, 4) with bounds 0 to 1 has length 5 and
            // becomes (0.6, 0.8).
            if (const float length = value.Magnitude(); length > 0.0f) {
                value.value *= std::clamp(length, a, b) / length;
            }
            return value;
        case Kind::Scale:
            value.value *= a;
            return value;
        case Kind::ScaleVector2:
            // A scalar lives in x alone, so its unused y is multiplied by 1 and left as it was.
            value.value *= float2(a, value.isVector ? b : 1.0f);
            return value;
        case Kind::Invert:
            value.value = -value.value;
            return value;
    }
    return value;
}

std::optional<std::vector<InputProcessor>> ParseProcessors(std::string_view text, std::string& whyNot) {
    const auto entries = ParseNameAndParametersList(text, whyNot);
    if (!entries) return std::nullopt;
    std::vector<InputProcessor> processors;
    for (const NameAndParameters& entry : *entries) {
        const auto processor = InputProcessor::From(entry, whyNot);
        if (!processor) return std::nullopt;
        processors.push_back(*processor);
    }
    return processors;
}

InputValue ApplyProcessors(const std::vector<InputProcessor>& processors, InputValue value) {
    // Each result feeds the next processor; an empty list returns the value unchanged.
    for (const InputProcessor& processor : processors) value = processor.Apply(value);
    return value;
}

}  // namespace bm
