// The fixed tick counter.
#include "game/player/FixedTickSystem.h"

#include "engine/ecs/World.h"

namespace game {

// Creates the counter entity only when the world has none, because the update reads it as a
// singleton.
void FixedTickSystem::OnCreate() {
    bm::World& world = GetWorld();
    const bm::EntityQuery existing =
        world.CreateQuery(bm::QueryDesc().WithAll<Singleton>());
    if (existing.IsEmpty()) {
        const bm::Entity e = world.CreateEntity();
        world.SetName(e, "FixedTickSystem.Singleton");
        world.AddComponent(e, Singleton{0});
    }
}

// The first step takes Tick from 0 to 1.
void FixedTickSystem::OnUpdate() { ++GetWorld().GetSingletonRW<Singleton>().Tick; }

}  // namespace game
