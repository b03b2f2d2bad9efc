// Spawn-id matching between real worlds over loopback: the server's copy of a projectile the
// client fired takes over the client's predicted one (no second projectile), the right one of
// two in flight is taken, and a predicted spawn of another kind is left without a match.
#include "engine/net/GhostCollectionStore.h"
#include "engine/net/GhostComponentSerializer.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/GhostReceiveSystem.h"
#include "engine/net/tests/LoopbackFixture.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/PrefabProjectile.h"
#include "game/weapons/ProjectileClassificationSystem.h"
#include "game/weapons/ProjectileSpawnId.h"

#include <gtest/gtest.h>

namespace game::testing {
namespace {

using bm::Entity;

using SpawnIdSerializer =
    bm::GhostComponentSerializer<ProjectileSpawnId, bm::GhostComponentRules{.OwnerSendType = bm::SendToOwnerType::SendToOwner}>;
using ProjectileSerializer = bm::GhostComponentSerializer<PrefabProjectile>;
using WeaponSerializer = bm::GhostComponentSerializer<BaseWeapon>;

// A replicated marker of a predicted entity that is no projectile.
struct OtherPredicted {
    int32_t Value = 0;
};
BM_COMPONENT(OtherPredicted, BM_FIELD(Value));
using OtherSerializer = bm::GhostComponentSerializer<OtherPredicted>;

// Built once on the first call and shared by the tests that follow. The static storage matters
// because SetUp hands out its address, which has to outlive the worlds made from it.
bm::SystemRegistry& ClassificationRegistry() {
    static bm::SystemRegistry registry = [] {
        bm::SystemRegistry r;
        bm::RegisterEcsSystems(r);
        bm::RegisterNetSystems(r);
        r.Add<ProjectileClassificationSystem>();
        return r;
    }();
    return registry;
}

template <typename S>
void AddSerializer(bm::GhostComponentSerializerCollection& c) {
    c.AddDefaultSerializer(S::GetState(bm::GhostSerializerSystemState{}));
}

// The prefab entities of one world. Entity values mean nothing in another world, so server and
// client each keep their own set.
struct Templates {
    Entity weapon, rocket, other;
};

// Each test calls Connect() first, spawns predicted entities on the client, runs a frame, spawns
// the server's counterpart and waits until it shows up on the client. Which client entity it
// became tells whether the match was made.
class ProjectileClassificationTest : public bm::testing_net::LoopbackTest {
protected:
    // The registry is set before Connect() creates the worlds, so that they are built with the
    // classification system in them.
    void SetUp() override {
        LoopbackTest::SetUp();
        bootstrap.SetSystemRegistry(&ClassificationRegistry());
    }

    // Run on both worlds with the same order of serializers and templates, so that a template has
    // the same number on either side: weapon 0, rocket 1, other 2. A new template belongs at the
    // end, or the expected numbers shift.
    static Templates SetUpGhosts(bm::World& w) {
        bm::GhostCollectionStore& store = *w.GetSingleton<bm::GhostCollectionData>().Store;
        AddSerializer<SpawnIdSerializer>(store.Serializers());
        AddSerializer<ProjectileSerializer>(store.Serializers());
        AddSerializer<WeaponSerializer>(store.Serializers());
        AddSerializer<OtherSerializer>(store.Serializers());
        // The Prefab tag keeps the templates out of ordinary queries, which is what lets Count()
        // see live projectiles alone.
        const auto make = [&w](auto... components) {
            const Entity e = w.CreateEntity();
            w.AddComponent<bm::Prefab>(e);
            (w.AddComponent(e, components), ...);
            return e;
        };
        Templates t;
        t.weapon = make(BaseWeapon{});
        t.rocket = make(PrefabProjectile{}, ProjectileSpawnId{});
        t.other = make(OtherPredicted{});
        EXPECT_EQ(store.RegisterTemplate(w, t.weapon, "Weapon"), 0);
        EXPECT_EQ(store.RegisterTemplate(w, t.rocket, "Rocket"), 1);
        EXPECT_EQ(store.RegisterTemplate(w, t.other, "Other"), 2);
        return t;
    }

