// Adds to the unique-input-tick map every tick whose input differs from the tick before it,
// for the game's input component T.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/CommandCompareSystemGroup.h"
#include "engine/net/InputBufferData.h"
#include "engine/net/NetworkWorlds.h"
#include "engine/net/UniqueInputTickMap.h"

#include <span>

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
        for (const Entity e : buffers_.ToEntityArray()) AddUniqueTicks(world.template GetBuffer<InputBufferData<T>>(e).AsSpan(), *map);
    }

    // Slots in order until the first invalid one; a tick is unique unless the slot before it
    // (circularly) holds the tick before or an older one with exactly the same input.
    static void AddUniqueTicks(std::span<const InputBufferData<T>> slots, UniqueInputTicks& map) {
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
    EntityQuery buffers_;
};

}  // namespace bm
