// Makes InputBufferData<T> a dynamic-buffer element of the entity world for any described input
// type T, and gives the fixed-size ring view of such a buffer.
#pragma once

#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TypeRegistry.h"
#include "engine/net/InputBufferData.h"

#include <cstddef>
#include <span>

namespace bm {

template <typename T>
constexpr auto BmDescribe(detail::TypeTag<InputBufferData<T>>) {
    using Self = InputBufferData<T>;
    return detail::MakeDescription<Self>(detail::RawTypeName<Self>(), Buffer(),
                                         detail::MakeField<NetworkTick>("Tick", offsetof(Self, Tick)),
                                         detail::MakeField<T>("InternalInput", offsetof(Self, InternalInput)));
}

// The buffer as a ring of InputBufferCapacity slots (grown once, new slots invalid).
template <typename T>
std::span<InputBufferData<T>> InputRing(DynamicBuffer<InputBufferData<T>> buffer) {
    if (buffer.Length() != static_cast<int>(InputBufferCapacity)) buffer.Resize(static_cast<int>(InputBufferCapacity));
    return buffer.AsSpan();
}

// Leaves an input as it is: for ApplyInputsForTick where nothing needs sanitising.
struct KeepInput {
    template <typename T>
    bool operator()(T&) const {
        return false;
    }
};

// Writes each target's input for `tick` from its buffer into its input component, then lets
// `sanitize(T&)` (true when it changed the value) fix up the component. An empty buffer (a bot
// driven through the component, another player's entity on a client) leaves the component as it
// is: most targets have one, and this runs for every simulated tick. Each entity reads only its
// own buffer and writes only its own component, so the chunks run as parallel jobs.
template <typename Events, typename T, typename Sanitize = KeepInput>
void ApplyInputsForTick(EntityQuery& targets, NetworkTick tick, Sanitize sanitize = {}) {
    targets
        .ScheduleParallelChunks([tick, sanitize](const ChunkView& chunk) {
            std::span<T> inputs;
            const std::span<const T> current = chunk.template GetComponents<T>();
            chunk.ForEachPassing([&](int i) {
                const auto index = static_cast<size_t>(i);
                T input = current[index];
                bool changed = false;
                auto buffer = chunk.template GetBuffer<InputBufferData<T>>(i);
                if (buffer.Length() != 0) {
                    auto ring = InputRing<T>(buffer);
                    changed = GetInputForTick<Events, T>(std::span<const InputBufferData<T>>(ring), tick, input);
                }
                changed = sanitize(input) || changed;
                if (!changed) return;
                if (inputs.empty()) inputs = chunk.template GetComponentsRW<T>();
                inputs[index] = input;
            });
        })
        .Complete();
}

// Only the sanitising step of ApplyInputsForTick, for a tick that hands out no input.
template <typename T, typename Sanitize>
void SanitizeInputs(EntityQuery& targets, Sanitize sanitize) {
    targets
        .ScheduleParallelChunks([sanitize](const ChunkView& chunk) {
            std::span<T> inputs;
            const std::span<const T> current = chunk.template GetComponents<T>();
            chunk.ForEachPassing([&](int i) {
                T input = current[static_cast<size_t>(i)];
                if (!sanitize(input)) return;
                if (inputs.empty()) inputs = chunk.template GetComponentsRW<T>();
                inputs[static_cast<size_t>(i)] = input;
            });
        })
        .Complete();
}

}  // namespace bm
