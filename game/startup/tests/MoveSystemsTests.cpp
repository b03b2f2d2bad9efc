// Moving request entities between the local world and the client and server worlds.
#include "StartupFixture.h"

#include "game/common/MoveToClientWorld.h"
#include "game/common/MoveToLocalWorld.h"
#include "game/common/MoveToServerWorld.h"
#include "game/match/GameManagementSystem.h"

namespace game::testing {
namespace {

// Carries a number from one world to another so that the tests can tell where a request entity
// ended up. Each test creates its worlds, tags one payload entity in the source world, steps all
// worlds and then counts payloads in each of them. The request must be gone from its source and
// present once in each destination. The entity is tagged last, after the worlds exist, because the
// local world's set-up already steps frames that could use up the request.
struct TestPayload {
    int32_t Value = 0;
};
BM_COMPONENT(TestPayload, BM_FIELD(Value));

class MoveSystems : public StartupFixture {
protected:
    // The tag type alone picks the destination, so one helper serves all three directions. No step
    // runs between the two additions, so a system never sees the tag without its payload.
    template <typename Tag>
    static bm::Entity Tagged(bm::World& world, int32_t value) {
        const bm::Entity e = world.CreateEntity();
        world.AddComponent(e, TestPayload{value});
        world.AddComponent<Tag>(e);
        return e;
    }
    static int Payloads(bm::World& world) { return world.Query<const TestPayload>().CalculateEntityCount(); }
};

TEST_F(MoveSystems, ClientTaggedEntityReachesTheClientAndEveryThinClientOnce) {
    bm::World& local = LocalWorldWithResources();
    bm::World& client = bootstrap_.CreateClientWorld("ClientWorld");
    bm::World& thin1 = bootstrap_.CreateThinClientWorld();
    bm::World& thin2 = bootstrap_.CreateThinClientWorld();
    bm::World& server = bootstrap_.CreateServerWorld("ServerWorld");
    Tagged<MoveToClientWorld>(local, 7);

    // The second frame is there to expose duplicates: a request left behind in the local world
    // could be copied again, and the size of exactly 1 would catch it.
    StepAll(2);
    for (bm::World* world : {&client, &thin1, &thin2}) {
        SCOPED_TRACE(world->Name());
        const auto copies = world->Query<const TestPayload>().ToComponentArray<TestPayload>();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].Value, 7);
    }
    EXPECT_EQ(Payloads(server), 0);
    EXPECT_EQ(Payloads(local), 0);
}

TEST_F(MoveSystems, ServerTaggedEntityWithoutAServerWorldIsOnlyDestroyed) {
    bm::World& local = LocalWorldWithResources();
    bm::World& client = bootstrap_.CreateClientWorld("ClientWorld");
    Tagged<MoveToServerWorld>(local, 1);
    // One frame is enough here, as nothing has to arrive anywhere; the request must vanish even
    // though no world can take it.
    StepAll();
    EXPECT_EQ(Payloads(local), 0);
    EXPECT_EQ(Payloads(client), 0);
}

TEST_F(MoveSystems, LocalTaggedEntityReachesTheLocalWorldOnceWhateverTheWorldOrder) {
    // Server and client made before the local world, as a direct start does.
    bm::World& server = bootstrap_.CreateServerWorld("ServerWorld");
    bm::World& client = bootstrap_.CreateClientWorld("ClientWorld");
    bm::World& local = LocalWorldWithResources();
    // Made directly and not through the bootstrap, so it lacks the set-up of the real local world
    // and must not receive a copy.
    bm::World plain("Menu Preview");  // a local world without world management
    Tagged<MoveToLocalWorld>(server, 3);

    StepAll(2);
    const auto copies = local.Query<const TestPayload>().ToComponentArray<TestPayload>();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].Value, 3);
    EXPECT_EQ(Payloads(server), 0);
    EXPECT_EQ(Payloads(client), 0);
    EXPECT_EQ(Payloads(plain), 0);
}

}  // namespace
}  // namespace game::testing
