// Server match loop: clean-up after ended connections (bots leave with the last human, after
// their scores are posted) and the server world's own shutdown on a disconnect request.
#include "engine/core/Log.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/EndInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/EndSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginPresentationEntityCommandBufferSystem.h"
#include "engine/net/NetworkStreamConnection.h"
#include "game/common/MoveToLocalWorld.h"
#include "game/match/EntityLists.h"
#include "game/match/GameManagementSystem.h"
#include "game/player/PlayerScore.h"
#include "game/match/ServerGameSystem.h"
#include "game/online/GameHostingServerEvents.h"
#include "game/online/ServerMatchServices.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/world/RenderEnvironment.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace game {

// Finds connections whose state has become Disconnected, takes them out of the spawn queues,
// reports the departure and destroys the entities they owned. HandleDisconnect drives this in two
// passes, first over connections without a BotComponent and then over those with one, and hands
// each to CleanUpEndedConnection. The queues and lastQueueMessages_ change at once, while changes
// recorded in the command buffer show in the world only after playback, so a bot connection marked
// Disconnected is picked up by a later call. The last part of HandleDisconnect counts its own
// calls to space out the shutdown of the server world.
int ServerGameSystem::GetActivePlayerCount_WithoutBOT() {
    int count = 0;
    Query<const ThirdPersonPlayer, const BotComponent>().ForEach([&count](const BotComponent& bot) {
        if (!bot.IsThisBot) ++count;
    });
    return count;
}

// A player entity counts as human when it has a BotComponent with IsThisBot false; one with no
// BotComponent is outside the query. After the first hit the remaining chunks are skipped, and a
// world without players gives false.
bool ServerGameSystem::HasHumanPlayer() {
    bool found = false;
    Query<const ThirdPersonPlayer, const BotComponent>().ForEachChunk([&found](const bm::ChunkView& chunk) {
        if (found) return;
        const std::span<const BotComponent> bots = chunk.GetComponents<BotComponent>();
        chunk.ForEachPassing([&](const int index) { found = found || !bots[size_t(index)].IsThisBot; });
    });
    return found;
}

// The connection must still have its ClientOwnedEntities buffer, which is read here without a
// check; the query in HandleDisconnect guarantees it.
void ServerGameSystem::CleanUpEndedConnection(Singleton& singleton, bm::EntityCommandBuffer& ecb, bm::Entity connection) {
    bm::World& world = GetWorld();
    // The FastPass list is searched only when the first removal finds nothing, so at most one
    // entry leaves each pair of queues.
    if (!RemoveFirst(*singleton.PlayerQueue, connection)) RemoveFirst(*singleton.FastPass_PlayerQueue, connection);
    if (!RemoveFirst(*singleton.Player_TimerQueue, connection)) RemoveFirst(*singleton.FastPass_Player_TimerQueue, connection);
    lastQueueMessages_.erase(connection);
    bm::Log::Info("HandleDisconnect : HandleQueue => {0}", singleton.PlayerQueue->size());
    // Runs after the removals so that the ended connection gets no new place or spawn request. Its
    // ConnectionState stays readable until playback, so CheckForPlayerDeathOrQuit still finds it
    // and a full server can give the head of a queue a request without delay.
    HandleQueue(singleton);
    HandleTimerQueue(singleton);
    const auto owned = world.GetBuffer<ClientOwnedEntities>(connection);
    // A character that died and was despawned stays listed; each entity goes once.
    std::vector<bm::Entity> doomed;
    // With entries [A, B, A, C], of which B no longer exists, doomed becomes [A, C].
    for (int i = 0; i < owned.Length(); ++i) {
        const bm::Entity e = owned[i].Entity;
        if (world.Exists(e) && std::find(doomed.begin(), doomed.end(), e) == doomed.end()) doomed.push_back(e);
    }
    for (const bm::Entity e : doomed) ecb.DestroyEntity(e);
    ecb.RemoveComponent<ClientOwnedEntities>(connection);
    ecb.RemoveComponent<bm::ConnectionState>(connection);
    // A real connection that ended was destroyed by the netcode already and lives on only through
    // its cleanup components: taking them away ends it. A bot's fake connection is still alive.
    if (!world.HasComponent<bm::CleanupEntity>(connection)) ecb.DestroyEntity(connection);
}

