// Ghost replication between real worlds over loopback ENet: a server ghost with health, an
// owner-only value and a reference reaches two clients; the owner predicts and corrects, the
// other follows snapshots; loss and reordering change nothing; references resolve once their
// target spawns; despawns arrive; fake connections and mismatched collections are kept out.
#include "engine/core/LogCapture.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostCollectionStore.h"
#include "engine/net/GhostComponentSerializer.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/GhostReceiveSystem.h"
#include "engine/net/GhostSendSettings.h"
#include "engine/net/GhostSendSystem.h"
#include "engine/net/NetworkTime.h"
#include "engine/net/tests/LoopbackFixture.h"

#include <deque>
#include <map>
#include <random>

namespace bm::testing_net {

struct TestHealth {
    float MaxHealth = 100;
    float CurrentHealth = 0;
    bool IsHealing = false;
    float LocalTicks = 0;  // each world's own count of the ticks it simulated
};
BM_COMPONENT(TestHealth, BM_FIELD(MaxHealth, DontReplicate()), BM_FIELD(CurrentHealth, Quantize(100)),
             BM_FIELD(IsHealing), BM_FIELD(LocalTicks, DontReplicate()));
using TestHealthGhostComponentSerializer = GhostComponentSerializer<TestHealth>;

struct TestSecret {
    int32_t Value = -1;
};
BM_COMPONENT(TestSecret, BM_FIELD(Value));
using TestSecretGhostComponentSerializer =
    GhostComponentSerializer<TestSecret, GhostComponentRules{.OwnerSendType = SendToOwnerType::SendToOwner}>;

struct TestLink {
    Entity Target;
};
BM_COMPONENT(TestLink, BM_FIELD(Target));
using TestLinkGhostComponentSerializer = GhostComponentSerializer<TestLink>;

// Health regenerates one point per simulated tick, on the server and in the owner's prediction.
class TestRegenSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) { d.InGroup<PredictedSimulationSystemGroup>().RunsIn(kNetWorlds); }
    static inline int resimulatedPasses = 0;
    void OnUpdate() override {
        World& w = GetWorld();
        if (HasAny(w.Flags(), WorldFlags::Client) && !w.GetSingleton<NetworkTime>().IsFirstTimeFullyPredictingTick)
            ++resimulatedPasses;
        w.ForEach([](TestHealth& h, const Simulate&) {
            h.CurrentHealth += 1.0f;
            h.LocalTicks += 1.0f;
        });
    }
};

inline SystemRegistry& GhostTestRegistry() {
    static SystemRegistry registry = [] {
        SystemRegistry r;
        RegisterEcsSystems(r);
        RegisterNetSystems(r);
        r.Add<TestRegenSystem>().Add<TestBlobRpcSystem>();
        return r;
    }();
    return registry;
}

template <typename S>
void AddSerializer(GhostComponentSerializerCollection& c) {
    c.AddDefaultSerializer(S::GetState(GhostSerializerSystemState{}));
}

class GhostReplicationTest : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        bootstrap.SetSystemRegistry(&GhostTestRegistry());
    }

    // What game code does in each world before it connects: serializers, then templates.
    static Entity SetUpGhosts(World& w, bool withSecret = true) {
        GhostCollectionStore& store = *w.GetSingleton<GhostCollectionData>().Store;
        AddSerializer<TestHealthGhostComponentSerializer>(store.Serializers());
        AddSerializer<TestSecretGhostComponentSerializer>(store.Serializers());
        AddSerializer<TestLinkGhostComponentSerializer>(store.Serializers());
        const Entity prefab = w.CreateEntity();
        w.AddComponent<Prefab>(prefab);
        w.AddComponent(prefab, TestHealth{});
        if (withSecret) w.AddComponent(prefab, TestSecret{});
        w.AddComponent(prefab, TestLink{});
        w.AddComponent(prefab, LocalTransform::FromPosition({0, 0, 0}));
        EXPECT_EQ(store.RegisterTemplate(w, prefab, "Character"), 0);
        return prefab;
    }

    World& AddGhostClient(const char* name, bool withSecret = true) {
        World& c = bootstrap.CreateClientWorld(name);
        SetUpGhosts(c, withSecret);
        c.Step(Step);
        c.GetSingleton<NetworkStreamDriver>().Connect(Endpoint::LoopbackIpv4(port));
        clients.push_back(&c);
        return c;
    }

    void ConnectAll() {
        prefab = SetUpGhosts(*server);
        owner = &AddGhostClient("OwnerClient");
        other = &AddGhostClient("OtherClient");
        ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(*owner) > 0 && NetworkIdOf(*other) > 0 && ConnectedCount(*server) == 2; }));
        for (const Entity e : server->Query<const NetworkStreamConnection, const NetworkId>().ToEntityArray())
            server->AddComponent<NetworkStreamInGame>(e);
    }

    Entity SpawnOnServer(int32_t ownerId, Entity target = Entity::Null) {
        const Entity e = server->Instantiate(prefab);
        server->AddComponent(e, GhostOwner{ownerId});
        server->SetComponent(e, TestSecret{42});
        server->SetComponent(e, TestLink{target});
        return e;
    }

    static GhostReference RefOf(World& w, Entity e) {
        const GhostInstance& g = w.GetComponent<GhostInstance>(e);
        return {g.ghostId, g.spawnTick};
    }
    static Entity OnClient(World& client, GhostReference ref) {
        return client.GetExistingSystem<GhostReceiveSystem>()->FindSpawnedGhost(ref);
    }
    NetworkTick ServerTick() { return server->GetSingleton<NetworkTime>().ServerTick; }
    // Health minus the tick it stands at: constant while only regeneration changes it.
    float ServerOffset(Entity e) {
        return server->GetComponent<TestHealth>(e).CurrentHealth - float(ServerTick().TickIndexForValidTick());
    }
    static float OwnerOffset(World& client, Entity e) {
        return client.GetComponent<TestHealth>(e).CurrentHealth -
               float(client.GetComponent<PredictedGhost>(e).PredictedTick.TickIndexForValidTick());
    }

    Entity prefab;
    World* owner = nullptr;
    World* other = nullptr;
};

