// Adds to the unique-input-tick map every tick whose input differs from the tick before it,
// for the game's input component T.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/CommandCompareSystemGroup.h"
#include "engine/net/InputBufferData.h"
#include "engine/net/NetworkWorlds.h"
#include "engine/net/UniqueInputTickMap.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace bm {

// Default comparison: the input type's operator== (floats by ==, so NaN always differs).
struct InputEquality {
    template <typename T>
    static bool Equal(const T& a, const T& b) {
        return a == b;
    }
};

template <typename T, typename Compare = InputEquality>
class CommandCompareSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) { d.InGroup<CommandCompareSystemGroup>().RunsIn(kNetWorlds); }

    void OnCreate() override {
        buffers_ = GetWorld().template Query<InputBufferData<T>>();
        RequireForUpdate(buffers_);
        RequireForUpdate<UniqueInputTickMap>();
    }

    void OnUpdate() override {
        World& world = GetWorld();
        UniqueInputTicks* map = world.GetSingleton<UniqueInputTickMap>().Value;
        if (map == nullptr) return;
        // Each buffer is read on its own, so the chunks run as parallel jobs; the set is the same
        // whatever the order its ticks arrive in.
        buffers_
            .ScheduleParallelChunks([map](const ChunkView& chunk) {
                UniqueTickBatch batch;
                chunk.ForEachPassing([&](int i) {
                    const auto buffer = chunk.template GetBuffer<InputBufferData<T>>(i);
                    if (buffer.Length() != 0) AddUniqueTicks(std::span<const InputBufferData<T>>(buffer.AsSpan()), batch);
                });
                map->AddAll(batch.ticks);
            })
            .Complete();
    }

    // Slots in order until the first invalid one; a tick is unique unless the slot before it
    // (circularly) holds the tick before or an older one with exactly the same input.
    template <typename Map>
    static void AddUniqueTicks(std::span<const InputBufferData<T>> slots, Map& map) {
        const size_t n = slots.size();
        for (size_t i = 0; i < n; ++i) {
            const auto& current = slots[i];
            if (!current.Tick.IsValid()) break;
            const auto& previous = slots[(i + n - 1) % n];
            const bool unique = !previous.Tick.IsValid() || previous.Tick.IsNewerThan(current.Tick - 1) ||
                                !Compare::Equal(previous.InternalInput, current.InternalInput);
            if (unique) map.Add(current.Tick);
        }
    }

private:
    // A chunk's unique ticks before they go to the shared set. The buffers of a world hold much the
    // same ticks, so a small direct-mapped filter drops most repeats before they cost a lock.
    struct UniqueTickBatch {
        std::array<uint32_t, 128> recent{};
        std::vector<NetworkTick> ticks;
        void Add(NetworkTick tick) {
            const uint32_t raw = tick.SerializedData();
            uint32_t& seen = recent[raw & (recent.size() - 1)];
            if (seen == raw) return;
            seen = raw;
            ticks.push_back(tick);
        }
    };

    EntityQuery buffers_;
};

}  // namespace bm
