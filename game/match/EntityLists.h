// Small helpers for the server game loop's lists of entities (queues, owned entities).
#pragma once

#include "engine/ecs/Entity.h"

#include <algorithm>
#include <vector>

namespace game {

inline bool Contains(const std::vector<bm::Entity>& list, bm::Entity entity) {
    return std::find(list.begin(), list.end(), entity) != list.end();
}

// Removes the first occurrence; true when there was one.
inline bool RemoveFirst(std::vector<bm::Entity>& list, bm::Entity entity) {
    const auto it = std::find(list.begin(), list.end(), entity);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

}  // namespace game