// Drops and holds back a share of a driver's unsequenced packets; held ones go out a few frames
// later, behind newer ones.
struct LossyLink {
    NetworkDriver* driver = nullptr;
    std::mt19937 rng;
    double drop, hold;
    bool releasing = false;
    struct Held {
        NetworkLinkId link;
        std::vector<uint8_t> data;
        int frames;
    };
    std::deque<Held> held;
    int dropped = 0, reordered = 0;

    LossyLink(NetworkDriver& d, uint32_t seed, double dropRate, double holdRate)
        : driver(&d), rng(seed), drop(dropRate), hold(holdRate) {
        d.SetDropHook([this](NetworkLinkId link, std::span<const uint8_t> data) {
            if (releasing) return false;
            const double roll = std::uniform_real_distribution<double>(0, 1)(rng);
            if (roll < drop) return ++dropped, true;
            if (roll < drop + hold) {
                held.push_back({link, {data.begin(), data.end()}, 1 + int(rng() % 4)});
                return ++reordered, true;
            }
            return false;
        });
    }
    void Tick() {
        releasing = true;
        for (auto it = held.begin(); it != held.end();) {
            if (--it->frames > 0) {
                ++it;
                continue;
            }
            driver->Send(it->link, NetworkChannel::Unsequenced, it->data);
            it = held.erase(it);
        }
        releasing = false;
    }
};

TEST_F(GhostReplicationTest, GhostReachesTwoClientsWithPredictionOwnerRulesAndCorrection) {
    StartServer();
    ConnectAll();
    const int ownerId = NetworkIdOf(*owner);
    const Entity ghost = SpawnOnServer(ownerId);
    const Entity unowned = SpawnOnServer(0);
    Frame();
    ASSERT_TRUE(server->HasComponent<GhostInstance>(ghost));
    const GhostReference ref = RefOf(*server, ghost);
    EXPECT_GT(ref.GhostId, 0);
    // The server marks every owned ghost as locally owned.
    EXPECT_TRUE(server->HasComponent<GhostOwnerIsLocal>(ghost));
    EXPECT_FALSE(server->HasComponent<GhostOwnerIsLocal>(unowned));

    ASSERT_TRUE(RunUntil([&] { return !OnClient(*owner, ref).IsNull() && !OnClient(*other, ref).IsNull(); }));
    for (int i = 0; i < 30; ++i) Frame();
    const Entity mine = OnClient(*owner, ref);
    const Entity theirs = OnClient(*other, ref);

    // Owner: predicted, locally owned, sees the owner-only value; the other: none of that.
    EXPECT_TRUE(owner->HasComponent<PredictedGhost>(mine));
    EXPECT_TRUE(owner->HasComponent<GhostOwnerIsLocal>(mine));
    EXPECT_EQ(owner->GetComponent<TestSecret>(mine).Value, 42);
    EXPECT_FALSE(other->HasComponent<PredictedGhost>(theirs));
    EXPECT_FALSE(other->HasComponent<GhostOwnerIsLocal>(theirs));
    EXPECT_FALSE(other->IsEnabled<Simulate>(theirs));
    EXPECT_EQ(other->GetComponent<TestSecret>(theirs).Value, -1);
    EXPECT_EQ(owner->GetComponent<GhostOwner>(mine).NetworkId, ownerId);
    EXPECT_EQ(other->Query<const GhostOwnerIsLocal>().CalculateEntityCount(), 0);

    // The owner's prediction matches the server's simulation tick for tick.
    EXPECT_FLOAT_EQ(OwnerOffset(*owner, mine), ServerOffset(ghost));
    // The other client shows a value the server had at a recent tick, without simulating it.
    const float shown = other->GetComponent<TestHealth>(theirs).CurrentHealth - ServerOffset(ghost);
    EXPECT_LE(shown, float(ServerTick().TickIndexForValidTick()));
    EXPECT_GE(shown, float(ServerTick().TickIndexForValidTick()) - 32);
    EXPECT_EQ(other->GetComponent<TestHealth>(theirs).LocalTicks, 0);

    // A hit the owner could not predict: it corrects to the server's value, keeping its local field.
    // Snapshots now arrive a few frames late, so that the owner runs ahead of them and re-simulates.
    LossyLink late(StreamOf(*server).Driver(), 3, 0.0, 1.0);
    server->GetComponentRW<TestHealth>(ghost).CurrentHealth -= 300;
    const float localBefore = owner->GetComponent<TestHealth>(mine).LocalTicks;
    TestRegenSystem::resimulatedPasses = 0;
    for (int i = 0; i < 30; ++i) {
        late.Tick();
        Frame();
    }
    late.hold = 0;
    for (int i = 0; i < 10; ++i) {
        late.Tick();
        Frame();
    }
    EXPECT_GT(TestRegenSystem::resimulatedPasses, 0);
    EXPECT_FLOAT_EQ(OwnerOffset(*owner, mine), ServerOffset(ghost));
    // Re-simulation after each snapshot runs ticks again, so the local count only grows, and
    // faster than the ticks themselves.
    EXPECT_GT(owner->GetComponent<TestHealth>(mine).LocalTicks, localBefore + 40);
    EXPECT_EQ(owner->GetComponent<TestHealth>(mine).MaxHealth, 100);
}

