// Each connection's viewer: its player's character while it has one, else whatever the connection
// commands if that has a place of its own (a spectator camera), else where it was last seen.
#include "game/match/ConnectionViewerSystem.h"

#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "game/player/ThirdPersonPlayer.h"

#include <vector>

namespace game {

void ConnectionViewerSystem::OnCreate() {
    unplaced_ = GetEntityQuery(bm::QueryDesc().WithAll<bm::NetworkId, bm::CommandTarget>().WithNone<bm::GhostConnectionPosition>());
    connections_ = GetEntityQuery(bm::QueryDesc().WithAll<bm::CommandTarget>().WithAllRW<bm::GhostConnectionPosition>());
}

void ConnectionViewerSystem::OnUpdate() {
    bm::World& world = GetWorld();
    if (!unplaced_.IsEmpty()) {
        for (const bm::Entity e : unplaced_.ToEntityArray()) world.AddComponent(e, bm::GhostConnectionPosition{});
    }
    const auto positionOf = [&world](bm::Entity e, bm::float3& out) {
        if (e.IsNull() || !world.Exists(e) || !world.HasComponent<bm::LocalTransform>(e)) return false;
        out = world.GetComponent<bm::LocalTransform>(e).Position;
        return true;
    };
    connections_.ForEach([&](const bm::CommandTarget& target, bm::GhostConnectionPosition& viewer) {
        const bm::Entity player = target.targetEntity;
        bm::float3 at{};
        ThirdPersonPlayer thirdPerson;
        if (!player.IsNull() && world.Exists(player) && world.TryGetComponent(player, thirdPerson) &&
            positionOf(thirdPerson.ControlledCharacter, at)) {
            viewer.Position = at;
        } else if (positionOf(player, at)) {
            viewer.Position = at;
        }
    });
}

}  // namespace game
