// Weapons over real loopback connections in one process: a server on the beach map and thin
// clients whose commands the test writes. A duel ends in a death, a kill credit and a respawn;
// a shooter behind a slow link hits the target where its screen showed it.
#include "game/match/tests/WeaponLoopbackFixture.h"

namespace game::testing {
namespace {


using WeaponLoopback = WeaponLoopbackFixture;

TEST_F(WeaponLoopback, ADuelEndsInADeathAKillCreditAndARespawn) {
    bm::LogCapture log;
    bm::World& server = HostServer();
    bm::World& ann = ThinClient("Ann", EndpointOf(server));
    bm::World& bob = ThinClient("Bob", EndpointOf(server));
    ASSERT_TRUE(RunUntil([&] {
        return ReadyToFight(server, CharacterOf(server, "Ann")) && ReadyToFight(server, CharacterOf(server, "Bob")) &&
               HasOwnPlayer(ann) && HasOwnPlayer(bob);
    }));
    const bm::Entity annCharacter = CharacterOf(server, "Ann");
    const bm::Entity bobCharacter = CharacterOf(server, "Bob");
    // The server shoots from the camera it gave the character, not from the baked view object.
    const bm::Entity annWeapon = server.GetComponent<ActiveWeapon>(annCharacter).Entity;
    const bm::Entity annCamera = server.GetComponent<ThirdPersonCharacterComponent>(annCharacter).ViewEntity;
    EXPECT_TRUE(server.HasComponent<OrbitCamera>(annCamera));
    EXPECT_EQ(server.GetComponent<WeaponShotSimulationOriginOverride>(annWeapon).Entity, annCamera);

    FaceOff(server, annCharacter, bobCharacter);
    HoldTrigger(ann, true);
    ASSERT_TRUE(RunUntil([&] { return CharacterOf(server, "Bob").IsNull(); }, 900));
    HoldTrigger(ann, false);

    EXPECT_EQ(log.Count("[Server] Ann killed Bob"), 1u);
    const PlayerScore annScore = server.GetComponent<PlayerScore>(annCharacter);
    EXPECT_EQ(annScore.Kills, 1);
    EXPECT_EQ(annScore.KilledPlayer.View(), "Bob");
    EXPECT_EQ(annScore.KilledBy.View(), "Ann");
    if (server.Exists(bobCharacter)) {
        EXPECT_EQ(server.GetComponent<PlayerScore>(bobCharacter).KilledBy.View(), "Ann");
        EXPECT_TRUE(server.GetComponent<Health>(bobCharacter).PlayerDataSent);
    }
    EXPECT_TRUE(server.GetComponent<BaseWeapon>(annWeapon).HitFound);

    // The body goes; Bob asks to come back, as his menu would, and is spawned again.
    ASSERT_TRUE(RunUntil([&] { return !server.Exists(bobCharacter); }));
    bob.AddComponent<ClientGameSystem::HandlePlayerRespwanRequest>(bob.CreateEntity());
    ASSERT_TRUE(RunUntil([&] { return !CharacterOf(server, "Bob").IsNull(); }, 900));
    EXPECT_EQ(log.Count("[Server] Character spawned for Bob"), 2u);
    EXPECT_EQ(server.GetComponent<PlayerScore>(annCharacter).Kills, 1);
}

TEST_F(WeaponLoopback, TheClientPredictsTheServersShotsAndAConfirmedSwapLeavesCleanGroups) {
    bm::World& server = HostServer();
    bm::World& ann = Client("Ann", EndpointOf(server));
    bm::World& bob = ThinClient("Bob", EndpointOf(server));
    ASSERT_TRUE(RunUntil([&] {
        return ReadyToFight(server, CharacterOf(server, "Ann")) && ReadyToFight(server, CharacterOf(server, "Bob")) &&
               !OwnCharacter(ann).IsNull() && HasOwnPlayer(bob);
    }));
    const bm::Entity annOnServer = CharacterOf(server, "Ann");
    FaceOff(server, annOnServer, CharacterOf(server, "Bob"));
    // The turned camera reaches Ann's client with the next snapshots: a shot she predicted before
    // that would go where her old view pointed, and the test would compare a stale prediction.
    for (int frame = 0; frame < 30; ++frame) Frame();
    const bm::Entity annOnClient = OwnCharacter(ann);
    // The client's view of its character is its camera too, so its shots start where the server's do.
    EXPECT_TRUE(ann.HasComponent<OrbitCamera>(ann.GetComponent<ThirdPersonCharacterComponent>(annOnClient).ViewEntity));

    // Both worlds fire the same projectiles in the same directions, to the bit.
    std::map<uint32_t, bm::float3> predicted, authoritative;
    for (int frame = 0; frame < 240; ++frame) {
        HoldTrigger(ann, true);
        Frame();
        RecordShots(ann, ann.GetComponent<ActiveWeapon>(annOnClient).Entity, predicted);
        RecordShots(server, server.GetComponent<ActiveWeapon>(annOnServer).Entity, authoritative);
    }
    HoldTrigger(ann, false);
    int compared = 0;
    for (const auto& [id, direction] : authoritative) {
        const auto found = predicted.find(id);
        if (found == predicted.end()) continue;
        ++compared;
        EXPECT_EQ(std::memcmp(&found->second, &direction, sizeof(direction)), 0) << "projectile " << id;
    }
    EXPECT_GE(compared, 5);
    // A swap through the menus: the server replaces the weapon, both sides drop the old one.
    for (int frame = 0; frame < 90; ++frame) Frame();  // past the server's cool-down
    const bm::Entity oldOnServer = server.GetComponent<ActiveWeapon>(annOnServer).Entity;
    const bm::Entity oldOnClient = ann.GetComponent<ActiveWeapon>(annOnClient).Entity;
    bm::LogCapture log;
    ann.AddComponent(ann.CreateEntity(), HandleWeaponSwapRequest{2});
    ASSERT_TRUE(RunUntil([&] {
        const ActiveWeapon active = ann.GetComponent<ActiveWeapon>(annOnClient);
        return log.Contains("[Debug] [Client] Weapon swap confirmed. New weapon index: 2") && active.WeaponIndex == 2u &&
               active.Entity != oldOnClient && active.PreviousEntity == active.Entity && !ann.Exists(oldOnClient);
    }));
    Frame();  // the owner and parent links are played back at the start of the next update
    const ActiveWeapon serverActive = server.GetComponent<ActiveWeapon>(annOnServer);
    EXPECT_EQ(serverActive.WeaponIndex, 2u);
    EXPECT_FALSE(server.Exists(oldOnServer));
    EXPECT_FALSE(InGroup(server, annOnServer, oldOnServer));
    EXPECT_TRUE(InGroup(server, annOnServer, serverActive.Entity));
    EXPECT_TRUE(GroupIsClean(server, annOnServer));
    const ActiveWeapon clientActive = ann.GetComponent<ActiveWeapon>(annOnClient);
    EXPECT_FALSE(InGroup(ann, annOnClient, oldOnClient));
    EXPECT_TRUE(InGroup(ann, annOnClient, clientActive.Entity));
    EXPECT_TRUE(InGroup(ann, annOnClient, clientActive.GrenadeEntity));
    EXPECT_TRUE(GroupIsClean(ann, annOnClient));
    EXPECT_EQ(ann.GetComponent<WeaponOwner>(clientActive.Entity).Entity, annOnClient);
    EXPECT_EQ(ann.GetComponent<BaseWeapon>(clientActive.Entity).WeaponIndex, 2u);
}

TEST_F(WeaponLoopback, AShooterBehindASlowLinkHitsTheTargetWhereItsScreenShowedIt) {
    // Frames at about the tick rate, so that the link's delay is a few ticks long as in play.
    pause_ = std::chrono::microseconds(16000);
    bm::World& server = HostServer();
    // 50 ms each way between Ann and the server: a round trip of 100 ms.
    bm::NetworkConditionsProxy link(EndpointOf(server), bm::NetworkConditions{50, 0, 0.0f, 1});
    ASSERT_TRUE(link.Start());
    bm::World& ann = ThinClient("Ann", link.LocalEndpoint());
    bm::World& bob = ThinClient("Bob", EndpointOf(server));
    ASSERT_TRUE(RunUntil([&] {
        return ReadyToFight(server, CharacterOf(server, "Ann")) && ReadyToFight(server, CharacterOf(server, "Bob")) &&
               HasOwnPlayer(ann) && HasOwnPlayer(bob);
    }));
    const bm::Entity annOnServer = CharacterOf(server, "Ann");
    const bm::Entity bobOnServer = CharacterOf(server, "Bob");
    FaceOff(server, annOnServer, bobOnServer);
    for (int frame = 0; frame < 60; ++frame) Frame();
    ASSERT_FLOAT_EQ(server.GetComponent<Health>(bobOnServer).CurrentHealth, 100.0f);

    // Ann pulls the trigger. Her weapon is held back until her command is in, so that its first
    // shot leaves four ticks later: just as Bob steps out of the line of fire on the server,
    // while Ann's screen, some 100 ms behind, still shows him in it.
    const bm::Entity weapon = server.GetComponent<ActiveWeapon>(annOnServer).Entity;
    const bm::Entity annPlayer = server.GetComponent<OwningPlayer>(annOnServer).Entity;
    HoldTrigger(ann, true);
    bool pulled = false;
    for (int frame = 0; frame < 120 && !pulled; ++frame) {
        server.GetComponentRW<BaseWeapon>(weapon).ShotTimer = 0.0f;
        Frame();
        pulled = server.GetComponent<ThirdPersonPlayerInputs>(annPlayer).ShootPressed.IsSet();
    }
    ASSERT_TRUE(pulled);
    ASSERT_EQ(server.GetComponent<BaseWeapon>(weapon).TotalShotsCount, 0u);
    EXPECT_GE(server.GetComponent<bm::CommandDataInterpolationDelay>(annPlayer).Delay, 5u);
    BaseWeapon& held = server.GetComponentRW<BaseWeapon>(weapon);
    held.ShotTimer = held.DelayBetweenShots - 3.5f * kStep;
    bm::LocalTransform moved = server.GetComponent<bm::LocalTransform>(bobOnServer);
    moved.Position.x += 3.0f;
    server.SetComponent(bobOnServer, moved);
    for (int frame = 0; frame < 30 && server.GetComponent<BaseWeapon>(weapon).TotalShotsCount < 1; ++frame) Frame();
    HoldTrigger(ann, false);
    EXPECT_GE(server.GetComponent<BaseWeapon>(weapon).TotalShotsCount, 1u);
    EXPECT_NEAR(server.GetComponent<bm::LocalTransform>(bobOnServer).Position.x, moved.Position.x, 0.5f);
    // Hit where Ann saw him, not where he stands now.
    EXPECT_FLOAT_EQ(server.GetComponent<Health>(bobOnServer).CurrentHealth, 70.0f);
    link.Stop();
}

}  // namespace
}  // namespace game::testing