TEST_F(GhostReplicationTest, LossAndReorderingChangeNothing) {
    StartServer();
    ConnectAll();
    LossyLink serverOut(StreamOf(*server).Driver(), 7, 0.2, 0.2);
    LossyLink ownerOut(StreamOf(*owner).Driver(), 8, 0.2, 0.2);
    LossyLink otherOut(StreamOf(*other).Driver(), 9, 0.2, 0.2);
    const Entity ghost = SpawnOnServer(NetworkIdOf(*owner));
    Frame();
    const GhostReference ref = RefOf(*server, ghost);
    for (int i = 0; i < 240; ++i) {
        if (i % 40 == 20) server->GetComponentRW<TestHealth>(ghost).CurrentHealth -= 17;
        if (i % 25 == 0) server->GetComponentRW<TestHealth>(ghost).IsHealing = !server->GetComponent<TestHealth>(ghost).IsHealing;
        serverOut.Tick();
        ownerOut.Tick();
        otherOut.Tick();
        Frame();
    }
    EXPECT_GT(serverOut.dropped, 10);
    EXPECT_GT(serverOut.reordered, 10);
    // A calm stretch: the last changes settle everywhere.
    serverOut.drop = serverOut.hold = 0;
    for (int i = 0; i < 40; ++i) {
        serverOut.Tick();
        ownerOut.Tick();
        otherOut.Tick();
        Frame();
    }
    const Entity mine = OnClient(*owner, ref);
    const Entity theirs = OnClient(*other, ref);
    ASSERT_FALSE(mine.IsNull());
    ASSERT_FALSE(theirs.IsNull());
    EXPECT_FLOAT_EQ(OwnerOffset(*owner, mine), ServerOffset(ghost));
    const float shown = other->GetComponent<TestHealth>(theirs).CurrentHealth - ServerOffset(ghost);
    EXPECT_LE(shown, float(ServerTick().TickIndexForValidTick()));
    EXPECT_GE(shown, float(ServerTick().TickIndexForValidTick()) - 32);
    EXPECT_EQ(other->GetComponent<TestHealth>(theirs).IsHealing, server->GetComponent<TestHealth>(ghost).IsHealing);
    for (World* c : {owner, other}) {
        EXPECT_EQ(c->GetExistingSystem<GhostReceiveSystem>()->Client()->MalformedPackets(), 0);
        EXPECT_EQ(NetworkIdOf(*c) > 0, true);
    }
}

TEST_F(GhostReplicationTest, ReferencesResolveOnceTheTargetSpawnsAndDespawnsReachBothClients) {
    StartServer();
    ConnectAll();
    // The target is kept from the other client until later.
    const int otherId = NetworkIdOf(*other);
    bool hideTarget = true;
    const int32_t targetGhost = 1;  // the first ghost this server spawns
    server->GetExistingSystem<GhostSendSystem>()->SetRelevancy(
        [&](int32_t networkId, int32_t ghostId) { return !(hideTarget && networkId == otherId && ghostId == targetGhost); });
    const Entity target = SpawnOnServer(0);
    Frame();
    ASSERT_EQ(RefOf(*server, target).GhostId, targetGhost);
    const Entity ghost = SpawnOnServer(NetworkIdOf(*owner), target);
    Frame();
    const GhostReference ref = RefOf(*server, ghost), targetRef = RefOf(*server, target);

    ASSERT_TRUE(RunUntil([&] { return !OnClient(*owner, ref).IsNull() && !OnClient(*other, ref).IsNull(); }));
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(owner->GetComponent<TestLink>(OnClient(*owner, ref)).Target, OnClient(*owner, targetRef));
    EXPECT_FALSE(OnClient(*owner, targetRef).IsNull());
    EXPECT_TRUE(OnClient(*other, targetRef).IsNull());
    EXPECT_TRUE(other->GetComponent<TestLink>(OnClient(*other, ref)).Target.IsNull());

    hideTarget = false;
    ASSERT_TRUE(RunUntil([&] { return !other->GetComponent<TestLink>(OnClient(*other, ref)).Target.IsNull(); }));
    EXPECT_EQ(other->GetComponent<TestLink>(OnClient(*other, ref)).Target, OnClient(*other, targetRef));

    const Entity ownerCopy = OnClient(*owner, ref), otherCopy = OnClient(*other, ref);
    server->DestroyEntity(ghost);
    ASSERT_TRUE(RunUntil([&] { return !owner->Exists(ownerCopy) && !other->Exists(otherCopy); }));
    EXPECT_TRUE(OnClient(*owner, ref).IsNull());
    // The cleanup record goes once the despawn is queued: nothing of the ghost stays on the server.
    EXPECT_FALSE(server->Exists(ghost));
    EXPECT_FALSE(OnClient(*other, targetRef).IsNull());
}

