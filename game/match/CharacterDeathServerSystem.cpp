// The death step, on one worker: owned-entity lists of the connections and the despawn record.
#include "game/match/CharacterDeathServerSystem.h"

#include "engine/ecs/BufferLookup.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/net/GhostComponents.h"
#include "game/common/GameResources.h"
#include "game/common/DelayedDespawn.h"
#include "game/player/Health.h"
#include "game/match/ServerGameSystem.h"
#include "game/player/ThirdPersonCharacterComponent.h"

namespace game {

// Finds characters without health left, takes each off its owner's connection list and records a
// DelayedDespawn for it. The list is edited at once, while the component goes through a command
// buffer and appears when that is played back. From then on the query's WithNone leaves the
// character out, which ends its handling here.
void CharacterDeathServerSystem::OnCreate() {
    // The server owns every character, so all of them simulate here; no per-tick filter is needed.
    characters_ = GetEntityQuery(bm::QueryDesc()
                                     .WithAll<ThirdPersonCharacterComponent, bm::GhostOwner, ServerGameSystem::BotComponent>()
                                     .WithAll<Health>()
                                     .WithNone<DelayedDespawn>());
    RequireForUpdate(GetEntityQuery(bm::QueryDesc().WithAll<Health, ThirdPersonCharacterComponent>()));
    RequireForUpdate<ServerGameSystem::Singleton>();
}

void CharacterDeathServerSystem::OnUpdate() {
    bm::World& world = GetWorld();
    bm::EntityCommandBuffer& ecb =
        world.GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
    const float despawnTime = world.GetSingleton<GameResources>().PolledEventsTimeout;
    const ServerGameSystem::ConnectionMap* connections = world.GetSingleton<ServerGameSystem::Singleton>().ConnectionEntityMap;
    const auto ownedLookup = bm::GetBufferLookup<ServerGameSystem::ClientOwnedEntities>(world);
    // One worker rather than a parallel job: the body writes to a command buffer shared by all
    // characters, and to lists that belong to connections, not to the character being visited.
    characters_
        .Schedule([&ecb, despawnTime, connections, ownedLookup](bm::Entity character, const Health& health, const bm::GhostOwner& owner) {
            if (health.CurrentHealth > 0.0f) return;
            // A missing map, connection or list only skips the removal; the character still gets
            // its despawn below.
            if (connections != nullptr) {
                const auto found = connections->find(owner.NetworkId);
                bm::DynamicBuffer<ServerGameSystem::ClientOwnedEntities> owned;
                if (found != connections->end() && ownedLookup.TryGetBuffer(found->second, owned)) {
                    for (int i = 0; i < owned.Length(); ++i) {
                        // Should a character come round again before playback, its entry is
                        // already gone and the loop changes nothing.
                        if (owned[i].Entity != character) continue;
                        owned.RemoveAt(i);
                        // Leaving right after the removal means the shifted indices are never
                        // used.
                        break;
                    }
                }
            }
            ecb.AddComponent(character, DelayedDespawn{despawnTime, 0});
        })
        .Complete();
}

}  // namespace game
