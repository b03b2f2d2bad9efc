// A replicated character and its weapon cross a loopback connection to an owning (predicting)
// and an other (interpolating) client with every replicated field intact and each sending rule
// kept, through the worlds' own registration.
#include "engine/ecs/EcsRegistration.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostCollectionStore.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/GhostReceiveSystem.h"
#include "engine/net/NetSystems.h"
#include "game/wire/GhostComponentSerializers.h"
#include "game/wire/WireFormatSystems.h"
#include "game/wire/tests/WireLoopbackTest.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Each test world holds its own copy of the templates, and entity handles differ between worlds.
// Checks therefore start from a server entity and go through its ghost id to find the matching
// entity on a client.
class WireGhostLoopbackTest : public WireLoopbackTest {
protected:
    // The handles belong to the world that registered them. The test keeps the server's pair to
    // instantiate from; a client's pair is dropped, because its ghosts are looked up through
    // OnClient.
    struct Templates {
        bm::Entity character, weapon;
    };
    // What game code does in every world before it connects: the same templates in one order.
    static Templates RegisterTemplates(bm::World& w) {
        // Checking the returned index makes the order a hard rule: the character must come out as
        // 0 and the weapon as 1 in each world, so a swapped or extra registration fails here and
        // not later as mixed-up fields.
        bm::GhostCollectionStore& store = *w.GetSingleton<bm::GhostCollectionData>().Store;
        Templates t;
        t.character = w.CreateEntity();
        w.AddComponent<bm::Prefab>(t.character);
        w.AddComponent(t.character, Health{});
        w.AddComponent(t.character, PlayerScore{});
        w.AddComponent(t.character, AimAssist{});
        w.AddComponent(t.character, PlayerFinisherState{});
        w.AddComponent(t.character, OwningPlayer{});
        w.AddComponent(t.character, PlayerStateHolder{});
        w.AddComponent(t.character, ActiveWeapon{});
        w.AddComponent(t.character, bm::CharacterBody{});
        w.AddComponent(t.character, bm::TrackedTransform{});
        w.AddComponent(t.character, bm::LocalTransform::FromPosition({0, 0, 0}));
        EXPECT_EQ(store.RegisterTemplate(w, t.character, "Character"), 0);
        t.weapon = w.CreateEntity();
        w.AddComponent<bm::Prefab>(t.weapon);
        w.AddComponent(t.weapon, BaseWeapon{});
        w.AddComponent(t.weapon, WeaponControl{});
        w.AddBuffer<RaycastWeaponVisualProjectileEvent>(t.weapon);
        EXPECT_EQ(store.RegisterTemplate(w, t.weapon, "Weapon"), 1);
        return t;
    }

    // The templates are registered before the world's first step and before Connect, so they are
    // in place by the time the server can send a ghost.
    bm::World& AddGhostClient(const char* name) {
        bm::World& c = bootstrap.CreateClientWorld(name);
        RegisterTemplates(c);
        c.Step(Step);
        c.GetSingleton<bm::NetworkStreamDriver>().Connect(bm::Endpoint::LoopbackIpv4(port));
        clients.push_back(&c);
        return c;
    }

    // The server entity must already carry a GhostInstance, which appears some frames after it is
    // instantiated; the waiting loop below checks for it before calling this. The result is Null
    // until the client has spawned the ghost.
    static bm::Entity OnClient(bm::World& client, bm::World& s, bm::Entity e) {
        const bm::GhostInstance& g = s.GetComponent<bm::GhostInstance>(e);
        return client.GetExistingSystem<bm::GhostReceiveSystem>()->FindSpawnedGhost({g.ghostId, g.spawnTick});
    }
};