TEST_F(GhostReplicationTest, FakeConnectionsNeverGetSnapshotsAndBadPacketsAreDropped) {
    StartServer();
    ConnectAll();
    // A bot: a connection entity without a transport, owning a ghost.
    const Entity bot = server->CreateEntity();
    server->AddComponent(bot, NetworkId{1000});
    server->AddComponent<NetworkStreamInGame>(bot);
    server->AddComponent(bot, CommandTarget{});
    const Entity botGhost = SpawnOnServer(1000);
    const Entity ghost = SpawnOnServer(NetworkIdOf(*owner));
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_TRUE(server->HasComponent<GhostOwnerIsLocal>(botGhost));
    GhostSendSystem& send = *server->GetExistingSystem<GhostSendSystem>();
    std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload> buffer{};
    DataStreamWriter writer(buffer);
    EXPECT_FALSE(send.Server()->BuildSnapshot(1000, ServerTick(), {}, buffer.size(), writer));
    EXPECT_GT(send.SnapshotsSent(), 0);
    // The bot's ghost reaches the players like any other, predicted by nobody.
    const Entity seen = OnClient(*owner, RefOf(*server, botGhost));
    ASSERT_FALSE(seen.IsNull());
    EXPECT_FALSE(owner->HasComponent<GhostOwnerIsLocal>(seen));

    // Garbage on the snapshot channel: dropped and counted; the client and its ghosts stay.
    const GhostReference ref = RefOf(*server, ghost);
    StreamOf(*owner).ClientConnection()->snapshotPackets.Push({uint8_t(NetworkMessageType::Snapshot), 0xff, 0xff,
                                                                    0xff, 0x7f, 0xff, 0xff, 0xff});
    Frame();
    EXPECT_EQ(owner->GetExistingSystem<GhostReceiveSystem>()->Client()->MalformedPackets(), 1);
    EXPECT_FALSE(OnClient(*owner, ref).IsNull());
    EXPECT_GT(NetworkIdOf(*owner), 0);
}

TEST_F(GhostReplicationTest, ATargetBitRateBoundsEachConnectionsSnapshotsAndEveryGhostStillArrives) {
    StartServer();
    ConnectAll();
    std::vector<Entity> ghosts;
    for (int i = 0; i < 60; ++i) ghosts.push_back(SpawnOnServer(0));
    std::mt19937 rng(3);
    GhostSendSystem& send = *server->GetExistingSystem<GhostSendSystem>();
    const auto measure = [&](int frames) {
        const uint64_t before = send.SnapshotBytesSent();
        for (int f = 0; f < frames; ++f) {
            // Values no baseline predicts, so every ghost sent costs bytes.
            for (const Entity e : ghosts)
                server->SetComponent(e, TestHealth{100.0f, static_cast<float>(rng() % 100000) / 100.0f});
            Frame();
        }
        return static_cast<double>(send.SnapshotBytesSent() - before) * 8 / (frames * static_cast<double>(Step)) / 2;  // per connection
    };
    const double unbounded = measure(120);

    constexpr uint32_t target = 40000;
    server->AddComponent(server->CreateEntity(), GhostSendSettings{target, 0.0f, 0.05f});
    measure(30);  // what the budget held from before is spent
    const uint64_t downBefore = StreamOf(*owner).Driver().TotalReceivedBytes();
    const double bounded = measure(240);
    // Everything the link carried: snapshots get what the clock, acknowledgements and transport
    // headers leave of the target.
    const double down = static_cast<double>(StreamOf(*owner).Driver().TotalReceivedBytes() - downBefore) * 8 / (240 * static_cast<double>(Step));
    EXPECT_GT(unbounded, 2.0 * target);
    EXPECT_LE(bounded, target);
    EXPECT_GT(bounded, 0.5 * target);
    EXPECT_LE(down, target + NetworkProtocol::MaxUnreliablePayload * 8 / (240 * static_cast<double>(Step)));  // one datagram carried over
    EXPECT_GT(down, 0.9 * target);
    for (const Entity e : ghosts) {
        EXPECT_FALSE(OnClient(*owner, RefOf(*server, e)).IsNull());
        EXPECT_FALSE(OnClient(*other, RefOf(*server, e)).IsNull());
    }
}

