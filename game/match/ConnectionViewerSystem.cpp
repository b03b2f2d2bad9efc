// Each connection's viewer: its player's character while it has one, else whatever the connection
// commands if that has a place of its own (a spectator camera), else where it was last seen.
#include "game/match/ConnectionViewerSystem.h"

#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "game/player/ThirdPersonPlayer.h"

#include <span>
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
    // Each connection reads its own target's places and writes only its own viewer: the chunks go
    // side by side on the workers.
    const bm::ComponentLookup<bm::LocalTransform> transforms(world, true);
    const bm::ComponentLookup<ThirdPersonPlayer> players(world, true);
    connections_
        .ScheduleParallelChunks([&transforms, &players](const bm::ChunkView& chunk) {
            const std::span<const bm::CommandTarget> targets = chunk.GetComponents<bm::CommandTarget>();
            const std::span<bm::GhostConnectionPosition> viewers = chunk.GetComponentsRW<bm::GhostConnectionPosition>();
            chunk.ForEachPassing([&](int i) {
                const bm::Entity player = targets[static_cast<size_t>(i)].targetEntity;
                if (player.IsNull()) return;
                bm::GhostConnectionPosition& viewer = viewers[static_cast<size_t>(i)];
                const ThirdPersonPlayer* const thirdPerson = players.TryGet(player);
                const bm::LocalTransform* const character =
                    thirdPerson != nullptr && !thirdPerson->ControlledCharacter.IsNull()
                        ? transforms.TryGet(thirdPerson->ControlledCharacter)
                        : nullptr;
                if (character != nullptr) {
                    viewer.Position = character->Position;
                } else if (const bm::LocalTransform* const own = transforms.TryGet(player)) {
                    viewer.Position = own->Position;
                }
            });
        })
        .Complete();
}

}  // namespace game
