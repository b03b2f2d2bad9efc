// Two small queries other player and weapon code asks: whether an entity is owned by the local
// client, and whether a linked-entity group already holds an entity.
#pragma once

#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/World.h"

namespace game {

struct PlayerUtilities {
    static bool IsLocalPlayer(bm::Entity entity, bm::World& world);
};

struct EntityHelper {
    static bool ContainsEntity(const bm::DynamicBuffer<bm::LinkedEntityGroup>& group, bm::Entity entity);
};

}  // namespace game