    void Connect() {
        StartServer();
        serverTemplates = SetUpGhosts(*server);
        client = &bootstrap.CreateClientWorld("OwnerClient");
        clientTemplates = SetUpGhosts(*client);
        client->Step(Step);
        client->GetSingleton<bm::NetworkStreamDriver>().Connect(bm::Endpoint::LoopbackIpv4(port));
        clients.push_back(client);
        // The client needs its network id before anything is spawned, because SpawnOnServer()
        // writes that id into the owner component.
        ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(*client) > 0 && ConnectedCount(*server) == 1; }));
        // The connections are gathered into an array first, since adding a component while
        // iterating would change the set being walked.
        for (const Entity e : server->Query<const bm::NetworkStreamConnection, const bm::NetworkId>().ToEntityArray())
            server->AddComponent<bm::NetworkStreamInGame>(e);
        // The weapon has to exist on both sides before a shot is made: a spawn id names its
        // weapon, and the server's reference must resolve to the client's own copy for two ids to
        // be equal.
        serverWeapon = SpawnOnServer(serverTemplates.weapon);
        ASSERT_TRUE(RunUntil([&] { return !OnClient(serverWeapon).IsNull(); }));
        clientWeapon = OnClient(serverWeapon);
    }

    Entity SpawnOnServer(Entity prefab) {
        const Entity e = server->Instantiate(prefab);
        // The spawn id is serialized for the owner alone, so without this component the client
        // would have no id to match by.
        server->AddComponent(e, bm::GhostOwner{NetworkIdOf(*client)});
        return e;
    }
    Entity ServerRocket(uint32_t spawnId) {
        const Entity e = SpawnOnServer(serverTemplates.rocket);
        server->SetComponent(e, ProjectileSpawnId{serverWeapon, spawnId});
        return e;
    }
    // The client's own shot, as its prediction spawns it.
    Entity PredictedRocket(uint32_t spawnId) {
        const Entity e = client->Instantiate(clientTemplates.rocket);
        client->SetComponent(e, ProjectileSpawnId{clientWeapon, spawnId});
        return e;
    }
    // Finds the client's entity for a server one by ghost id and spawn tick. The result is null
    // while the server entity has no ghost instance yet, and the waiting loops also read null as
    // not yet arrived.
    Entity OnClient(Entity serverEntity) {
        if (!server->HasComponent<bm::GhostInstance>(serverEntity)) return Entity::Null;
        const bm::GhostInstance& g = server->GetComponent<bm::GhostInstance>(serverEntity);
        return client->GetExistingSystem<bm::GhostReceiveSystem>()->FindSpawnedGhost({g.ghostId, g.spawnTick});
    }
    int Count(bm::QueryDesc desc) { return client->CreateQuery(desc).CalculateEntityCount(); }

    // Null until Connect() has run; the spawn and lookup helpers dereference it.
    bm::World* client = nullptr;
    Templates serverTemplates, clientTemplates;
    Entity serverWeapon, clientWeapon;
};

TEST_F(ProjectileClassificationTest, TheServersRocketTakesOverThePredictedOne) {
    Connect();
    const Entity predicted = PredictedRocket(5);
    Frame();
    const Entity rocket = ServerRocket(5);
    ASSERT_TRUE(RunUntil([&] { return !OnClient(rocket).IsNull(); }));
    // The same entity, not just an equal one: the predicted rocket was adopted, so references to
    // it stay valid. Losing PredictedGhostSpawn marks it as confirmed.
    EXPECT_EQ(OnClient(rocket), predicted);
    EXPECT_EQ(Count(bm::QueryDesc().WithAll<PrefabProjectile>()), 1);
    EXPECT_FALSE(client->HasComponent<bm::PredictedGhostSpawn>(predicted));
}

TEST_F(ProjectileClassificationTest, OfTwoInFlightTheMatchingOneIsTaken) {
    Connect();
    const Entity first = PredictedRocket(5);
    const Entity second = PredictedRocket(6);
    Frame();
    // The later of the two is confirmed, so a match that simply took the oldest predicted rocket
    // would fail here. The first must stay predicted, still waiting for its own copy.
    const Entity rocket = ServerRocket(6);
    ASSERT_TRUE(RunUntil([&] { return !OnClient(rocket).IsNull(); }));
    EXPECT_EQ(OnClient(rocket), second);
    EXPECT_TRUE(client->Exists(first));
    EXPECT_TRUE(client->HasComponent<bm::PredictedGhostSpawn>(first));
}

TEST_F(ProjectileClassificationTest, APredictedSpawnOfAnotherKindIsLeftAlone) {
    Connect();
    PredictedRocket(5);  // a live spawn id keeps the matching running
    const Entity predictedOther = client->Instantiate(clientTemplates.other);
    Frame();
    const Entity other = SpawnOnServer(serverTemplates.other);
    ASSERT_TRUE(RunUntil([&] { return !OnClient(other).IsNull(); }));
    // The server's entity arrives as a separate one, because the predicted entity carries no spawn
    // id to compare.
    EXPECT_NE(OnClient(other), predictedOther);
}

// No server rocket with number 9 is made, so nothing can adopt the stray and the client has to
// remove it by itself.
TEST_F(ProjectileClassificationTest, AnUnmatchedPredictedRocketExpires) {
    Connect();
    const Entity stray = PredictedRocket(9);
    EXPECT_TRUE(RunUntil([&] { return !client->Exists(stray); }, 120));
}

}  // namespace
}  // namespace game::testing