// The bit rate holds for everything a connection's link carries, not just its snapshots: an RPC
// burst to one client, the clock, and the transport's headers and acknowledgements are paid out
// of the snapshots that follow, while the other client keeps its whole share.
TEST_F(GhostReplicationTest, AnRpcBurstIsPaidFromTheSnapshotsSoTheDownstreamHoldsTheTarget) {
    StartServer();
    ConnectAll();
    std::vector<Entity> ghosts;
    for (int i = 0; i < 80; ++i) ghosts.push_back(SpawnOnServer(0));
    constexpr uint32_t target = 60000;
    server->AddComponent(server->CreateEntity(), GhostSendSettings{target, 0.0f, 0.05f});
    Entity toOwner, toOther;
    for (const Entity e : server->Query<const NetworkStreamConnection, const NetworkId>().ToEntityArray())
        (server->GetComponent<NetworkId>(e).Value == NetworkIdOf(*owner) ? toOwner : toOther) = e;
    ASSERT_FALSE(toOwner.IsNull());
    ASSERT_FALSE(toOther.IsNull());
    std::mt19937 rng(4);
    int rpcsArrived = 0;
    const auto frame = [&](int rpcs) {
        for (int i = 0; i < rpcs; ++i) {
            const Entity rpc = server->CreateEntity();
            server->AddComponent(rpc, TestBlobRpc{300});
            server->AddComponent(rpc, SendRpcCommandRequest{toOwner});
        }
        // Values no baseline predicts, so snapshots would take every byte they are given.
        for (const Entity e : ghosts) server->SetComponent(e, TestHealth{100.0f, static_cast<float>(rng() % 100000) / 100.0f});
        Frame();
        for (const Entity e : owner->Query<const TestBlobRpc, const ReceiveRpcCommandRequest>().ToEntityArray()) {
            rpcsArrived += owner->GetComponent<TestBlobRpc>(e).Size == 300;
            owner->DestroyEntity(e);
        }
    };
    const auto received = [](World& w) { return StreamOf(w).Driver().TotalReceivedBytes(); };
    for (int f = 0; f < 60; ++f) frame(0);  // what the budget held from before is spent
    // What the server's transport sent beyond what it queued for the two links is what it resent.
    NetworkDriver& serverDriver = StreamOf(*server).Driver();
    const uint64_t ownerLink = server->GetComponent<NetworkStreamConnection>(toOwner).Link;
    const uint64_t otherLink = server->GetComponent<NetworkStreamConnection>(toOther).Link;
    const auto queued = [&] { return serverDriver.SentBytes(ownerLink) + serverDriver.SentBytes(otherLink); };
    const uint64_t ownerBefore = received(*owner), otherBefore = received(*other);
    const uint64_t sentBefore = serverDriver.TotalSentBytes(), queuedBefore = queued();
    // 40 RPCs of 300 bytes in the first half second: 12 kB of the 15 kB two seconds allow.
    constexpr int kFrames = 120;
    for (int f = 0; f < kFrames; ++f) frame(f < 30 && f % 3 == 0 ? 4 : 0);
    const double allowed = target / 8.0 * kFrames * static_cast<double>(Step);
    // Resends are not metered: a slow host makes ENet resend before the acknowledgement is read,
    // several datagrams' worth in a window on a loaded machine. The slack is what the budget may
    // carry over (one datagram), what the queued count's datagram headers may overstate (one
    // more), and whatever was resent.
    const double resent = std::max(0.0, static_cast<double>(serverDriver.TotalSentBytes() - sentBefore) -
                                            static_cast<double>(queued() - queuedBefore));
    const double slack = 2.0 * NetworkProtocol::MaxUnreliablePayload + resent;
    const auto ownerBytes = static_cast<double>(received(*owner) - ownerBefore);
    const auto otherBytes = static_cast<double>(received(*other) - otherBefore);
    EXPECT_EQ(rpcsArrived, 40);
    EXPECT_LE(ownerBytes, allowed + slack);
    EXPECT_LE(otherBytes, allowed + slack);
    // Neither is starved: the RPCs took the snapshots' place on their link, and only there.
    EXPECT_GT(ownerBytes, 0.9 * allowed);
    EXPECT_GT(otherBytes, 0.9 * allowed);
}

// A character that walks out of the interest radius leaves both clients (no frozen copy stays
// behind), and comes back whole, with its current state, when it walks in again; the owner keeps
// its own character wherever it goes.
TEST_F(GhostReplicationTest, AGhostOutsideTheInterestRadiusIsDespawnedAndComesBackWhole) {
    StartServer();
    ConnectAll();
    server->AddComponent(server->CreateEntity(), GhostSendSettings{0, 50.0f, 0.05f});
    // No command target: both viewers stand at the origin.
    const Entity walker = SpawnOnServer(0);
    const Entity owned = SpawnOnServer(NetworkIdOf(*owner));
    Frame();
    const GhostReference ref = RefOf(*server, walker), ownedRef = RefOf(*server, owned);
    const auto onBoth = [&](GhostReference r) { return !OnClient(*owner, r).IsNull() && !OnClient(*other, r).IsNull(); };
    ASSERT_TRUE(RunUntil([&] { return onBoth(ref) && onBoth(ownedRef); }));
    const Entity ownerCopy = OnClient(*owner, ref), otherCopy = OnClient(*other, ref);

    server->SetComponent(walker, LocalTransform::FromPosition({0, 0, 80}));
    server->SetComponent(owned, LocalTransform::FromPosition({0, 0, 500}));
    ASSERT_TRUE(RunUntil([&] { return !owner->Exists(ownerCopy) && !other->Exists(otherCopy); }));
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_TRUE(OnClient(*other, ref).IsNull());
    EXPECT_FALSE(OnClient(*owner, ownedRef).IsNull());  // its own, 500 m away
    EXPECT_TRUE(OnClient(*other, ownedRef).IsNull());

    // Away, its state moved on; back in, the clients get it as it is now.
    server->SetComponent(walker, TestHealth{100.0f, 7777.0f});
    server->SetComponent(walker, LocalTransform::FromPosition({0, 0, 20}));
    ASSERT_TRUE(RunUntil([&] { return onBoth(ref); }));
    ASSERT_TRUE(RunUntil([&] {
        return other->GetComponent<TestHealth>(OnClient(*other, ref)).CurrentHealth >= 7777.0f &&
               owner->GetComponent<TestHealth>(OnClient(*owner, ref)).CurrentHealth >= 7777.0f;
    }));
    EXPECT_NE(OnClient(*other, ref), otherCopy);
}

