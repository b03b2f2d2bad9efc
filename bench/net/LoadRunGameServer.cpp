// The game load run's server world and its first fill.
#include "bench/net/LoadRunGameServer.h"

#include "bench/net/LoadRunGameplay.h"
#include "engine/character/TrackedTransform.h"
#include "engine/content/EntityScenes.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostSendSettings.h"
#include "engine/net/NetworkStreamDriver.h"
#include "game/common/GameResources.h"
#include "game/match/GameManagementSystem.h"
#include "game/match/NavAgentSystem.h"
#include "game/match/ServerGameSystem.h"
#include "game/player/Health.h"
#include "game/player/OwningPlayer.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/startup/GameProgram.h"
#include "game/startup/ServerConnectionUtils.h"
#include "game/world/SceneLoadRequestSystem.h"

#include <fmt/format.h>

#include <algorithm>
#include <random>

namespace bm::loadrun {

namespace {
// Walks a copy of the world list, so a step that changes the list does not disturb the loop.
void StepAll(float dt) {
    const std::vector<World*> worlds = World::All();
    for (World* world : worlds)
        if (world->IsCreated()) world->Step(dt);
}

// False also for a player entity that no longer exists, so Count puts a character whose owner is
// gone among the humans.
bool IsBot(World& world, Entity player) {
    if (!world.Exists(player) || !world.HasComponent<game::ServerGameSystem::BotComponent>(player)) return false;
    return world.GetComponent<game::ServerGameSystem::BotComponent>(player).IsThisBot;
}
}  // namespace

GameLoadServer::GameLoadServer(const std::filesystem::path& contentRoot, const GameServerOptions& options,
                               std::unique_ptr<INetworkDriverConstructor> drivers)
    : options_(options), content_(contentRoot) {
    // The bakers are registered before EntityScenes gets a pointer to them. It points into this
    // object, as do the bootstrap's world setup and the day-night instance, so the destructor has
    // to take those pointers back.
    game::RegisterGameBakers(bakers_);
    bootstrap_.SetSystemRegistry(&GameLoadRunRegistry());
    bootstrap_.SetDriverConstructor(std::move(drivers));
    bootstrap_.RequestedPlayType = ClientServerBootstrap::PlayType::Server;
    EntityScenes::SetDefaultContent(&content_, &bakers_);

    // What the server-configuration script answers: the bots and the player cap.
    dayNight_.m_GameConfigRef.maxBotCount = options_.bots;
    dayNight_.m_GameConfigRef.maxPlayerAllowed = options_.maxPlayers;
    dayNight_.m_GameConfigRef.delayBetweenPlayers = 0;
    // The table of names stops at kBotTableSize even when more bots are asked for; maxBotCount
    // keeps the full number.
    for (int i = 0; i < options_.bots && i < game::ServerGameSystem::kBotTableSize; ++i)
        dayNight_.m_GameConfigRef.botConfig.push_back({fmt::format("Bot{0}", i), fmt::format("bot-id-{0}", i)});
    // Flagged and published only once the values are filled in, so whoever reads the instance
    // finds the whole configuration.
    dayNight_.DataUpdated = true;
    game::ChangeMaterialProperty::Instance = &dayNight_;
}

GameLoadServer::~GameLoadServer() {
    // The worlds go first, while the content, the bakers and the system registry they were made
    // with are still in place.
    bootstrap_.DisposeAllWorlds();
    World::SetDefaultWorld(nullptr);
    EntityScenes::SetDefaultContent(nullptr, nullptr);
    // Cleared only if it is still this server's, so an instance set by someone else in the
    // meantime survives.
    if (game::ChangeMaterialProperty::Instance == &dayNight_) game::ChangeMaterialProperty::Instance = nullptr;
    bootstrap_.SetSystemRegistry(nullptr);
}

// Each stage needs the one before: the resources give the tick rate and the map's scene, and joins
// open only when the map is loaded. After a failure the worlds made so far stay until the
// destructor disposes of them.
World* GameLoadServer::Start(std::string& error) {
    constexpr float step = 1.0f / 60.0f;
    local_ = &bootstrap_.CreateLocalWorld(game::ServerConnectionUtils::kLocalWorldName);
    World::SetDefaultWorld(local_);
    EntityScenes::LoadSceneAsync(*local_, game::GameProgram::kResourcesScene);
    // At most 30 steps, half a simulated second, and fewer when the resources arrive sooner.
    for (int i = 0; i < 30 && !local_->HasSingleton<game::GameResources>(); ++i) StepAll(step);
    if (!local_->HasSingleton<game::GameResources>()) {
        error = "the game resources did not load";
        return nullptr;
    }
    server_ = &bootstrap_.CreateServerWorld(game::ServerConnectionUtils::kServerWorldName);
    // A copy, so it stays valid while the worlds are stepped further down.
    const game::GameResources resources = local_->GetSingleton<game::GameResources>();
    ClientServerTickRate tickRate = resources.GetClientServerTickRate();
    if (options_.maxTicksPerFrame > 0) tickRate.MaxSimulationStepsPerFrame = options_.maxTicksPerFrame;
    if (options_.snapshotRate > 0) tickRate.NetworkTickRate = options_.snapshotRate;
    // The network stream made a default one with the world: the game's replaces it, as the game's
    // own host request does.
    if (server_->HasSingleton<ClientServerTickRate>()) {
        server_->SetSingleton(tickRate);
    } else {
        server_->AddComponent(server_->CreateEntity(), tickRate);
    }
    // Port 0 lets the system pick a free port, so a run does not depend on a fixed one being
    // unused.
    if (!server_->GetSingleton<NetworkStreamDriver>().Listen(Endpoint::LoopbackIpv4(0))) {
        error = "the server could not listen on 127.0.0.1";
        return nullptr;
    }
    EntityScenes::LoadSceneAsync(*server_, resources.GameResourcesScene);
    EntitySceneReference map;
    // Looked up in the local world, where the resources have already loaded; the server world has
    // only just begun to load its own.
    if (!game::GameManagementSystem::FindMapScene(*local_, static_cast<int32_t>(options_.map), "Host", map)) {
        error = fmt::format("no scene for map {0}", game::MapName(options_.map));
        return nullptr;
    }
    // The join request carries this entity, which ties the opening of joins to this very load.
    const Entity load = game::SceneLoadRequestSystem::CreateSceneLoadRequest(*server_, map);
    server_->AddComponent(server_->CreateEntity(), game::ServerGameSystem::AcceptJoinsOnceScenesLoadedRequest{load});
    // Up to 1200 steps of 1/60 s, 20 simulated seconds, for the map to load.
    for (int i = 0; i < 1200 && !server_->GetSingleton<game::ServerGameSystem::Singleton>().AcceptJoins; ++i) StepAll(step);
    if (!server_->GetSingleton<game::ServerGameSystem::Singleton>().AcceptJoins) {
        error = fmt::format("map {0} did not load", game::MapName(options_.map));
        return nullptr;
    }
    // Checked after the scenes have loaded, so settings that came with them win. The relevancy
    // radius is applied only along with a bit rate: with a rate of 0 it is ignored.
    if (options_.targetBitsPerSecond > 0 && !server_->HasSingleton<GhostSendSettings>()) {
        GhostSendSettings send;
        send.TargetBitsPerSecond = options_.targetBitsPerSecond;
        send.RelevancyRadius = options_.relevancyRadius;
        server_->AddComponent(server_->CreateEntity(), send);
    }
    return server_;
}

// The delays are cut before the server's step so that this step already sees them. Scatter follows
// the step, so a character spawned in it is moved to its spot before the next one.
void GameLoadServer::Frame(float dt) {
    if ((options_.spawnWithoutQueueDelay || !botsFilled_) && server_ != nullptr) {
        server_->Query<game::ServerGameSystem::CharacterSpawnRequest>().ForEach(
            [](game::ServerGameSystem::CharacterSpawnRequest& request) { request.Delay = std::min(request.Delay, 0.0f); });
    }
    if (local_ != nullptr) local_->Step(dt);
    if (server_ == nullptr) return;
    server_->Step(dt);
    Scatter();
    // Stays true once reached, even if bots die later. From then on the queue's delays hold again,
    // unless spawnWithoutQueueDelay is set, and the count is no longer taken every frame.
    if (!botsFilled_) botsFilled_ = Count().botCharacters >= options_.bots;
}

// Does nothing until the navigation system has a mesh. Characters that spawned earlier are not
// lost: they have no recorded version yet, so the first call with a mesh places them.
void GameLoadServer::Scatter() {
    const auto* nav = server_->GetExistingSystem<game::NavAgentSystem>();
    if (nav == nullptr || nav->NavMeshInUse() == nullptr) return;
    if (spots_.empty()) {
        // A spot is the average of a polygon's corners. Off-mesh links are skipped, since they are
        // connections and not ground to stand on.
        nav->NavMeshInUse()->ForEachPolygon([&](const NavMesh::PolygonView& polygon) {
            if (polygon.offMeshLink || polygon.disabled || polygon.outline.empty()) return;
            float3 centre(0.0f);
            for (const float3& corner : polygon.outline) centre += corner;
            spots_.push_back(centre / static_cast<float>(polygon.outline.size()));
        });
        // Mesh order tends to put neighbours side by side; shuffling spreads characters placed one
        // after another. The fixed seed repeats the same order for the same mesh.
        std::shuffle(spots_.begin(), spots_.end(), std::mt19937(17));
        if (spots_.empty()) return;
    }
    // Read-only over the crowd, so the characters already placed are not marked as moved.
    toPlace_.clear();
    server_->Query<const game::ThirdPersonCharacterComponent, const LocalTransform>().ForEach(
        [&](Entity character, const game::ThirdPersonCharacterComponent&, const LocalTransform&) {
            // An entity index is used again after its character is destroyed, with another
            // version. If index 40 was placed at version 1, a respawn there at version 2 does not
            // match and is placed too.
            const auto index = static_cast<size_t>(character.Index);
            if (index < placedVersion_.size() && placedVersion_[index] == character.Version) return;
            toPlace_.push_back(character);
        });
    for (const Entity character : toPlace_) {
        const auto index = static_cast<size_t>(character.Index);
        // New slots start at 0, which stands for no character placed.
        if (placedVersion_.size() <= index) placedVersion_.resize(index + 1, 0);
        placedVersion_[index] = character.Version;
        ++placedCount_;
        // The count has already gone up, so the first character takes spot 1. With 3000 spots the
        // 3000th takes spot 0 and the 3001st shares spot 1. The 0.1 m lift starts it just above
        // the polygon.
        server_->GetComponentRW<LocalTransform>(character).Position =
            spots_[placedCount_ % spots_.size()] + float3(0.0f, 0.1f, 0.0f);
        // Put there, not moved there: its next step starts its tracked poses afresh, so nobody who
        // stood on it where it spawned is carried along or flung at the speed of the jump.
        if (server_->HasComponent<TrackedTransform>(character)) server_->GetComponentRW<TrackedTransform>(character).Tracking = false;
    }
}

// `dead` and `fallen` are counted on top of the bot and human totals, so one character can appear
// in both. All zero before the server world exists.
GameLoadServer::Census GameLoadServer::Count() {
    Census census;
    if (server_ == nullptr) return census;
    World& world = *server_;
    // No map has ground this far down.
    constexpr float kBelowEveryMap = -50.0f;
    world.Query<const game::ThirdPersonCharacterComponent, const game::OwningPlayer, const LocalTransform>().ForEach(
        [&](Entity character, const game::ThirdPersonCharacterComponent&, const game::OwningPlayer& owner, const LocalTransform& at) {
            (IsBot(world, owner.Entity) ? census.botCharacters : census.humanCharacters) += 1;
            // A character without Health is not counted as dead.
            if (world.HasComponent<game::Health>(character) && world.GetComponent<game::Health>(character).IsDead()) ++census.dead;
            if (at.Position.y < kBelowEveryMap) ++census.fallen;
        });
    // Players are counted apart from characters, so the difference between the two shows how many
    // are waiting for one.
    world.Query<const game::ThirdPersonPlayer>().ForEach([&](Entity player, const game::ThirdPersonPlayer&) {
        (IsBot(world, player) ? census.botPlayers : census.humanPlayers) += 1;
    });
    return census;
}

}  // namespace bm::loadrun
