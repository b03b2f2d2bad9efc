// The server's shot records stay within what a ghost can carry by losing their oldest shots:
// which entries survive the trim, and, over loopback, the newest of a hundred shots reaching
// another client.
#include "engine/net/GhostCollectionStore.h"
#include "engine/net/GhostComponentSerializer.h"
#include "engine/net/GhostReceiveSystem.h"
#include "engine/net/GhostSnapshotFormat.h"
#include "engine/net/tests/LoopbackFixture.h"
#include "game/weapons/RaycastVisualEventLimitSystem.h"
#include "game/weapons/RaycastWeaponVisualProjectileEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace game::testing {
namespace {

using bm::Entity;
using Event = RaycastWeaponVisualProjectileEvent;

// Checks that trimming a weapon's shot records drops the oldest ticks first, and that the newest
// shots still reach another client. The first test calls `KeepNewest` directly on a filled buffer
// and compares the surviving ticks, which `Ticks` copies out in buffer order. The loopback test
// runs a server and one client whose worlds come from a registry that includes the limit system.
// Both worlds register the same serializer and prefab before the client connects, and the server
// then adds shots frame by frame while the client's copy is polled.
std::vector<uint32_t> Ticks(bm::DynamicBuffer<Event> events) {
    std::vector<uint32_t> out;
    for (int i = 0; i < events.Length(); ++i) out.push_back(events[i].Tick);
    return out;
}

// Survivors are chosen by age but stay in buffer order: 5, 9, 6, 8, 7 with a limit of 3 loses 5
// and 6 and leaves 9, 8, 7, not a sorted list. If only part of a tick fits, its earlier entries
// go, so 5, 6, 6, 6, 7 becomes 6, 6, 7. Age has to allow for wrapping, as 0 and 1 count as newer
// than 0xFFFFFFFF.
TEST(ShotRecordLimit, KeepsTheNewestInTheirOrder) {
    const struct {
        const char* name;
        std::vector<uint32_t> ticks;
        int limit;
        std::vector<uint32_t> kept;
    } cases[] = {
        {"within the limit", {5, 6, 7}, 3, {5, 6, 7}},
        {"oldest ticks go", {5, 9, 6, 8, 7}, 3, {9, 8, 7}},
        {"a tick cut at the boundary keeps its later entries", {5, 6, 6, 6, 7}, 3, {6, 6, 7}},
        {"ticks wrapping past the largest index", {0xFFFFFFFEu, 0xFFFFFFFFu, 0u, 1u}, 2, {0u, 1u}},
        {"nothing fits", {1, 2}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bm::World world("LimitWorld", bm::WorldFlags::Game | bm::WorldFlags::Server);
        const Entity weapon = world.CreateEntity();
        auto events = world.AddBuffer<Event>(weapon);
        for (const uint32_t tick : c.ticks) events.Add({tick, 1, bm::float3(float(tick)), bm::float3(0)});
        RaycastVisualEventLimitSystem::KeepNewest(world.GetBuffer<Event>(weapon), c.limit);
        EXPECT_EQ(Ticks(world.GetBuffer<Event>(weapon)), c.kept);
    }
}

using EventSerializer = bm::GhostComponentSerializer<Event, bm::GhostComponentRules{.OwnerSendType = bm::SendToOwnerType::SendToNonOwner}>;

// The registry is a function-local static, built on first use, so the pointer handed to
// `bootstrap` stays valid after `SetUp` returns.
bm::SystemRegistry& LimitRegistry() {
    static bm::SystemRegistry registry = [] {
        bm::SystemRegistry r;
        bm::RegisterEcsSystems(r);
        bm::RegisterNetSystems(r);
        r.Add<RaycastVisualEventLimitSystem>();
        return r;
    }();
    return registry;
}

class ShotRecordReplicationTest : public bm::testing_net::LoopbackTest {
protected:
    // The registry is set here so that it is in place before the test body starts the server or
    // creates the client world.
    void SetUp() override {
        LoopbackTest::SetUp();
        bootstrap.SetSystemRegistry(&LimitRegistry());
    }
    // Runs once for the server and once for the client, so that both know the ghost type by the
    // same serializer and template.
    static Entity SetUpGhosts(bm::World& w) {
        bm::GhostCollectionStore& store = *w.GetSingleton<bm::GhostCollectionData>().Store;
        store.Serializers().AddDefaultSerializer(EventSerializer::GetState(bm::GhostSerializerSystemState{}));
        const Entity prefab = w.CreateEntity();
        w.AddComponent<bm::Prefab>(prefab);
        w.AddBuffer<Event>(prefab);
        // Index 0 is expected in both worlds, which makes the server's and the client's template
        // numbers agree. `EXPECT_EQ` is used because a fatal assertion cannot stand in a function
        // that returns a value.
        EXPECT_EQ(store.RegisterTemplate(w, prefab, "Weapon"), 0);
        return prefab;
    }
};

TEST_F(ShotRecordReplicationTest, TheNewestOfAHundredShotsReachesAnotherClient) {
    StartServer();
    const Entity prefab = SetUpGhosts(*server);
    bm::World& client = bootstrap.CreateClientWorld("OtherClient");
    SetUpGhosts(client);
    client.Step(Step);
    client.GetSingleton<bm::NetworkStreamDriver>().Connect(bm::Endpoint::LoopbackIpv4(port));
    clients.push_back(&client);
    // Both ends must agree that the connection stands: the client has a network id and the server
    // counts one connection. Only then are the server's connections marked as in game.
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(client) > 0 && ConnectedCount(*server) == 1; }));
    for (const Entity e : server->Query<const bm::NetworkStreamConnection, const bm::NetworkId>().ToEntityArray())
        server->AddComponent<bm::NetworkStreamInGame>(e);
    const Entity weapon = server->Instantiate(prefab);

    // Gives an empty list as long as no shots have arrived, so it can be polled from the first
    // frame on. Each matching buffer overwrites `ticks`, which is enough for the single weapon
    // here.
    const auto clientTicks = [&] {
        std::vector<uint32_t> ticks;
        client.CreateQuery(bm::QueryDesc().WithAll<Event>()).ForEach([&](bm::DynamicBuffer<Event> events) { ticks = Ticks(events); });
        return ticks;
    };
    // Ten shots a frame for ten frames, each frame's shots a tick newer than the last.
    for (uint32_t frame = 1; frame <= 10; ++frame) {
        // The buffer is fetched again each frame, since the worlds have run in between and the
        // records may have been trimmed.
        auto events = server->GetBuffer<Event>(weapon);
        for (int shot = 0; shot < 10; ++shot) events.Add({frame, 1, bm::float3(0, 0, float(shot)), bm::float3(0)});
        const uint32_t newest = frame;
        // Waits for all ten shots of the newest tick, and says nothing about how many older ones
        // remain, because those are the ones a trim may take.
        ASSERT_TRUE(RunUntil([&] {
            const std::vector<uint32_t> ticks = clientTicks();
            return std::count(ticks.begin(), ticks.end(), newest) == 10;
        })) << "frame " << frame;
        EXPECT_LE(int(clientTicks().size()), bm::GhostSnapshotLimits::MaxBufferElements);
    }
    // The server's own buffer has to be within the limit as well, not just the copy the client
    // received.
    EXPECT_LE(server->GetBuffer<Event>(weapon).Length(), bm::GhostSnapshotLimits::MaxBufferElements);
}

}  // namespace
}  // namespace game::testing
