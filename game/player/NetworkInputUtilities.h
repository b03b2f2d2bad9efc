// Small helpers for networked input: the current and previous server tick, look angles summed
// with a wrap-around, the wrapped difference of two such sums, and the commands of two ticks
// from an input command buffer.
#pragma once

#include "engine/net/InputBufferData.h"
#include "engine/net/NetworkTime.h"

#include <cmath>
#include <span>

namespace game {

class NetworkInputUtilities {
public:
    NetworkInputUtilities() = delete;

    static void GetCurrentAndPreviousTick(const bm::NetworkTime& networkTime, bm::NetworkTick& currentTick,
                                          bm::NetworkTick& previousTick) {
        currentTick = networkTime.ServerTick;
        previousTick = currentTick;
        previousTick.Decrement();
    }

    // input = (input + addedDelta) mod wrapAroundValue, the remainder taking the dividend's sign.
    static void AddInputDelta(float& input, float addedDelta, float wrapAroundValue) {
        input = std::fmod(input + addedDelta, wrapAroundValue);
    }

    // The inverse of AddInputDelta for values that wrapped at most once between the two ticks.
    static float GetInputDelta(float currentTickValue, float previousTickValue, float wrapAroundValue) {
        float delta = currentTickValue - previousTickValue;
        if (std::fabs(delta) > 0.5f * wrapAroundValue) {
            const float difference = previousTickValue - currentTickValue;
            const float sign = difference > 0.0f ? 1.0f : (difference < 0.0f ? -1.0f : 0.0f);
            delta += sign * wrapAroundValue;
        }
        return delta;
    }

    // Both start as the all-zero command; each is the buffer's command at or before its tick.
    template <typename T>
    static void GetCurrentAndPreviousTickInputs(std::span<const bm::InputBufferData<T>> buffer, bm::NetworkTick currentTick,
                                                bm::NetworkTick previousTick, T& currentTickInputs, T& previousTickInputs) {
        currentTickInputs = T{};
        previousTickInputs = T{};
        bm::InputBufferData<T> slot;
        if (bm::GetDataAtTick<T>(buffer, currentTick, slot)) currentTickInputs = slot.InternalInput;
        if (bm::GetDataAtTick<T>(buffer, previousTick, slot)) previousTickInputs = slot.InternalInput;
    }
};

}  // namespace game
