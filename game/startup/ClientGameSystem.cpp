// Client match loop: singleton creation.
#include "game/startup/ClientGameSystem.h"

namespace game {

void ClientGameSystem::OnCreate() {
    bm::World& world = GetWorld();
    const bm::Entity entity = world.CreateEntity();
    world.AddComponent(entity, Singleton{});
    world.SetName(entity, "ClientGameSystem.Singleton");
}

}  // namespace game
