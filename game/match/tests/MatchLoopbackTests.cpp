// A whole match over real loopback connections in one process: a server on the beach map with
// bots, a spectator who then plays and a player, both clients seeing each other's characters in
// their chosen looks, a death and a respawn, and leaving back to the menu; and a finishing move
// from one client's attack input to the victim's death in every world.
#include "engine/character/CharacterSystems.h"
#include "engine/core/LogCapture.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/ClientServerTickRate.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"
#include "game/common/PlayerVisuals.h"
#include "game/match/CharacterAnimationRegistration.h"
#include "game/match/GameManagementSystem.h"
#include "game/match/PlayerFinisherState.h"
#include "game/match/PlayerRegistration.h"
#include "game/player/PlayerScore.h"
#include "game/player/Health.h"
#include "game/match/ServerGameSystem.h"
#include "game/match/client/MatchClientRegistration.h"
#include "game/player/CharacterInitialized.h"
#include "game/player/CharacterLook.h"
#include "game/player/CharacterVisualEntityBuffer.h"
#include "game/player/SpectatorTag.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/player/ThirdPersonPlayerInputs.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/startup/tests/StartupFixture.h"
#include "game/wire/WireFormatSystems.h"
#include "game/world/ChangeMaterialProperty.h"
#include "game/world/SceneLoadRequestSystem.h"

#include <glm/gtc/quaternion.hpp>

#include <chrono>
#include <thread>

namespace game::testing {
namespace {

constexpr int32_t kBeachMap = static_cast<int32_t>(Map::BeachMap);
constexpr int kLookCount = 15;
constexpr int kBotCount = 3;

class MatchLoopbackTest : public StartupFixture {
protected:
    explicit MatchLoopbackTest(int botCount = kBotCount) : botCount_(botCount) {
        RegisterWireFormatSystems(systems_);
        RegisterMatchSystems(systems_);
        // Client worlds as the client program runs them, looks included.
        RegisterMatchClientSystems(systems_);
    }

    void SetUp() override {
        StartupFixture::SetUp();
        // What the day-night behaviour hands the server loop once the configuration fetch answers.
        dayNight_.m_GameConfigRef.maxBotCount = botCount_;
        dayNight_.m_GameConfigRef.maxPlayerAllowed = 10;
        dayNight_.m_GameConfigRef.delayBetweenPlayers = 0;
        for (int i = 0; i < botCount_; ++i)
            dayNight_.m_GameConfigRef.botConfig.push_back({"Bot" + std::to_string(i), "bot-id-" + std::to_string(i)});
        dayNight_.DataUpdated = true;
        ChangeMaterialProperty::Instance = &dayNight_;
    }

    void TearDown() override {
        StartupFixture::TearDown();
        ChangeMaterialProperty::Instance = nullptr;
    }