// A ghost that is a child (a weapon in a hand) is in or out of a viewer's interest by where it
// stands in the world, not by its offset from its parent.
TEST_F(GhostReplicationTest, AChildGhostsInterestFollowsItsWorldPosition) {
    StartServer();
    ConnectAll();
    server->AddComponent(server->CreateEntity(), GhostSendSettings{0, 50.0f, 0.05f});
    // No command target: both viewers stand at the origin. Each parent stands 500 m away.
    struct Case {
        const char* what;
        float3 offset;  // from the parent
        bool sent;
    };
    const Case cases[] = {
        {"in the far parent's hand", {0, 0, 0}, false},
        {"held out from the far parent to near the viewers", {0, 0, -490}, true},
    };
    std::vector<Entity> children;
    for (const Case& c : cases) {
        const Entity parent = server->CreateEntity();
        server->AddComponent(parent, LocalTransform::FromPosition({0, 0, 500}));
        server->AddComponent(parent, LocalToWorld{});
        const Entity child = SpawnOnServer(0);
        server->SetComponent(child, LocalTransform::FromPosition(c.offset));
        server->AddComponent(child, LocalToWorld{});
        server->AddComponent(child, Parent{parent});
        children.push_back(child);
    }
    for (int i = 0; i < 60; ++i) Frame();
    for (size_t i = 0; i < children.size(); ++i) {
        const GhostReference ref = RefOf(*server, children[i]);
        EXPECT_EQ(!OnClient(*owner, ref).IsNull(), cases[i].sent) << cases[i].what;
        EXPECT_EQ(!OnClient(*other, ref).IsNull(), cases[i].sent) << cases[i].what;
    }
}

// Where the game places a connection's player is where its interest is judged from, ahead of
// what the connection commands.
TEST_F(GhostReplicationTest, AConnectionsInterestIsJudgedFromWhereTheGamePlacesItsPlayer) {
    StartServer();
    ConnectAll();
    server->AddComponent(server->CreateEntity(), GhostSendSettings{0, 50.0f, 0.05f});
    for (const Entity e : server->Query<const NetworkStreamConnection, const NetworkId>().ToEntityArray())
        if (server->GetComponent<NetworkId>(e).Value == NetworkIdOf(*other))
            server->AddComponent(e, GhostConnectionPosition{{0, 0, 490}});
    const Entity far = SpawnOnServer(0);
    server->SetComponent(far, LocalTransform::FromPosition({0, 0, 500}));
    const Entity near = SpawnOnServer(0);
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_FALSE(OnClient(*other, RefOf(*server, far)).IsNull());
    EXPECT_TRUE(OnClient(*other, RefOf(*server, near)).IsNull());
    EXPECT_TRUE(OnClient(*owner, RefOf(*server, far)).IsNull());  // placed nowhere: at the origin
    EXPECT_FALSE(OnClient(*owner, RefOf(*server, near)).IsNull());
}

// Below the tick rate, each connection sends on its own tick of the interval (by network id), so
// that a tick carries only its share of the snapshots; each still gets one per interval.
TEST_F(GhostReplicationTest, SnapshotsRarerThanTicksAreSpreadOverTheTicksByNetworkId) {
    StartServer();
    ConnectAll();
    // A third connection, so that an interval of three ticks has one connection on each.
    World& third = AddGhostClient("ThirdClient");
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(third) > 0 && ConnectedCount(*server) == 3; }));
    for (const Entity e : server->Query<const NetworkStreamConnection, const NetworkId>().ToEntityArray())
        if (!server->HasComponent<NetworkStreamInGame>(e)) server->AddComponent<NetworkStreamInGame>(e);
    const Entity ghost = SpawnOnServer(0);
    std::map<NetworkLinkId, int32_t> idOf;
    for (const Entity e : server->Query<const NetworkStreamConnection, const NetworkId>().ToEntityArray())
        idOf[server->GetComponent<NetworkStreamConnection>(e).Link] = server->GetComponent<NetworkId>(e).Value;
    struct Sent {
        uint32_t tick;
        int32_t networkId;
    };
    std::vector<Sent> sent;
    StreamOf(*server).Driver().SetDropHook([&](NetworkLinkId link, std::span<const uint8_t> data) {
        if (!data.empty() && data[0] == static_cast<uint8_t>(NetworkMessageType::Snapshot))
            sent.push_back({ServerTick().TickIndexForValidTick(), idOf.at(link)});
        return false;
    });
    struct Case {
        int snapshotRate;
        int interval;  // ticks
    };
    for (const Case c : {Case{60, 1}, Case{30, 2}, Case{20, 3}, Case{60, 1}}) {
        ClientServerTickRate rate = ClientServerTickRate::Resolved(*server);
        rate.NetworkTickRate = c.snapshotRate;
        if (server->HasSingleton<ClientServerTickRate>()) {
            server->GetSingletonRW<ClientServerTickRate>() = rate;
        } else {
            server->AddComponent(server->CreateEntity(), rate);
        }
        for (int f = 0; f < 6; ++f) Frame();  // the change settles
        sent.clear();
        const uint32_t first = ServerTick().TickIndexForValidTick() + 1;
        constexpr uint32_t kTicks = 60;
        while (ServerTick().TickIndexForValidTick() + 1 < first + kTicks) Frame();
        std::map<int32_t, std::vector<uint32_t>> ticksOf;
        std::map<uint32_t, int> perTick;
        for (const Sent& s : sent) {
            ticksOf[s.networkId].push_back(s.tick);
            ++perTick[s.tick];
        }
        ASSERT_EQ(ticksOf.size(), 3u) << c.snapshotRate;
        for (const auto& [id, ticks] : ticksOf) {
            EXPECT_EQ(ticks.size(), kTicks / static_cast<uint32_t>(c.interval)) << c.snapshotRate << " Hz, connection " << id;
            for (size_t k = 0; k < ticks.size(); ++k) {
                EXPECT_EQ(ticks[k] % static_cast<uint32_t>(c.interval), static_cast<uint32_t>(id % c.interval)) << c.snapshotRate;
                if (k > 0) {
                    EXPECT_EQ(ticks[k] - ticks[k - 1], static_cast<uint32_t>(c.interval)) << c.snapshotRate;
                }
            }
        }
        // Every tick of the window carries its share of the three connections, none of them all.
        EXPECT_EQ(perTick.size(), kTicks) << c.snapshotRate;
        for (const auto& [tick, count] : perTick) {
            EXPECT_GE(count, 3 / c.interval) << c.snapshotRate << " Hz, tick " << tick;
            EXPECT_LE(count, (3 + c.interval - 1) / c.interval) << c.snapshotRate << " Hz, tick " << tick;
        }
    }
    StreamOf(*server).Driver().SetDropHook({});
    for (World* w : {owner, other, &third}) EXPECT_FALSE(OnClient(*w, RefOf(*server, ghost)).IsNull());
}

