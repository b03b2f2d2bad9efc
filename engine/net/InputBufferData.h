// The input command buffer of a player entity: a ring of (tick, input) slots, each invalid until
// a command is stored in it, plus the operations on it that both ends use. Works on any contiguous
// storage (the entity's dynamic buffer, or a plain array in tests).
#pragma once

#include "engine/net/NetworkTick.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

namespace bm {

template <typename T>
struct InputBufferData {
    NetworkTick Tick;
    T InternalInput{};
};

// Slots of every input command buffer: a little over a second of ticks at 60 Hz.
inline constexpr size_t InputBufferCapacity = 64;

// The game's event arithmetic for its input type (the press counters of InputEvent fields).
template <typename Events, typename T>
concept InputEventHelper = requires(T& input, const T& other) {
    Events::IncrementEvents(input, other);
    Events::DecrementEvents(input, other);
};

// Stores input for tick: replaces the slot that already holds tick, else takes the first invalid
// slot, else the slot with the oldest tick. An input older than every slot of a full ring is
// dropped (false): it could only displace a newer one.
template <typename T>
bool AddCommandData(std::span<InputBufferData<T>> ring, NetworkTick tick, const T& input) {
    if (ring.empty() || !tick.IsValid()) return false;
    size_t target = ring.size();
    size_t oldest = ring.size();
    for (size_t i = 0; i < ring.size(); ++i) {
        const NetworkTick slot = ring[i].Tick;
        if (slot == tick) {
            target = i;
            break;
        }
        if (!slot.IsValid()) {
            if (target == ring.size()) target = i;
            continue;
        }
        if (oldest == ring.size() || ring[oldest].Tick.IsNewerThan(slot)) oldest = i;
    }
    if (target == ring.size()) {
        if (oldest == ring.size() || ring[oldest].Tick.IsNewerThan(tick)) return false;
        target = oldest;
    }
    ring[target].Tick = tick;
    ring[target].InternalInput = input;
    return true;
}

// The newest command at or before tick; false when there is none.
template <typename T>
bool GetDataAtTick(std::span<const InputBufferData<T>> ring, NetworkTick tick, InputBufferData<T>& out) {
    const InputBufferData<T>* best = nullptr;
    for (const auto& slot : ring) {
        if (!slot.Tick.IsValid() || slot.Tick.IsNewerThan(tick)) continue;
        if (best == nullptr || slot.Tick.IsNewerThan(best->Tick)) best = &slot;
    }
    if (best == nullptr) return false;
    out = *best;
    return true;
}

namespace detail {

// The lookup of GetInputForTick; the slot of the command it used, or ring.size() for none.
template <typename Events, typename T>
size_t InputForTickSlot(std::span<const InputBufferData<T>> ring, NetworkTick tick, T& input) {
    // Both lookups in one pass over the ring (it runs per predicted tick and entity): the newest
    // command at or before tick, and the newest at or before the tick before it.
    const NetworkTick before = tick - 1;
    const InputBufferData<T>* current = nullptr;
    const InputBufferData<T>* previous = nullptr;
    for (const auto& slot : ring) {
        if (!slot.Tick.IsValid() || slot.Tick.IsNewerThan(tick)) continue;
        if (current == nullptr || slot.Tick.IsNewerThan(current->Tick)) current = &slot;
        if (slot.Tick.IsNewerThan(before)) continue;
        if (previous == nullptr || slot.Tick.IsNewerThan(previous->Tick)) previous = &slot;
    }
    if (current == nullptr) return ring.size();
    input = current->InternalInput;
    if (current->Tick != tick) {
        Events::DecrementEvents(input, current->InternalInput);
    } else if (previous != nullptr) {
        Events::DecrementEvents(input, previous->InternalInput);
    }
    return static_cast<size_t>(current - ring.data());
}

}  // namespace detail

// Client side: stores this tick's input with the counts of the input stored before it added in,
// so stored counts only grow.
template <typename Events, typename T>
    requires InputEventHelper<Events, T>
void StoreInputForTick(std::span<InputBufferData<T>> ring, NetworkTick tick, T input) {
    InputBufferData<T> last;
    if (GetDataAtTick(std::span<const InputBufferData<T>>(ring), tick - 1, last))
        Events::IncrementEvents(input, last.InternalInput);
    AddCommandData(ring, tick, input);
}

// The command the simulation runs at tick, with counts turned back into presses in that tick.
// When tick itself is missing the newest older command is repeated with no presses, since those
// were handed out already. False when the ring holds nothing at or before tick.
template <typename Events, typename T>
    requires InputEventHelper<Events, T>
bool GetInputForTick(std::span<const InputBufferData<T>> ring, NetworkTick tick, T& input) {
    return detail::InputForTickSlot<Events, T>(ring, tick, input) != ring.size();
}

// GetInputForTick, looking first at the few slots around `hint` (where the command of the tick
// before was found, as this leaves it) for the tick and the tick before it. Every writer of a
// ring goes through AddCommandData, so a tick is in at most one slot and finding both settles
// the lookup; otherwise the whole ring is read. The hint is only a guess: any value is safe.
template <typename Events, typename T>
    requires InputEventHelper<Events, T>
bool GetInputForTickNear(std::span<const InputBufferData<T>> ring, NetworkTick tick, T& input, uint8_t& hint) {
    const size_t n = ring.size();
    if (n == 0) return false;
    const auto near = [&](NetworkTick wanted, size_t from) {
        for (const size_t step : {size_t{0}, size_t{1}, n - 1, size_t{2}, n - 2}) {
            const size_t i = (from + step) % n;
            if (ring[i].Tick == wanted) return i;
        }
        return n;
    };
    const size_t current = near(tick, hint % n);
    const size_t previous = current == n ? n : near(tick - 1, current);
    if (previous != n) {
        input = ring[current].InternalInput;
        Events::DecrementEvents(input, ring[previous].InternalInput);
        hint = static_cast<uint8_t>(current);
        return true;
    }
    const size_t found = detail::InputForTickSlot<Events, T>(ring, tick, input);
    if (found == n) return false;
    hint = static_cast<uint8_t>(found);
    return true;
}

}  // namespace bm