TEST_F(WireGhostLoopbackTest, ACharacterCrossesToClientsIntact) {
    StartServer();
    const Templates t = RegisterTemplates(*server);
    bm::World& owner = AddGhostClient("OwnerClient");
    bm::World& other = AddGhostClient("OtherClient");
    // Both ends have to agree before going on: a client may know its id while the server still
    // counts fewer than two connections, and the loop below must find both.
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(owner) > 0 && NetworkIdOf(other) > 0 && ConnectedCount(*server) == 2; }));
    // The query is turned into an array first, since adding a component to an entity changes which
    // entities a live query walks over.
    for (const bm::Entity e : server->Query<const bm::NetworkStreamConnection, const bm::NetworkId>().ToEntityArray())
        server->AddComponent<bm::NetworkStreamInGame>(e);
    // Read from the client instead of assumed to be 1, because the order in which the two clients
    // get their ids is not fixed.
    const int ownerId = NetworkIdOf(owner);

    bm::World& s = *server;
    const bm::Entity weapon = s.Instantiate(t.weapon);
    // Ownership is set on the instance, not the template. It decides which client predicts the
    // ghost and which one the owner-dependent sending rules apply to.
    s.AddComponent(weapon, bm::GhostOwner{ownerId});
    BaseWeapon w;
    w.TotalShotsCount = 12;
    w.IsFiring = true;
    w.cameraRotation = {0, 0.6f, 0, 0.8f};
    w.BulletCount = 30;  // local
    s.SetComponent(weapon, w);
    s.SetComponent(weapon, WeaponControl{true, true, false, false, 3});
    auto shots = s.GetBuffer<RaycastWeaponVisualProjectileEvent>(weapon);
    shots.Add({40, 1, {1, 2, 3}, {0, 1, 0}});
    // An element with nothing but its tick set still has to count, so the receiver must end up
    // with two shots.
    shots.Add({41, 0, {}, {}});

    const bm::Entity character = s.Instantiate(t.character);
    s.AddComponent(character, bm::GhostOwner{ownerId});
    Health h;
    h.CurrentHealth = 75.5f;
    h.HitDirection = {1, 0, 0};
    h.IsShieldActivated = true;
    h.MaxHealth = 100;  // local
    s.SetComponent(character, h);
    PlayerScore score;
    score.Kills = 2;
    score.KilledBy = "alice";
    score.playerRank = 1;
    s.SetComponent(character, score);
    s.SetComponent(character, PlayerFinisherState{false, true, 4, true, false});
    s.SetComponent(character, PlayerStateHolder{6, PlayerStates::Crouch, {1, 2, 3}, true});
    // The reference names a server entity. It has to arrive as the client's own weapon entity, so
    // the weapon is instantiated first.
    s.SetComponent(character, ActiveWeapon{weapon, bm::Entity::Null, 1, bm::Entity::Null});
    bm::CharacterBody body;
    // In thousandths this is 62.5 and -62.5, halfway between two steps, so the checks below also
    // show how the rounding goes.
    body.RelativeVelocity = {0.0625f, 0, -0.0625f};
    body.IsGrounded = true;
    s.SetComponent(character, body);
    bm::TrackedTransform tracked;
    tracked.CurrentFixedRateTransform.pos = {5, 1, -2};
    s.SetComponent(character, tracked);

    // Spawning alone is not enough: if the character arrives before the weapon, its ActiveWeapon
    // reference cannot be resolved yet and reads as Null. The wait ends when both clients hold
    // both ghosts and that link.
    ASSERT_TRUE(RunUntil([&] {
        for (bm::World* c : {&owner, &other}) {
            if (!s.HasComponent<bm::GhostInstance>(character) || !s.HasComponent<bm::GhostInstance>(weapon)) return false;
            const bm::Entity e = OnClient(*c, s, character);
            if (e.IsNull() || OnClient(*c, s, weapon).IsNull()) return false;
            if (c->GetComponent<ActiveWeapon>(e).Entity.IsNull()) return false;
        }
        return true;
    }));
    // The wait above proves the ghosts and one reference; the extra frames give the remaining
    // fields time to be applied on both clients.
    for (int i = 0; i < 10; ++i) Frame();

    for (bm::World* c : {&owner, &other}) {
        SCOPED_TRACE(c->Name());
        const bm::Entity e = OnClient(*c, s, character);
        const bm::Entity cw = OnClient(*c, s, weapon);
        const Health gh = c->GetComponent<Health>(e);
        EXPECT_FLOAT_EQ(gh.CurrentHealth, 75.5f);
        EXPECT_EQ(gh.HitDirection, h.HitDirection);
        EXPECT_TRUE(gh.IsShieldActivated);
        // The server holds 100 here, but the field is not replicated, so the client keeps the 0
        // its own template started with.
        EXPECT_EQ(gh.MaxHealth, 0.0f);
        const PlayerScore gs = c->GetComponent<PlayerScore>(e);
        EXPECT_EQ(gs.Kills, 2);
        EXPECT_EQ(gs.KilledBy, "alice");
        EXPECT_EQ(gs.playerRank, 1);
        EXPECT_EQ(c->GetComponent<PlayerFinisherState>(e).AnimationIndex, 4);
        EXPECT_TRUE(c->GetComponent<PlayerFinisherState>(e).IsInFinisherState);
        const PlayerStateHolder gp = c->GetComponent<PlayerStateHolder>(e);
        EXPECT_EQ(gp.StateIndex, 6u);
        EXPECT_EQ(gp.PlayerCurrentState, PlayerStates::None);
        EXPECT_TRUE(gp.IsIdel);
        // Compared with the client's weapon entity, not the server's, which shows that the
        // reference was translated on arrival.
        EXPECT_EQ(c->GetComponent<ActiveWeapon>(e).Entity, cw);
        EXPECT_EQ(c->GetComponent<ActiveWeapon>(e).WeaponIndex, 1u);
        EXPECT_TRUE(c->GetComponent<AimAssist>(e).LockedTarget.IsNull());
        EXPECT_EQ(c->GetComponent<bm::TrackedTransform>(e).CurrentFixedRateTransform.pos, tracked.CurrentFixedRateTransform.pos);
        const BaseWeapon gw = c->GetComponent<BaseWeapon>(cw);
        EXPECT_EQ(gw.TotalShotsCount, 12u);
        EXPECT_TRUE(gw.IsFiring);
        EXPECT_EQ(gw.cameraRotation, w.cameraRotation);
        EXPECT_EQ(gw.BulletCount, 0u);
        EXPECT_TRUE(c->GetComponent<WeaponControl>(cw).ReloadPressed);
        EXPECT_FALSE(c->GetComponent<WeaponControl>(cw).ShootPressed);
    }
    // The body's velocity reaches only the client that predicts the character.
    const bm::CharacterBody ownerBody = owner.GetComponent<bm::CharacterBody>(OnClient(owner, s, character));
    // 62.5 rounds to the even 62. The expected value repeats the receiver's multiplication by
    // 0.001f, so exact comparison works where a literal 0.062f might differ in the last bit.
    EXPECT_EQ(ownerBody.RelativeVelocity, bm::float3(62 * 0.001f, 0, -62 * 0.001f));
    EXPECT_TRUE(ownerBody.IsGrounded);
    const bm::Entity otherCharacter = OnClient(other, s, character);
    // Whether the interpolated character has this component at all is left open; if it does, it
    // must still hold its default values.
    if (other.HasComponent<bm::CharacterBody>(otherCharacter)) {
        EXPECT_EQ(other.GetComponent<bm::CharacterBody>(otherCharacter).RelativeVelocity, bm::float3(0, 0, 0));
        EXPECT_FALSE(other.GetComponent<bm::CharacterBody>(otherCharacter).IsGrounded);
    }
    // The shots reach every client but the weapon's owner.
    EXPECT_EQ(owner.GetBuffer<RaycastWeaponVisualProjectileEvent>(OnClient(owner, s, weapon)).Length(), 0);
    auto otherShots = other.GetBuffer<RaycastWeaponVisualProjectileEvent>(OnClient(other, s, weapon));
    // An assertion, because the next lines index into the buffer.
    ASSERT_EQ(otherShots.Length(), 2);
    EXPECT_EQ(otherShots[0].Tick, 40u);
    EXPECT_EQ(otherShots[0].EndPoint, bm::float3(1, 2, 3));
}

}  // namespace
}  // namespace game
