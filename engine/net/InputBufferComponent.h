// Makes InputBufferData<T> a dynamic-buffer element of the entity world for any described input
// type T, and gives the fixed-size ring view of such a buffer.
#pragma once

#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TypeRegistry.h"
#include "engine/net/InputBufferData.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// Where each target's command was found the tick before, by chunk and place in the chunk, so the
// next lookup starts there. Only a guess: after entities move it costs a full read of the ring.
struct InputSlotHints {
    std::vector<std::vector<uint8_t>> chunks;
};

// Writes each target's input for `tick` from its buffer into its input component, then lets
// `sanitize(T&)` (true when it changed the value) fix up the component. An empty buffer (a bot
// driven through the component, another player's entity on a client) leaves the component as it
// is: most targets have one, and this runs for every simulated tick. Each entity reads only its
// own buffer and writes only its own component, so the chunks run as parallel jobs.
template <typename Events, typename T, typename Sanitize = KeepInput>
void ApplyInputsForTick(EntityQuery& targets, NetworkTick tick, InputSlotHints& hints, Sanitize sanitize = {}) {
    hints.chunks.resize(static_cast<size_t>(targets.CalculateChunkCount()));
    InputSlotHints* const shared = &hints;
    targets
        .ScheduleParallelChunks([tick, sanitize, shared](const ChunkView& chunk) {
            // Each chunk has its own hint list; chunks added since the resize go without.
            std::vector<uint8_t>* hint = nullptr;
            if (static_cast<size_t>(chunk.IndexInQuery()) < shared->chunks.size()) {
                hint = &shared->chunks[static_cast<size_t>(chunk.IndexInQuery())];
                if (hint->size() < static_cast<size_t>(chunk.Count())) hint->resize(static_cast<size_t>(chunk.Count()), 0);
            }
            std::span<T> inputs;
            const std::span<const T> current = chunk.template GetComponents<T>();
            chunk.ForEachPassing([&](int i) {
                const auto index = static_cast<size_t>(i);
                T input = current[index];
                bool changed = false;
                auto buffer = chunk.template GetBuffer<InputBufferData<T>>(i);
                if (buffer.Length() != 0) {
                    const auto ring = std::span<const InputBufferData<T>>(InputRing<T>(buffer));
                    uint8_t unused = 0;
                    changed = GetInputForTickNear<Events, T>(ring, tick, input, hint ? (*hint)[index] : unused);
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
