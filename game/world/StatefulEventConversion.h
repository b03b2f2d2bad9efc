// Writes merged stateful events into the buffers of both entities of each pair, skipping an
// entity without the buffer and, when asked, one that carries the exclusion tag.
#pragma once

#include "engine/ecs/World.h"
#include "game/world/StatefulSimulationEventBuffers.h"

#include <vector>

namespace game {

template <typename T, typename ExcludeTag>
void ConvertEventStreamToDynamicBuffers(bm::World& world, const std::vector<T>& previous, std::vector<T>& current,
                                        bool useExcludeComponent) {
    std::vector<T> events;
    events.reserve(current.size());
    StatefulSimulationEventBuffers<T>::GetStatefulEvents(previous, current, events, true);
    const auto receives = [&](bm::Entity entity) {
        return world.Exists(entity) && world.HasBuffer<T>(entity) &&
               (!useExcludeComponent || !world.HasComponent<ExcludeTag>(entity));
    };
    for (const T& event : events) {
        if (receives(event.EntityA)) world.GetBuffer<T>(event.EntityA).Add(event);
        if (receives(event.EntityB)) world.GetBuffer<T>(event.EntityB).Add(event);
    }
}

}  // namespace game
