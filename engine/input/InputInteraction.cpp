// Tap and Hold interactions.
#include "engine/input/InputInteraction.h"

namespace bm {

// Turns parsed entries into Tap and Hold settings and steps each one as a small state machine.
// From sets the kind's default duration first, so that parameters can override it, and one bad
// entry makes the whole list fail. Step takes the control's magnitude and the time, and returns
// one event per call; a press begins at the press point but ends only below the lower release
// point.
std::optional<InputInteraction> InputInteraction::From(const NameAndParameters& entry, std::string& whyNot) {
    InputInteraction interaction;
    if (entry.name == "Tap") {
        interaction.kind = Kind::Tap;
        interaction.duration = kDefaultTapTime;
    } else if (entry.name == "Hold") {
        interaction.kind = Kind::Hold;
        interaction.duration = kDefaultHoldTime;
    } else {
        whyNot = "unknown interaction '" + entry.name + "'";
        return std::nullopt;
    }
    for (const auto& [key, value] : entry.parameters) {
        if (key == "duration") {
            interaction.duration = value;
        } else if (key == "pressPoint") {
            interaction.pressPoint = value;
            interaction.hasPressPoint = true;
        } else {
            whyNot = "interaction '" + entry.name + "' has no parameter '" + key + "'";
            return std::nullopt;
        }
    }
    // A press point of zero would count a resting control as pressed for ever.
    if (!(interaction.duration >= 0.0f) || !(interaction.pressPoint > 0.0f)) {
        // Because the comparisons are negated, a NaN duration or press point is rejected here as
        // well.
        whyNot = "interaction '" + entry.name + "' needs a duration of 0 or more and a press point above 0";
        return std::nullopt;
    }
    return interaction;
}

std::optional<std::vector<InputInteraction>> ParseInteractions(std::string_view text, std::string& whyNot) {
    const auto entries = ParseNameAndParametersList(text, whyNot);
    if (!entries) return std::nullopt;
    std::vector<InputInteraction> interactions;
    for (const NameAndParameters& entry : *entries) {
        const auto interaction = InputInteraction::From(entry, whyNot);
        if (!interaction) return std::nullopt;
        interactions.push_back(*interaction);
    }
    return interactions;
}

InteractionEvent InteractionState::Step(const InputInteraction& interaction, float magnitude, double now) {
    // With the default press point 0.5 the release point is 0.375, so a control that drops to 0.4
    // after being pressed is still held.
    const bool released = magnitude < interaction.ReleasePoint();
    // Means something only in the Started phase; while waiting, the start time is left over from
    // an earlier press.
    const double held = now - startTime_;
    switch (phase_) {
        case Phase::Waiting:
            if (magnitude < interaction.pressPoint) return InteractionEvent::None;
            phase_ = Phase::Started;
            startTime_ = now;
            // A Hold of zero length performs on the press itself, and no Started event comes
            // before it.
            if (interaction.kind == InputInteraction::Kind::Hold && interaction.duration <= 0.0f) {
                phase_ = Phase::Held;
                return InteractionEvent::Performed;
            }
            return InteractionEvent::Started;
        case Phase::Started:
            if (interaction.kind == InputInteraction::Kind::Tap) {
                if (released) {
                    phase_ = Phase::Waiting;
                    return held <= interaction.duration ? InteractionEvent::Performed
                                                        : InteractionEvent::Canceled;
                }
                // For a 0.2 Tap pressed at 1.0, a release at 1.15 performs, while still being
                // pressed at 1.25 cancels. Waiting for release then stops the same long press from
                // starting another tap.
                if (held > interaction.duration) {
                    phase_ = Phase::WaitForRelease;
                    return InteractionEvent::Canceled;
                }
                return InteractionEvent::None;
            }
            // Release is tested before the hold time: a 0.4 Hold pressed at 2.0, pending at 2.39
            // and found released at 2.41 cancels, though 0.41 has passed.
            if (released) {
                phase_ = Phase::Waiting;
                return InteractionEvent::Canceled;
            }
            if (held >= interaction.duration) {
                phase_ = Phase::Held;
                return InteractionEvent::Performed;
            }
            return InteractionEvent::None;
        case Phase::Held:
            if (!released) return InteractionEvent::None;
            phase_ = Phase::Waiting;
            return InteractionEvent::Canceled;
        case Phase::WaitForRelease:
            if (released) phase_ = Phase::Waiting;
            return InteractionEvent::None;
    }
    return InteractionEvent::None;
}

void InteractionState::Reset(const InputInteraction& interaction, float magnitude) {
    // Compares with the release point, as Step does, so a control between the two points must also
    // fall further first. The start time can stay, since the next press sets it.
    phase_ = magnitude < interaction.ReleasePoint() ? Phase::Waiting : Phase::WaitForRelease;
}

}  // namespace bm
