// The thin client's join set-up, done with world management's own client-world steps.
#include "game/startup/ThinClientJoinSystem.h"

#include "game/common/GameResources.h"
#include "game/match/GameManagementSystem.h"

namespace game {

void ThinClientJoinSystem::OnCreate() {
    RequireForUpdate<GameResources>();
    RequireForUpdate<GameManagementSystem::JoinRequest>();
}

void ThinClientJoinSystem::OnUpdate() {
    bm::World& world = GetWorld();
    for (const bm::Entity requestEntity : Query<const GameManagementSystem::JoinRequest>().ToEntityArray()) {
        const GameManagementSystem::JoinRequest request = world.GetComponent<GameManagementSystem::JoinRequest>(requestEntity);
        world.DestroyEntity(requestEntity);
        bm::EntitySceneReference mapScene;
        if (GameManagementSystem::FindMapScene(world, request.mapName, "Join", mapScene))
            GameManagementSystem::RequestJoinOnceMapLoaded(world, request, mapScene);
    }
}

}  // namespace game