    // Every world once; a moment of real time lets the loopback datagrams land.
    static void Frame() {
        StepAll();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    static bool RunUntil(const std::function<bool()>& done, int maxFrames = 300) {
        for (int i = 0; i < maxFrames && !done(); ++i) Frame();
        return done();
    }

    // The host path of world management, without a client of its own: the dedicated server's shape.
    bm::World& HostServer(bm::World& local) {
        bm::World& server = bootstrap_.CreateServerWorld(ServerConnectionUtils::kServerWorldName);
        const GameResources resources = local.GetSingleton<GameResources>();
        server.AddComponent(server.CreateEntity(), resources.GetClientServerTickRate());
        EXPECT_TRUE(server.GetSingleton<bm::NetworkStreamDriver>().Listen(bm::Endpoint::LoopbackIpv4(0)));
        bm::EntityScenes::LoadSceneAsync(server, resources.GameResourcesScene);
        bm::EntitySceneReference map;
        EXPECT_TRUE(GameManagementSystem::FindMapScene(local, kBeachMap, "Host", map));
        const bm::Entity load = SceneLoadRequestSystem::CreateSceneLoadRequest(server, map);
        server.AddComponent(server.CreateEntity(), ServerGameSystem::AcceptJoinsOnceScenesLoadedRequest{load});
        return server;
    }

    static uint16_t PortOf(bm::World& server) {
        return server.GetSingleton<bm::NetworkStreamDriver>().Stream->Driver().LocalEndpoint().Port();
    }

    static GameManagementSystem::JoinRequest Join(const char* name, const char* id, uint16_t port, bool spectator, int look) {
        GameManagementSystem::JoinRequest join;
        join.LocalPlayerName = bm::FixedString64Bytes(name);
        join.LocalPlayerId = bm::FixedString64Bytes(id);
        join.EndPoint = bm::Endpoint::LoopbackIpv4(port);
        join.Spectator = spectator;
        join.LocalPlayerVisualIndex = look;
        join.mapName = kBeachMap;
        return join;
    }

    // The shipped character's looks are content; every world numbers its template's looks (the
    // number in the look's x position) as soon as its resources are in, so a test can tell them apart.
    static bool GiveCharacterLooks(bm::World& world) {
        if (!world.HasSingleton<GameResources>()) return false;
        const bm::Entity resources = world.GetSingletonEntity<GameResources>();
        const bm::Entity character = world.GetBuffer<PlayerVisuals>(resources)[0].PlayerVisual;
        const auto visuals = world.GetBuffer<CharacterVisualEntityBuffer>(character);
        EXPECT_EQ(visuals.Length(), kLookCount);
        for (int i = 0; i < visuals.Length(); ++i)
            world.SetComponent(visuals[i].VisualEntity, bm::LocalTransform::FromPosition({float(i), 0.0f, 0.0f}));
        return true;
    }

    static int NetworkIdOf(bm::World& client) {
        int id = 0;
        client.Query<const bm::NetworkId, const bm::NetworkStreamConnection>().ForEach(
            [&](const bm::NetworkId& networkId, const bm::NetworkStreamConnection&) { id = networkId.Value; });
        return id;
    }

    // The live characters a world holds for a network id (bots' ids included).
    static std::vector<bm::Entity> CharactersOf(bm::World& world, int networkId) {
        std::vector<bm::Entity> out;
        world.Query<const ThirdPersonCharacterComponent, const bm::GhostOwner>().ForEach(
            [&](bm::Entity e, const ThirdPersonCharacterComponent&, const bm::GhostOwner& owner) {
                if (owner.NetworkId == networkId) out.push_back(e);
            });
        return out;
    }

    // A client has set the character of `networkId` up, showing only the look numbered `look`.
    static bool ShowsLook(bm::World& client, int networkId, int look) {
        const std::vector<bm::Entity> characters = CharactersOf(client, networkId);
        if (characters.size() != 1 || !client.HasComponent<CharacterInitialized>(characters[0])) return false;
        const auto visuals = client.GetBuffer<CharacterVisualEntityBuffer>(characters[0]);
        if (visuals.Length() != 1) return false;
        const bm::Entity shown = visuals[0].VisualEntity;
        if (!client.Exists(shown) || client.HasComponent<bm::Disabled>(shown)) return false;
        // The shipped looks carry their index; the numbered stand-ins carry it in their x.
        if (client.HasComponent<CharacterLook>(shown)) return client.GetComponent<CharacterLook>(shown).Index == look;
        return client.GetComponent<bm::LocalTransform>(shown).Position.x == float(look);
    }

    int botCount_;
    ChangeMaterialProperty dayNight_;
};

TEST_F(MatchLoopbackTest, SpectatorPlaysBothSeeTheRightLooksDeathRespawnsLeavingReturnsToTheMenu) {
    constexpr int kAnnLook = 3;
    constexpr int kBobLook = 5;
    bm::World& local = LocalWorldWithResources();
    bm::World& server = HostServer(local);
    ASSERT_TRUE(RunUntil([&] {
        GiveCharacterLooks(server);
        return server.GetSingleton<ServerGameSystem::Singleton>().AcceptJoins;
    }));
    const uint16_t port = PortOf(server);
    ASSERT_NE(port, 0);

    // Ann joins through world management as a spectator; Bob in a second client world, playing.
    const bm::Entity request = local.CreateEntity();
    local.AddComponent(request, Join("Ann", "ann-id", port, true, kAnnLook));
    Frame();
    bm::World* ann = FindWorld(ServerConnectionUtils::kClientWorldName);
    ASSERT_NE(ann, nullptr);
    bm::World& bob = bootstrap_.CreateClientWorld("ClientWorld2");
    ASSERT_FALSE(bob.GetSingleton<bm::NetworkStreamDriver>().Connect(bm::Endpoint::LoopbackIpv4(port)).IsNull());
    bm::EntityScenes::LoadSceneAsync(bob, local.GetSingleton<GameResources>().GameResourcesScene);
    bm::EntitySceneReference map;
    ASSERT_TRUE(GameManagementSystem::FindMapScene(local, kBeachMap, "Join", map));
    GameManagementSystem::RequestJoinOnceMapLoaded(bob, Join("Bob", "bob-id", port, false, kBobLook), map);

    int annId = 0, bobId = 0;
    ASSERT_TRUE(RunUntil([&] {
        GiveCharacterLooks(*ann);
        GiveCharacterLooks(bob);
        annId = NetworkIdOf(*ann);
        bobId = NetworkIdOf(bob);
        // World management goes in game once the spectator's stream is in, which may be a frame
        // after the spectator tag arrives.
        return annId > 0 && bobId > 0 && ShowsLook(bob, bobId, kBobLook) &&
               ann->Query<const SpectatorTag>().CalculateEntityCount() == 1 &&
               local.GetSingleton<GameManagementSystem::Singleton>().MenuState == MenuState::InGame;
    }));
    EXPECT_TRUE(CharactersOf(server, annId).empty());

    local.AddComponent<GameManagementSystem::PlayerRoleChangeRequest>(local.CreateEntity());
    ASSERT_TRUE(RunUntil([&] {
        return ShowsLook(*ann, annId, kAnnLook) && ShowsLook(*ann, bobId, kBobLook) && ShowsLook(bob, annId, kAnnLook);
    }));
    EXPECT_EQ(ann->Query<const SpectatorTag>().CalculateEntityCount(), 0);
    // Bob's world was asked too, but a player who already plays gets no second character.
    EXPECT_EQ(CharactersOf(server, bobId).size(), 1u);
    ASSERT_TRUE(RunUntil([&] { return server.GetSingleton<ServerGameSystem::Singleton>().CurrentBotCount == kBotCount; }));
    for (int bot = 0; bot < kBotCount; ++bot) {
        const int botId = ServerGameSystem::kFirstBotNetworkId + bot;
        SCOPED_TRACE(botId);
        EXPECT_TRUE(RunUntil([&] { return CharactersOf(*ann, botId).size() == 1 && CharactersOf(bob, botId).size() == 1; }));
    }

    // A death on the server takes the character off both clients; the respawn brings it back.
    const std::vector<bm::Entity> dying = CharactersOf(server, annId);
    ASSERT_EQ(dying.size(), 1u);
    server.GetComponentRW<Health>(dying[0]).CurrentHealth = 0.0f;
    ASSERT_TRUE(RunUntil([&] {
        return CharactersOf(server, annId).empty() && CharactersOf(*ann, annId).empty() && CharactersOf(bob, annId).empty();
    }));
    local.AddComponent<GameManagementSystem::PlayerRespwanRequest>(local.CreateEntity());
    ASSERT_TRUE(RunUntil([&] { return ShowsLook(*ann, annId, kAnnLook) && ShowsLook(bob, annId, kAnnLook); }));
    EXPECT_EQ(CharactersOf(server, annId).size(), 1u);
    EXPECT_EQ(CharactersOf(server, bobId).size(), 1u);

    // The menu's requests reach every client world of the program, Bob's too (as they reach thin
    // clients): leaving ends Ann's client world and brings the menu back, and the server forgets
    // both players, the bots leaving with the last of them.
    local.AddComponent<GameManagementSystem::DisconnectRequest>(local.CreateEntity());
    ASSERT_TRUE(RunUntil([&] {
        return FindWorld(ServerConnectionUtils::kClientWorldName) == nullptr &&
               local.GetSingleton<GameManagementSystem::Singleton>().MenuState == MenuState::InMenu;
    }));
    EXPECT_TRUE(RunUntil([&] {
        return CharactersOf(server, annId).empty() && CharactersOf(server, bobId).empty() &&
               server.Query<const ServerGameSystem::JoinedClient>().CalculateEntityCount() == 0 &&
               server.Query<const ThirdPersonCharacterComponent>().CalculateEntityCount() == 0;
    }));
}

// Worlds as the programs run them, characters, their control and animation included, and no bots
// to come between the two players.
class FinisherLoopbackTest : public MatchLoopbackTest {
protected:
    FinisherLoopbackTest() : MatchLoopbackTest(0) {
        RegisterCharacterAnimationSystems(systems_);
        bm::RegisterCharacterSystems(systems_);
        RegisterPlayerSystems(systems_);
    }