TEST_F(GhostReplicationTest, MismatchedGhostCollectionIsRefusedAtHandshake) {
    StartServer();
    prefab = SetUpGhosts(*server);
    World& stranger = AddGhostClient("StrangerClient", /*withSecret=*/false);
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(NetworkIdOf(stranger), 0);
    EXPECT_EQ(ConnectedCount(*server), 0);
}

// Worlds load their templates after connecting: snapshots wait until both sides agree, and a
// client that turns out to hold other templates is closed.
TEST_F(GhostReplicationTest, TemplatesLoadedAfterConnectingAreComparedThen) {
    StartServer();
    prefab = SetUpGhosts(*server);
    World& late = bootstrap.CreateClientWorld("LateClient");
    World& stranger = bootstrap.CreateClientWorld("LateStranger");
    for (World* c : {&late, &stranger}) {
        c->Step(Step);
        c->GetSingleton<NetworkStreamDriver>().Connect(Endpoint::LoopbackIpv4(port));
        clients.push_back(c);
    }
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(late) > 0 && NetworkIdOf(stranger) > 0; }));
    for (const Entity e : server->Query<const NetworkStreamConnection, const NetworkId>().ToEntityArray())
        server->AddComponent<NetworkStreamInGame>(e);
    const Entity ghost = SpawnOnServer(NetworkIdOf(late));
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(late.Query<const TestHealth>().CalculateEntityCount(), 0) << "no snapshots before the client has the templates";

    SetUpGhosts(late);
    LogCapture log;
    SetUpGhosts(stranger, /*withSecret=*/false);
    ASSERT_TRUE(RunUntil([&] { return OnClient(late, RefOf(*server, ghost)) != Entity::Null; }));
    ASSERT_TRUE(RunUntil([&] { return ConnectedCount(*server) == 1; }));
    EXPECT_TRUE(log.Contains("its ghost collection differs from ours"));
}

TEST_F(GhostReplicationTest, PredictedSpawnIsMatchedWithTheServersCopyOrExpires) {
    StartServer();
    ConnectAll();
    for (int i = 0; i < 20; ++i) Frame();
    const Entity clientTemplate = owner->GetSingleton<GhostCollectionData>().Store->TemplateEntity(0);
    // The owner spawns by prediction; the server spawns its copy a frame later.
    const Entity guess = owner->Instantiate(clientTemplate);
    Frame();
    EXPECT_TRUE(owner->HasComponent<PredictedGhostSpawn>(guess));
    const Entity real = SpawnOnServer(NetworkIdOf(*owner));
    ASSERT_TRUE(RunUntil([&] { return server->HasComponent<GhostInstance>(real) && !OnClient(*owner, RefOf(*server, real)).IsNull(); }));
    EXPECT_EQ(OnClient(*owner, RefOf(*server, real)), guess);
    EXPECT_FALSE(owner->HasComponent<PredictedGhostSpawn>(guess));
    EXPECT_TRUE(owner->HasComponent<PredictedGhost>(guess));

    // A guess the server never confirms goes away once the snapshots have passed its tick.
    const Entity stray = owner->Instantiate(clientTemplate);
    ASSERT_TRUE(RunUntil([&] { return !owner->Exists(stray); }, 120));
    EXPECT_TRUE(owner->Exists(guess));
}

// The delay a client sends with its commands is the one it shows other players' ghosts with: the
// interpolation tick names the snapshot whose values an interpolated ghost holds.
TEST_F(GhostReplicationTest, InterpolationTickIsTheTickOfWhatInterpolatedGhostsShow) {
    StartServer();
    ConnectAll();
    const Entity ghost = SpawnOnServer(NetworkIdOf(*owner));
    ASSERT_TRUE(RunUntil([&] { return server->HasComponent<GhostInstance>(ghost) && !OnClient(*other, RefOf(*server, ghost)).IsNull(); }));
    for (int i = 0; i < 30; ++i) Frame();
    const float offset = ServerOffset(ghost);
    const Entity seen = OnClient(*other, RefOf(*server, ghost));
    for (int i = 0; i < 60; ++i) {
        Frame();
        const NetworkTime time = other->GetSingleton<NetworkTime>();
        ASSERT_TRUE(time.InterpolationTick.IsValid());
        const float shownTick = other->GetComponent<TestHealth>(seen).CurrentHealth - offset;
        ASSERT_EQ(shownTick, float(time.InterpolationTick.TickIndexForValidTick())) << "frame " << i;
    }
}

