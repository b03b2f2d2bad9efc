// Tap and Hold: interactions decide when a pressed control starts, performs or cancels its action.
// A Tap performs when released within its duration and cancels when held longer; a Hold performs
// once held for its duration and cancels on release.
#pragma once

#include "engine/input/NameAndParameters.h"

#include <optional>
#include <string>
#include <vector>

namespace bm {

struct InputInteraction {
    enum class Kind : uint8_t { Tap, Hold };

    static constexpr float kDefaultTapTime = 0.2f;   // seconds
    static constexpr float kDefaultHoldTime = 0.4f;  // seconds
    static constexpr float kDefaultPressPoint = 0.5f;
    // A pressed control counts as released once it falls below this share of its press point,
    // so an analog trigger resting at the press point does not chatter.
    static constexpr float kReleaseFraction = 0.75f;

    Kind kind = Kind::Tap;
    float duration = kDefaultTapTime;
    float pressPoint = kDefaultPressPoint;
    bool hasPressPoint = false;  // given by the map rather than defaulted

    static std::optional<InputInteraction> From(const NameAndParameters& entry, std::string& whyNot);
    const char* Name() const { return kind == Kind::Tap ? "Tap" : "Hold"; }
    float ReleasePoint() const { return pressPoint * kReleaseFraction; }
};

std::optional<std::vector<InputInteraction>> ParseInteractions(std::string_view text, std::string& whyNot);

enum class InteractionEvent : uint8_t { None, Started, Performed, Canceled };

// The progress of one interaction of one action.
class InteractionState {
public:
    InteractionEvent Step(const InputInteraction& interaction, float magnitude, double now);
    // Back to waiting; a control still pressed must be released before the interaction starts again.
    void Reset(const InputInteraction& interaction, float magnitude);
    bool InProgress() const { return phase_ == Phase::Started; }
    bool Held() const { return phase_ == Phase::Held; }

private:
    enum class Phase : uint8_t { Waiting, Started, Held, WaitForRelease };
    Phase phase_ = Phase::Waiting;
    double startTime_ = 0.0;
};

}  // namespace bm