    // The client's player entity of `networkId`: the one whose input its connection sends.
    static bm::Entity PlayerOf(bm::World& client, int networkId) {
        bm::Entity player;
        client.Query<const ThirdPersonPlayer, const bm::GhostOwner>().ForEach(
            [&](bm::Entity e, const ThirdPersonPlayer&, const bm::GhostOwner& owner) {
                if (owner.NetworkId == networkId) player = e;
            });
        return player;
    }

    static bool DeadIn(bm::World& world, int networkId) {
        const std::vector<bm::Entity> characters = CharactersOf(world, networkId);
        return characters.size() == 1 && world.GetComponent<Health>(characters[0]).IsDead();
    }
};

TEST_F(FinisherLoopbackTest, AnAttackInputNextToAFacingPlayerEndsWithTheVictimDeadOnServerAndClients) {
    bm::World& local = LocalWorldWithResources();
    bm::World& server = HostServer(local);
    ASSERT_TRUE(RunUntil([&] {
        GiveCharacterLooks(server);
        return server.GetSingleton<ServerGameSystem::Singleton>().AcceptJoins;
    }));
    const uint16_t port = PortOf(server);
    bm::EntitySceneReference map;
    ASSERT_TRUE(GameManagementSystem::FindMapScene(local, kBeachMap, "Join", map));
    bm::World& ann = bootstrap_.CreateClientWorld("ClientWorldAnn");
    bm::World& bob = bootstrap_.CreateClientWorld("ClientWorldBob");
    for (bm::World* client : {&ann, &bob}) {
        ASSERT_FALSE(client->GetSingleton<bm::NetworkStreamDriver>().Connect(bm::Endpoint::LoopbackIpv4(port)).IsNull());
        bm::EntityScenes::LoadSceneAsync(*client, local.GetSingleton<GameResources>().GameResourcesScene);
    }
    GameManagementSystem::RequestJoinOnceMapLoaded(ann, Join("Ann", "ann-id", port, false, 0), map);
    GameManagementSystem::RequestJoinOnceMapLoaded(bob, Join("Bob", "bob-id", port, false, 0), map);

    int annId = 0, bobId = 0;
    ASSERT_TRUE(RunUntil([&] {
        GiveCharacterLooks(ann);
        GiveCharacterLooks(bob);
        annId = NetworkIdOf(ann);
        bobId = NetworkIdOf(bob);
        return annId > 0 && bobId > 0 && CharactersOf(server, annId).size() == 1 && CharactersOf(server, bobId).size() == 1 &&
               CharactersOf(ann, bobId).size() == 1 && CharactersOf(bob, bobId).size() == 1;
    }, 600)) << annId << " " << bobId << " " << CharactersOf(server, annId).size() << CharactersOf(server, bobId).size()
             << CharactersOf(ann, bobId).size() << CharactersOf(bob, bobId).size();
    const bm::Entity annInput = PlayerOf(ann, annId);
    ASSERT_FALSE(annInput.IsNull());
    const bm::Entity attacker = CharactersOf(server, annId)[0];
    const bm::Entity victim = CharactersOf(server, bobId)[0];
    // Standing, and past the spawn shield that refuses a finisher.
    ASSERT_TRUE(RunUntil([&] {
        return server.GetComponent<ThirdPersonCharacterControl>(attacker).IsGrounded &&
               !server.GetComponent<Health>(victim).IsShieldActivated;
    }, 600));

    // Bob stands a step in front of Ann, facing her; Ann's client presses attack.
    const bm::LocalTransform at = server.GetComponent<bm::LocalTransform>(attacker);
    bm::float3 facing = at.Forward();
    facing.y = 0.0f;
    facing = glm::normalize(facing);
    server.GetComponentRW<bm::LocalTransform>(victim) =
        bm::LocalTransform::FromPositionRotation(at.Position + facing * 1.2f, glm::quatLookAtLH(-facing, bm::float3(0, 1, 0)));
    bm::LogCapture log;
    ann.GetComponentRW<ThirdPersonPlayerInputs>(annInput).AttackPerformed = true;
    ASSERT_TRUE(RunUntil([&] { return server.GetComponent<PlayerFinisherState>(victim).IsPlayerVictim; }, 120));
    ann.GetComponentRW<ThirdPersonPlayerInputs>(annInput).AttackPerformed = false;
    EXPECT_TRUE(server.GetComponent<PlayerFinisherState>(attacker).IsPlayerAttecker);
    EXPECT_FALSE(server.GetComponent<Health>(victim).IsDead()) << "the victim dies when its animation ends, not at the pairing";

    // The victim's clip runs out on the server: dead there, then in both clients' copies.
    ASSERT_TRUE(RunUntil([&] { return DeadIn(server, bobId) && DeadIn(ann, bobId) && DeadIn(bob, bobId); }, 600));
    EXPECT_EQ(log.Count("[Server] Player Is Dead!"), 1u);
    EXPECT_FALSE(server.GetComponent<Health>(attacker).IsDead());
    EXPECT_FALSE(server.GetComponent<PlayerFinisherState>(victim).IsInFinisherState);
    const PlayerScore score = server.GetComponent<PlayerScore>(attacker);
    EXPECT_EQ(score.Kills, 1);
    EXPECT_EQ(score.Finishers, 1);

    // And the dead character leaves every world.
    EXPECT_TRUE(RunUntil([&] {
        return CharactersOf(server, bobId).empty() && CharactersOf(ann, bobId).empty() && CharactersOf(bob, bobId).empty();
    }, 900));
    EXPECT_EQ(CharactersOf(ann, annId).size(), 1u);
}

}  // namespace
}  // namespace game::testing
