// Health baking, the death step and the delayed despawn in server and client worlds.
#include "engine/core/LogCapture.h"
#include "game/common/DelayedDespawn.h"
#include "game/match/tests/MatchServerFixture.h"

namespace game::testing {
namespace {

// Checks the health rules on plain values, then the way from death to removal in a server world
// advanced by Tick, and last a client world stepped by hand. A character at or below zero health
// gets a despawn with a delay, and the entity is destroyed once that has run out. The server world
// carries this out; in a client world the same component has no effect.
TEST(HealthTest, DeadAtOrBelowZeroAndBakedAtFullHealthWithShield) {
    Health health;
    const std::pair<float, bool> cases[] = {{0.0f, true}, {-1.0f, true}, {0.01f, false}, {100.0f, false}};
    for (const auto& [value, dead] : cases) {
        health.CurrentHealth = value;
        EXPECT_EQ(health.IsDead(), dead) << value;
    }
    const Health baked = HealthAuthoring{150.0f}.Baked();
    EXPECT_EQ(baked.MaxHealth, 150.0f);
    EXPECT_EQ(baked.CurrentHealth, 150.0f);
    EXPECT_EQ(baked.LastUpdatedHealth, 150.0f);
    EXPECT_EQ(baked.PlayerHealTime, 5.0f);
    EXPECT_TRUE(baked.IsShieldActivated);
    EXPECT_EQ(baked.ShieldTimer, 0.0f);
    EXPECT_FALSE(baked.PlayerDataSent);
}

TEST_F(MatchServerTest, DeadCharacterIsDestroyedInTheTwentyFourthUpdateAfterItsDeath) {
    AddSpawnPoint({0, 0, 0});
    const bm::Entity connection = Connect();
    SendJoin(connection, {});
    Tick(3);
    const bm::Entity character = CharacterOf(connection);
    ASSERT_TRUE(world_.Exists(character));
    world_.GetComponentRW<Health>(character).CurrentHealth = 0.0f;
    Tick();  // death seen: out of the owned list, despawn recorded
    EXPECT_EQ(world_.GetBuffer<S::ClientOwnedEntities>(connection).Length(), 2);
    // A heal after death changes nothing: the despawn stands.
    world_.GetComponentRW<Health>(character).CurrentHealth = 50.0f;
    bm::LogCapture log;
    Tick(24);
    // 1 + 24 = 25 updates have run, counting the one that saw the death. The log already names the
    // character while it still exists, as the destroy is recorded in one update and carried out in
    // a later one.
    EXPECT_TRUE(world_.Exists(character));
    EXPECT_TRUE(log.Contains("[IsServer: True] DelayedDespawnJob : " + std::to_string(character.Index)));
    Tick();
    EXPECT_FALSE(world_.Exists(character));
    EXPECT_EQ(Count<DelayedDespawn>(), 0);
}

TEST_F(MatchServerTest, CharacterOfALeftOwnerStillDespawns) {
    const bm::Entity orphan = world_.Instantiate(characterTemplate_);
    // No connection is made for network id 42, so the death step has to manage without an owner's
    // list to remove the character from.
    world_.AddComponent(orphan, bm::GhostOwner{42});
    world_.GetComponentRW<Health>(orphan).CurrentHealth = -10.0f;
    Tick(27);
    EXPECT_FALSE(world_.Exists(orphan));
}

TEST_F(MatchServerTest, DisabledDespawnPausesAndResumes) {
    const bm::Entity projectile = world_.CreateEntity();
    world_.AddComponent(projectile, DelayedDespawn{0.05f, 0});
    world_.SetEnabled<DelayedDespawn>(projectile, false);
    Tick(30);
    ASSERT_TRUE(world_.Exists(projectile));
    // Thirty disabled updates leave the timer untouched. Once enabled it still needs its full
    // time: the entity is there after 3 updates and gone after the 4th.
    EXPECT_FLOAT_EQ(world_.GetComponent<DelayedDespawn>(projectile).Timer, 0.05f);
    world_.SetEnabled<DelayedDespawn>(projectile, true);
    Tick(3);
    EXPECT_TRUE(world_.Exists(projectile));
    Tick();
    EXPECT_FALSE(world_.Exists(projectile));
}

TEST(DelayedDespawnClientTest, ClientWorldNeverDestroys) {
    bm::World client("ClientWorld", bm::WorldFlags::Game | bm::WorldFlags::Client);
    auto& ecb = client.GetOrCreateSystem<bm::BeginSimulationEntityCommandBufferSystem>();
    auto& despawn = client.GetOrCreateSystem<DelayedDespawnSystem>();
    const bm::Entity rocket = client.CreateEntity();
    client.AddComponent(rocket, DelayedDespawn{0.0f, 0});
    for (int i = 0; i < 10; ++i) {
        client.SetTime(bm::TimeData{i / 60.0, 1.0f / 60.0f});
        // The command buffer plays back first, so a destroy recorded by the despawn system in one
        // pass would take effect in the next, well within the ten.
        ecb.Update();
        despawn.Update();
    }
    EXPECT_TRUE(client.Exists(rocket));
    EXPECT_EQ(client.GetComponent<DelayedDespawn>(rocket).Timer, 0.0f);
}

}  // namespace
}  // namespace game::testing