void ServerGameSystem::HandleDisconnect(Singleton& singleton) {
    bm::World& world = GetWorld();
    auto& ecb = CreateCommandBuffer();
    ServerMatchServices* services = ServerMatchServices::Instance();

    // This also holds on a server with no players at all; both queries below then match nothing.
    if (!HasHumanPlayer()) {
        if (services != nullptr) {
            // Reads the BotComponent copy that HandleSpawnCharacter puts on the character, so a
            // bot without a character entity at this moment posts no score. Each bot found queues
            // one entry per leaderboard.
            Query<const ThirdPersonCharacterComponent, const BotComponent, const PlayerScore>().ForEach(
                [&](const BotComponent& bot, const PlayerScore& score) {
                    if (!bot.IsThisBot) return;
                    for (const char* board : ServerMatchServices::kBotLeaderboards) {
                        services->QueueBotLeaderboardEntry(board, bot.BotId.ToString(), bot.BotStopWatchTimer, score.Kills);
                    }
                });
        }
        // ConnectionState narrows this to the bots' connections, leaving out their characters. The
        // new state is only recorded, so ended(true) further down still reads the old one during
        // this call.
        Query<const BotComponent, const bm::ConnectionState>().ForEach([&](bm::Entity connection, const BotComponent& bot) {
            if (bot.IsThisBot) ecb.SetComponent(connection, bm::ConnectionState{bm::ConnectionState::State::Disconnected});
        });
    }

    // Sorts by the presence of BotComponent, not by its IsThisBot flag. The matches are copied
    // into a vector first, so the clean-up does not run inside the query's iteration.
    const auto ended = [&](bool bots) {
        bm::QueryDesc desc;
        desc.WithAll<bm::ConnectionState, ClientOwnedEntities>();
        if (bots) {
            desc.WithAll<BotComponent>();
        } else {
            desc.WithNone<BotComponent>();
        }
        std::vector<bm::Entity> connections;
        GetEntityQuery(desc).ForEach([&connections](bm::Entity connection, const bm::ConnectionState& state) {
            if (state.CurrentState == bm::ConnectionState::State::Disconnected) connections.push_back(connection);
        });
        return connections;
    };
    for (const bm::Entity connection : ended(false)) {
        bm::Log::Info("CurrentState : {0}", bm::ToString(bm::ConnectionState::State::Disconnected));
        const auto owned = world.GetBuffer<ClientOwnedEntities>(connection);
        const std::string playerId = owned.Length() > 0 ? owned[0].UASId.ToString() : std::string();
        // An empty buffer or a blank id skips the reports only; the connection is cleaned up below
        // either way.
        if (playerId.empty()) {
            bm::Log::Warning("Owned Entities Does Not Have Player Id.");
        } else {
            bm::Log::Info("Attention: Invoking UserLeftServer: Player ({0})", playerId);
            if (GameHostingServerEvents::UserLeftServer.HasSubscribers()) GameHostingServerEvents::UserLeftServer.Invoke(playerId);
            if (services != nullptr) {
                services->HandlePlayerCountAndInGameLeaderboard(playerId);
            } else {
                bm::Log::Warning("[Server] MainMenuScreenManager not found");
            }
            bm::Log::Info("Attention: UserLeftServer Invoked : Player ({0}) has been disconnected from the game.", playerId);
        }
        CleanUpEndedConnection(singleton, ecb, connection);
    }
    // Same steps as for humans, except that bots do not raise the UserLeftServer event.
    for (const bm::Entity connection : ended(true)) {
        bm::Log::Info("CurrentState : {0}", bm::ToString(bm::ConnectionState::State::Disconnected));
        const auto owned = world.GetBuffer<ClientOwnedEntities>(connection);
        const std::string playerId = owned.Length() > 0 ? owned[0].UASId.ToString() : std::string();
        if (playerId.empty()) {
            bm::Log::Warning("[Server] [Bot] Owned Entities Does Not Have Player Id.");
        } else {
            bm::Log::Info("[Server] [Bot] Attention: Invoking UserLeftServer: Player ({0})", playerId);
            if (services != nullptr) {
                services->HandlePlayerCountAndInGameLeaderboard(playerId);
            } else {
                bm::Log::Warning("[Server] [Bot] MainMenuScreenManager not found");
            }
            bm::Log::Info("[Server] [Bot] Attention: UserLeftServer Invoked : Player ({0}) has been disconnected from the game.",
                          playerId);
        }
        CleanUpEndedConnection(singleton, ecb, connection);
    }

    // A connection that ended before joining (or timed out) keeps only its state component; drop
    // it so such husks do not pile up over the server's life.
    const bm::EntityQuery husks = GetEntityQuery(
        bm::QueryDesc().WithAll<bm::ConnectionState, bm::CleanupEntity>().WithNone<ClientOwnedEntities>());
    // Connections cleaned up above keep ClientOwnedEntities until playback, so they do not match
    // here and their state component is not removed a second time.
    for (const bm::Entity husk : husks.ToEntityArray()) ecb.RemoveComponent<bm::ConnectionState>(husk);

    if (!Query<const DisconnectRequest>().IsEmpty()) {
        const bm::EntityQuery environments = Query<const RenderEnvironment>();
        // The call that destroys the environments leaves the counter at 1. The next three calls
        // raise it to 2, 3 and 4, and the one after that sees 4 > 3 and asks for the world's
        // disposal.
        if (!environments.IsEmpty()) {
            world.DestroyEntities(environments);
            singleton.DisconnectionFramesCounter = 0;
        } else if (singleton.DisconnectionFramesCounter > 3) {
            const bm::Entity request = ecb.CreateEntity();
            ecb.AddComponent<GameManagementSystem::DisposeServerWorldRequest>(request);
            ecb.AddComponent<MoveToLocalWorld>(request);
            // Recorded together with the disposal request, so after playback this block stops
            // running and makes no further request.
            ecb.DestroyEntities(Query<const DisconnectRequest>());
        }
        ++singleton.DisconnectionFramesCounter;
    }
}

}  // namespace game
