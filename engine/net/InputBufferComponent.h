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

// Writes each target's input for `tick` from its buffer into its input component, chunk by chunk.
// An empty buffer (a bot driven through the component, another player's entity on a client) leaves
// the component as it is: most targets have one, and this runs for every simulated tick.
template <typename Events, typename T>
void ApplyInputsForTick(EntityQuery& targets, NetworkTick tick) {
    targets.ForEachChunk([&](const ChunkView& chunk) {
        std::span<T> inputs;
        chunk.ForEachPassing([&](int i) {
            auto buffer = chunk.template GetBuffer<InputBufferData<T>>(i);
            if (buffer.Length() == 0) return;
            auto ring = InputRing<T>(buffer);
            T input{};
            if (!GetInputForTick<Events, T>(std::span<const InputBufferData<T>>(ring), tick, input)) return;
            if (inputs.empty()) inputs = chunk.template GetComponentsRW<T>();
            inputs[static_cast<size_t>(i)] = input;
        });
    });
}

}  // namespace bm