TEST_F(GhostReplicationTest, AnInterpolatedGhostShowsItsSnapshotAgainAfterClientCodeWritesOverIt) {
    StartServer();
    ConnectAll();
    const Entity ghost = SpawnOnServer(NetworkIdOf(*owner));
    Frame();
    const GhostReference ref = RefOf(*server, ghost);
    ASSERT_TRUE(RunUntil([&] { return !OnClient(*other, ref).IsNull(); }));
    for (int i = 0; i < 10; ++i) Frame();
    // The server stops; once what is in flight has landed, frames bring nothing new.
    const Entity theirs = OnClient(*other, ref);
    for (int i = 0; i < 20; ++i) other->Step(Step);
    const TestHealth shown = other->GetComponent<TestHealth>(theirs);
    other->Step(Step);
    ASSERT_EQ(other->GetComponent<TestHealth>(theirs).CurrentHealth, shown.CurrentHealth);

    // Written over, twice (the second time after the first was put right): the snapshot's
    // values come back, what is never replicated keeps the client's.
    for (int round = 0; round < 2; ++round) {
        TestHealth scribbled = shown;
        scribbled.CurrentHealth = -7;
        scribbled.IsHealing = !shown.IsHealing;
        scribbled.MaxHealth = 11.0f + float(round);
        other->SetComponent(theirs, scribbled);
        other->Step(Step);
        other->Step(Step);
        const TestHealth now = other->GetComponent<TestHealth>(theirs);
        EXPECT_EQ(now.CurrentHealth, shown.CurrentHealth) << round;
        EXPECT_EQ(now.IsHealing, shown.IsHealing) << round;
        EXPECT_EQ(now.MaxHealth, scribbled.MaxHealth) << round;
    }
}

// A thin client only sends input: it takes in every snapshot (its acknowledgements and the
// server's baselines need each ghost's data) but makes entities only of the ghosts it owns,
// which hold the server's newest state and are never simulated or rolled back there.
TEST_F(GhostReplicationTest, AThinClientHoldsEveryGhostsDataButSpawnsOnlyItsOwnAndPredictsNothing) {
    StartServer();
    prefab = SetUpGhosts(*server);
    World& thin = bootstrap.CreateThinClientWorld();
    SetUpGhosts(thin);
    thin.Step(Step);
    thin.GetSingleton<NetworkStreamDriver>().Connect(Endpoint::LoopbackIpv4(port));
    owner = &AddGhostClient("OwnerClient");
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(thin) > 0 && NetworkIdOf(*owner) > 0 && ConnectedCount(*server) == 2; }));
    for (const Entity e : server->Query<const NetworkStreamConnection, const NetworkId>().ToEntityArray())
        server->AddComponent<NetworkStreamInGame>(e);
    const Entity thinsGhost = SpawnOnServer(NetworkIdOf(thin));
    const Entity ownersGhost = SpawnOnServer(NetworkIdOf(*owner), thinsGhost);
    Frame();
    const GhostReference thinsRef = RefOf(*server, thinsGhost);
    const GhostReference ownersRef = RefOf(*server, ownersGhost);
    const GhostSnapshotClient* held = thin.GetExistingSystem<GhostReceiveSystem>()->Client();
    ASSERT_TRUE(RunUntil([&] {
        held = thin.GetExistingSystem<GhostReceiveSystem>()->Client();
        return !OnClient(thin, thinsRef).IsNull() && held != nullptr && held->Find(ownersRef.GhostId) != nullptr &&
               !OnClient(*owner, thinsRef).IsNull() && !OnClient(*owner, ownersRef).IsNull();
    }));
    TestRegenSystem::resimulatedPasses = 0;
    LossyLink late(StreamOf(*server).Driver(), 5, 0.1, 0.3);
    // A second of late and lost snapshots; on a busy machine the first late one can take longer.
    for (int i = 0; i < 60 || (TestRegenSystem::resimulatedPasses == 0 && i < 600); ++i) {
        late.Tick();
        Frame();
    }

    const Entity mine = OnClient(thin, thinsRef);
    EXPECT_TRUE(OnClient(thin, ownersRef).IsNull());
    EXPECT_EQ(thin.Query<const GhostInstance>().CalculateEntityCount(), 1);
    EXPECT_TRUE(thin.HasComponent<GhostOwnerIsLocal>(mine));
    EXPECT_EQ(thin.GetComponent<TestSecret>(mine).Value, 42);
    // Never simulated: its value is the server's at the newest snapshot, whatever was lost or late.
    const TestHealth health = thin.GetComponent<TestHealth>(mine);
    EXPECT_EQ(health.LocalTicks, 0);
    const NetworkTick newest = held->Find(thinsRef.GhostId)->newestTick;
    EXPECT_FLOAT_EQ(health.CurrentHealth - ServerOffset(thinsGhost), float(newest.TickIndexForValidTick()));
    // The full client beside it re-simulated after those late snapshots.
    EXPECT_GT(TestRegenSystem::resimulatedPasses, 0);
    const Entity owners = OnClient(*owner, ownersRef);
    EXPECT_GT(owner->GetComponent<TestHealth>(owners).LocalTicks, 0);
    EXPECT_FLOAT_EQ(OwnerOffset(*owner, owners), ServerOffset(ownersGhost));
    // Its clock runs on as a client's does: the predicted tick ahead of the snapshots, and the
    // interpolation tick its commands carry the delay from.
    const NetworkTime time = thin.GetSingleton<NetworkTime>();
    ASSERT_TRUE(time.ServerTick.IsValid() && time.InterpolationTick.IsValid());
    EXPECT_TRUE(time.ServerTick.IsNewerThan(held->NewestSnapshotTick()));
    EXPECT_FALSE(time.InterpolationTick.IsNewerThan(held->NewestSnapshotTick()));
}

}  // namespace bm::testing_net
