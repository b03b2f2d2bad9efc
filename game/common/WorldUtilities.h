// Small helpers for code that works across worlds: validity, copying entities, and naming roles.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/World.h"

namespace game {

class WorldUtilities {
public:
    // Set and still among the process's created worlds. Only the pointer value is compared, so a
    // reference kept after its world was disposed (and even freed) is safely reported invalid.
    static bool IsValidAndCreated(const bm::World* world);
    // Copies the query's entities, with all their components, into `destination`; the source
    // entities stay.
    static void CopyEntitiesToWorld(bm::World& source, bm::World& destination, const bm::EntityQuery& query);
    static bool IsClientWorld(const bm::World& world);
    static bool IsServerWorld(const bm::World& world);
};

}  // namespace game
