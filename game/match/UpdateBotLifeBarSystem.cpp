// The bot respawn timer. It runs on the bot's player entity: the dead character itself is
// despawned well before the respawn time is up, so its own data cannot carry the count.
#include "game/match/UpdateBotLifeBarSystem.h"

#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "game/player/Health.h"
#include "game/player/ThirdPersonPlayer.h"

#include <algorithm>
#include <atomic>

namespace game {

void UpdateBotLifeBarSystem::OnCreate() {
    RequireForUpdate<ServerGameSystem::Singleton>();
    spawnRequests_ = Query<const ServerGameSystem::CharacterSpawnRequest>();
    respawnRequests_ = Query<const ServerGameSystem::HandleBotRespwanRequest>();
    bots_ = Query<const ThirdPersonPlayer, ServerGameSystem::BotComponent>();
}

void UpdateBotLifeBarSystem::OnUpdate() {
    using BotComponent = ServerGameSystem::BotComponent;
    bm::World& world = GetWorld();
    const ServerGameSystem::Singleton& singleton = world.GetSingleton<ServerGameSystem::Singleton>();
    if (singleton.ConnectionEntityMap == nullptr) return;
    const float deltaTime = Time().DeltaTime;

    // The living bots only reset their count: that runs on the workers. The dead ones, usually
    // few, are handled below on this thread in query order, as before.
    const bm::ComponentLookup<Health> healths = bm::GetComponentLookup<Health>(world, true);
    std::vector<bm::Entity>& dead = dead_;
    dead.assign(size_t(bots_.CalculateEntityCount()), bm::Entity::Null);
    std::atomic<bool> anyDead = false;
    bots_
        .ScheduleParallel([healths, &dead, &anyDead](const bm::Entity entity, const ThirdPersonPlayer& player, BotComponent& bot,
                                                     const bm::EntityIndexInQuery index) {
            if (!bot.IsThisBot || player.ControlledCharacter.IsNull()) return;
            const Health* health = healths.TryGet(player.ControlledCharacter);
            if (health != nullptr && !health->IsDead()) {
                bot.deathTime = 0.0f;
                return;
            }
            dead[size_t(index.Value)] = entity;
            anyDead.store(true, std::memory_order_relaxed);
        })
        .Complete();
    if (!anyDead.load(std::memory_order_relaxed)) return;

    // Bots that already wait for a character must not be queued again. Sorted once, so a crowd
    // of dead bots costs a search each rather than a walk along every queue.
    std::vector<bm::Entity>& waiting = waiting_;
    waiting.clear();
    for (const std::vector<bm::Entity>* queue : {singleton.PlayerQueue, singleton.Player_TimerQueue}) {
        if (queue != nullptr) waiting.insert(waiting.end(), queue->begin(), queue->end());
    }
    spawnRequests_.ForEach(
        [&waiting](const ServerGameSystem::CharacterSpawnRequest& request) { waiting.push_back(request.ForConnection); });
    respawnRequests_.ForEach(
        [&waiting](const ServerGameSystem::HandleBotRespwanRequest& request) { waiting.push_back(request.SourceConnection); });
    std::sort(waiting.begin(), waiting.end());

    bm::EntityCommandBuffer* ecb = nullptr;
    for (const bm::Entity entity : dead) {
        if (entity.IsNull()) continue;
        BotComponent& bot = world.GetComponentRW<BotComponent>(entity);
        const auto found = singleton.ConnectionEntityMap->find(bot.NetworkId);
        if (found == singleton.ConnectionEntityMap->end()) continue;
        const bm::Entity connection = found->second;
        if (std::binary_search(waiting.begin(), waiting.end(), connection)) continue;
        bot.deathTime += deltaTime;
        if (bot.deathTime < m_Timer) continue;
        if (ecb == nullptr) {
            ecb = &world.GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
        }
        ServerGameSystem::HandleBotRespwanRequest request;
        request.SourceConnection = connection;
        request.BotName = bot.BotName;
        request.BotId = bot.BotId;
        request.IsThisBot = bot.IsThisBot;
        request.IsActive = bot.IsActive;
        request.NetworkId = bot.NetworkId;
        ecb->AddComponent(ecb->CreateEntity(), request);
        bot.deathTime = 0.0f;
    }
}

}  // namespace game
