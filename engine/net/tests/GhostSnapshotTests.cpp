// Ghost replication end to end over an in-memory link: a server ghost with health, an owner-only
// component and a buffer reaches two clients through loss and reordering, each holding the
// server's data for every tick it has; malformed packets are dropped without touching the
// client's state. Prediction and rollback run in the client world's own systems and are tested
// there (GhostReplicationTests), not re-created here.
#include "engine/ecs/Jobs.h"
#include "engine/net/GhostComponentSerializer.h"
#include "engine/net/GhostSnapshotClient.h"
#include "engine/net/GhostSnapshotServer.h"
#include "engine/net/NetworkProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <map>
#include <random>

namespace bm {
namespace ghostloop {

struct Health {
    float MaxHealth = 100;
    float CurrentHealth = 0;
    glm::vec3 HitDirection{};
    bool IsHealing = false;
    float ShieldTimer = 0;
};
BM_COMPONENT(Health, BM_FIELD(MaxHealth, DontReplicate()), BM_FIELD(CurrentHealth, Quantize(100)),
             BM_FIELD(HitDirection), BM_FIELD(IsHealing), BM_FIELD(ShieldTimer, DontReplicate()));
using HealthGhostComponentSerializer = GhostComponentSerializer<Health>;

struct SpawnNumber {
    uint32_t SpawnId = 0;
};
BM_COMPONENT(SpawnNumber, BM_FIELD(SpawnId));
using SpawnNumberGhostComponentSerializer =
    GhostComponentSerializer<SpawnNumber, GhostComponentRules{.OwnerSendType = SendToOwnerType::SendToOwner}>;

struct ShotEvent {
    uint32_t Tick = 0;
    glm::vec3 EndPoint{};
};
BM_BUFFER(ShotEvent, BM_FIELD(Tick), BM_FIELD(EndPoint));
using ShotEventGhostComponentSerializer =
    GhostComponentSerializer<ShotEvent, GhostComponentRules{.OwnerSendType = SendToOwnerType::SendToNonOwner}>;

template <typename S>
void AddStrategyAndSerializer(GhostComponentSerializerCollection& c) {
    ASSERT_GE(c.AddDefaultSerializer(S::GetState(GhostSerializerSystemState{})), 0);
}

struct Fixture {
    GhostComponentSerializerCollection serializers;
    GhostCollection ghosts;
    Fixture() {
        AddStrategyAndSerializer<HealthGhostComponentSerializer>(serializers);
        AddStrategyAndSerializer<SpawnNumberGhostComponentSerializer>(serializers);
        AddStrategyAndSerializer<ShotEventGhostComponentSerializer>(serializers);
        const auto ref = [](const char* name, bool buffer = false) {
            return GhostTemplateComponent{{name, GhostHashBytes(name), true, buffer, false}, 0};
        };
        ghosts.Register({"Character", {ref("Health"), ref("SpawnNumber"), ref("ShotEvent", true)}});
        ghosts.Build(serializers);
    }
};

// The server's copy of the character.
struct ServerCharacter {
    Health health;
    SpawnNumber spawn{7};
    std::vector<ShotEvent> shots;
    void Capture(GhostSnapshotServer& server, int32_t id, NetworkTick tick) const {
        const void* components[] = {&health, &spawn, shots.data()};
        const uint32_t lengths[] = {static_cast<uint32_t>(shots.size())};
        server.Capture(id, tick, {components, lengths, {}}, GhostSerializerState{});
    }
};

// The server's simulation: health rises by one point per tick.
void Simulate(Health& h) { h.CurrentHealth += 1.0f; }

// A link that loses and reorders packets deterministically.
struct Link {
    std::mt19937 rng;
    double loss;
    std::deque<std::vector<uint8_t>> inFlight;
    Link(uint32_t seed, double lossRate) : rng(seed), loss(lossRate) {}
    void Send(std::span<const uint8_t> packet) {
        if (std::uniform_real_distribution<double>(0, 1)(rng) < loss) return;
        inFlight.emplace_back(packet.begin(), packet.end());
        if (inFlight.size() >= 2 && (rng() % 4) == 0) std::swap(inFlight[inFlight.size() - 1], inFlight[inFlight.size() - 2]);
    }
    template <typename F>
    void Deliver(F&& f) {
        // Keep one packet back now and then, so that later ones overtake it.
        while (inFlight.size() > ((rng() % 3) == 0 ? 1u : 0u)) {
            f(inFlight.front());
            inFlight.pop_front();
        }
    }
};

using HS = HealthGhostComponentSerializer;

TEST(GhostSnapshotTest, CharacterReplicatesToTwoClientsThroughLossAndReordering) {
    Fixture f;
    const GhostTemplateLayout& layout = f.ghosts.Layout(0);
    ASSERT_EQ(layout.Entries.size(), 3u);
    GhostSnapshotServer server(f.ghosts);
    constexpr int32_t kOwner = 1, kOther = 2;
    server.AddConnection(kOwner);
    server.AddConnection(kOther);
    GhostSnapshotClient owner(f.ghosts, kOwner), other(f.ghosts, kOther);
    int spawnsOwner = 0, spawnsOther = 0;
    owner.OnSpawn([&](const GhostSnapshotClient::Ghost& g) {
        ++spawnsOwner;
        EXPECT_TRUE(g.predicted);
    });
    other.OnSpawn([&](const GhostSnapshotClient::Ghost& g) {
        ++spawnsOther;
        EXPECT_FALSE(g.predicted);
    });

    ServerCharacter character;
    const GhostReference ghost = server.Spawn(0, kOwner, NetworkTick(1));
    ASSERT_EQ(ghost.GhostId, 1);
    Link toOwner(1, 0.25), toOther(2, 0.3);
    std::vector<std::vector<uint8_t>> serverHistory(200);

    for (uint32_t t = 1; t <= 150; ++t) {
        const NetworkTick tick(t);
        Simulate(character.health);
        if (t == 40) character.health.CurrentHealth -= 30;  // a hit the owner cannot foresee
        if (t % 10 == 0) character.health.HitDirection = {float(t), 0, 1};
        if (t % 7 == 0) character.shots.push_back({t, {1, 2, float(t)}});
        if (character.shots.size() > 3) character.shots.erase(character.shots.begin());
        character.Capture(server, ghost.GhostId, tick);

        for (auto [id, link] : {std::pair{kOwner, &toOwner}, std::pair{kOther, &toOther}}) {
            std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload> buffer{};
            DataStreamWriter writer(buffer);
            ASSERT_TRUE(server.BuildSnapshot(id, tick, {}, buffer.size(), writer));
            link->Send(writer.AsSpan());
        }
        for (auto [client, link, id] : {std::tuple{&owner, &toOwner, kOwner}, std::tuple{&other, &toOther, kOther}}) {
            link->Deliver([&](const std::vector<uint8_t>& packet) {
                if (!client->Receive(packet)) return;
                server.Acknowledge(id, client->NewestSnapshotTick(), client->ReceivedMask());
            });
        }

        // Whatever a client holds for a tick is the server's data for it, less what it may not get.
        for (auto [client, isOwner] : {std::pair{&owner, true}, std::pair{&other, false}}) {
            const auto* g = client->Find(ghost.GhostId);
            if (!g) continue;
            const std::vector<uint8_t>& blob = *g->Newest();
            Health h;
            HS::CopyFromSnapshot(GhostSerializerState{}, &h, 0, 0, blob.data() + layout.Entries[0].RecordOffset, nullptr);
            const uint32_t snapshotTick = g->newestTick.TickIndexForValidTick();
            const float expected = static_cast<float>(snapshotTick) - (snapshotTick >= 40 ? 30.0f : 0.0f);
            ASSERT_EQ(h.CurrentHealth, expected) << "tick " << t;
            uint32_t spawnId = 0;
            std::memcpy(&spawnId, blob.data() + layout.Entries[1].RecordOffset, 4);
            ASSERT_EQ(spawnId, isOwner ? 7u : 0u);  // owner only
            const uint32_t shots = GhostBlob::BufferCount(layout, blob, 0);
            if (isOwner) {
                ASSERT_EQ(shots, 0u);  // everyone but the owner
            }
        }
    }
    EXPECT_EQ(spawnsOwner, 1);
    EXPECT_EQ(spawnsOther, 1);
    EXPECT_EQ(owner.MalformedPackets(), 0);
    EXPECT_EQ(other.MalformedPackets(), 0);
    // The other client sees the shots, the newest last.
    const auto* seen = other.Find(ghost.GhostId);
    ASSERT_NE(seen, nullptr);
    EXPECT_GT(GhostBlob::BufferCount(layout, *seen->Newest(), 0), 0u);

    // Despawn reaches both, through loss, once acknowledged.
    server.Despawn(ghost.GhostId);
    int despawned = 0;
    owner.OnDespawn([&](const GhostSnapshotClient::Ghost&) { ++despawned; });
    other.OnDespawn([&](const GhostSnapshotClient::Ghost&) { ++despawned; });
    for (uint32_t t = 151; t <= 170; ++t) {
        for (auto [id, link, client] : {std::tuple{kOwner, &toOwner, &owner}, std::tuple{kOther, &toOther, &other}}) {
            std::array<uint8_t, 256> buffer{};
            DataStreamWriter writer(buffer);
            ASSERT_TRUE(server.BuildSnapshot(id, NetworkTick(t), {}, buffer.size(), writer));
            link->Send(writer.AsSpan());
            link->Deliver([&](const std::vector<uint8_t>& packet) {
                if (client->Receive(packet)) server.Acknowledge(id, client->NewestSnapshotTick(), client->ReceivedMask());
            });
        }
    }
    EXPECT_EQ(despawned, 2);
    EXPECT_EQ(owner.Find(ghost.GhostId), nullptr);
    EXPECT_EQ(other.Find(ghost.GhostId), nullptr);
}

// Many ghosts, a steady state: an unchanged ghost costs its id and a few bits; a budget keeps the
// snapshot inside the datagram and the ghosts left out come first next time.
TEST(GhostSnapshotTest, UnchangedGhostsAreCheapAndTheBudgetHolds) {
    Fixture f;
    GhostSnapshotServer server(f.ghosts);
    server.AddConnection(2);
    GhostSnapshotClient client(f.ghosts, 2);
    std::vector<ServerCharacter> characters(300);
    std::vector<GhostReference> ids;
    for (size_t i = 0; i < characters.size(); ++i) {
        ids.push_back(server.Spawn(0, 0, NetworkTick(1)));
        characters[i].health.CurrentHealth = 50.0f + static_cast<float>(i);
        server.SetPosition(ids.back().GhostId, {float(i), 0, 0});
    }
    size_t lastSize = 0;
    int leftOut = 0;
    for (uint32_t t = 1; t <= 40; ++t) {
        for (size_t i = 0; i < characters.size(); ++i) characters[i].Capture(server, ids[i].GhostId, NetworkTick(t));
        std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload> buffer{};
        DataStreamWriter writer(buffer);
        GhostSnapshotServer::BuildStats stats;
        ASSERT_TRUE(server.BuildSnapshot(2, NetworkTick(t), {}, 1000, writer, &stats));
        ASSERT_LE(writer.Length(), 1000u);
        if (t == 1) leftOut = stats.ghostsLeftOut;
        ASSERT_TRUE(client.Receive(writer.AsSpan()));
        server.Acknowledge(2, client.NewestSnapshotTick(), client.ReceivedMask());
        lastSize = writer.Length();
    }
    EXPECT_GT(leftOut, 0);  // 300 full ghosts do not fit at first
    EXPECT_EQ(client.Ghosts().size(), characters.size());
    // 300 unchanged ghosts: a few bits each.
    EXPECT_LT(lastSize, 300u * 1u + 16u);
}

TEST(GhostSnapshotTest, InterestSendsNearGhostsMostOftenAndFarOnesOnlyToTheirOwner) {
    struct Case {
        float distance;
        int32_t owner;
    };
    // Radius 100: the first three are of interest, the fourth is not, the fifth is the viewer's own.
    const Case cases[] = {{0, 0}, {25, 0}, {90, 0}, {400, 0}, {400, 2}};
    Fixture f;
    GhostSnapshotServer server(f.ghosts);
    server.SetInterest({100.0f, 0.05f});
    server.AddConnection(2);
    GhostSnapshotClient client(f.ghosts, 2);
    std::vector<ServerCharacter> characters(std::size(cases));
    std::vector<int32_t> ids;
    for (const Case& c : cases) {
        ids.push_back(server.Spawn(0, c.owner, NetworkTick(1)).GhostId);
        server.SetPosition(ids.back(), {0, 0, c.distance});
    }
    std::vector<int> sends(std::size(cases), 0);
    std::mt19937 rng(5);
    for (uint32_t t = 1; t <= 600; ++t) {
        for (size_t i = 0; i < characters.size(); ++i) {
            // Changes no baseline predicts, so every ghost sent costs about the same.
            characters[i].health.CurrentHealth = static_cast<float>(rng() % 100000) / 100.0f;
            characters[i].Capture(server, ids[i], NetworkTick(t));
        }
        // Room for about one changed ghost per snapshot once all are known.
        const size_t budget = t < 30 ? 200 : 11;
        std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload> buffer{};
        DataStreamWriter writer(buffer);
        ASSERT_TRUE(server.BuildSnapshot(2, NetworkTick(t), {}, budget, writer));
        ASSERT_TRUE(client.Receive(writer.AsSpan()));
        server.Acknowledge(2, client.NewestSnapshotTick(), client.ReceivedMask());
        if (t < 30) continue;
        for (size_t i = 0; i < ids.size(); ++i) {
            const auto* g = client.Find(ids[i]);
            sends[i] += g != nullptr && g->newestTick == NetworkTick(t);
        }
    }
    EXPECT_GT(sends[0], sends[1]);
    EXPECT_GT(sends[1], sends[2]);
    EXPECT_GT(sends[2], 0);
    EXPECT_EQ(sends[3], 0);
    EXPECT_EQ(client.Find(ids[3]), nullptr);
    EXPECT_GT(sends[4], 0);
    // Shares 1 : 0.44: the near ghost goes about twice as often as the one at 25 m.
    EXPECT_NEAR(static_cast<double>(sends[0]) / sends[1], 2.25, 0.5);
}

// The radius is a sphere around the viewer: a ghost above or below it is as far as its height
// makes it, on whichever side of the ground-plane cells' runs it lies.
TEST(GhostSnapshotTest, InterestCountsHeightInTheDistance) {
    constexpr float kRadius = 50.0f;
    struct Case {
        const char* name;
        float3 viewer;
    };
    const Case cases[] = {{"on the ground", {3, 0, -4}}, {"up high", {-7, 45, 2}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        GhostSnapshotServer server(f.ghosts);
        server.SetInterest({kRadius, 0.05f});
        server.AddConnection(2);
        GhostSnapshotClient client(f.ghosts, 2);
        struct Placed {
            int32_t id;
            float3 at;
            int32_t owner;
        };
        std::vector<Placed> ghosts;
        // Rings at 30 m on the ground around the viewer, at heights from below to far above it,
        // so that about half are out by height alone; a few of the viewer's own among them, and
        // one with no position.
        for (int i = 0; i < 47; ++i) {
            const float angle = static_cast<float>(i) * 0.71f;
            const float height = static_cast<float>(i % 9) * 15.0f - 60.0f;
            const float3 at = k.viewer + float3(std::cos(angle) * 30.0f, height, std::sin(angle) * 30.0f);
            const int32_t owner = i % 11 == 5 ? 2 : 0;
            ghosts.push_back({server.Spawn(0, owner, NetworkTick(1)).GhostId, at, owner});
            server.SetPosition(ghosts.back().id, at);
        }
        const int32_t placeless = server.Spawn(0, 0, NetworkTick(1)).GhostId;
        ServerCharacter character;
        for (uint32_t t = 1; t <= 12; ++t) {
            for (const Placed& g : ghosts) character.Capture(server, g.id, NetworkTick(t));
            character.Capture(server, placeless, NetworkTick(t));
            std::array<uint8_t, NetworkProtocol::MaxPacketSize> buffer{};
            DataStreamWriter writer(buffer);
            ASSERT_TRUE(server.BuildSnapshot(2, NetworkTick(t), k.viewer, buffer.size(), writer));
            ASSERT_TRUE(client.Receive(writer.AsSpan()));
            server.Acknowledge(2, client.NewestSnapshotTick(), client.ReceivedMask());
        }
        int within = 0;
        for (const Placed& g : ghosts) {
            const bool wanted = g.owner == 2 || glm::length(g.at - k.viewer) <= kRadius;
            within += g.owner == 0 && wanted;
            EXPECT_EQ(client.Find(g.id) != nullptr, wanted) << g.id;
        }
        EXPECT_NE(client.Find(placeless), nullptr);
        EXPECT_GT(within, 10);
        EXPECT_LT(within, 40);
    }
}

// A crowd beside the viewer that changes every tick and gains a ghost every tick (shots, new
// characters), on a budget of about one ghost a snapshot: the connection's own ghosts still
// reach it, a new one at once and a change to one it holds (its player's link to a new
// character) within the longest an own ghost waits, wherever they stand and with or without a
// position, and the crowd keeps the rest of the budget.
TEST(GhostSnapshotTest, AConnectionsOwnGhostsGoBeforeTheCrowdAndItsNewcomers) {
    struct Case {
        const char* name;
        bool placed;
        float distance;
    };
    const Case cases[] = {{"no position", false, 0}, {"beside the viewer", true, 2}, {"far off", true, 400}};
    const float3 viewer{0, 0, 600};
    constexpr int kCrowd = 40;
    constexpr uint32_t kChangeAt = 100;
    constexpr uint32_t kNewAt = 150;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        GhostSnapshotServer server(f.ghosts);
        server.SetInterest({100.0f, 0.05f});
        server.AddConnection(2);
        GhostSnapshotClient client(f.ghosts, 2);
        std::vector<int32_t> crowd;
        const auto addToCrowd = [&](uint32_t t) {
            crowd.push_back(server.Spawn(0, 0, NetworkTick(t)).GhostId);
            server.SetPosition(crowd.back(), viewer + float3(float(crowd.size() % 8), 0, float(crowd.size() % 5)));
        };
        for (int i = 0; i < kCrowd; ++i) addToCrowd(1);
        std::vector<int32_t> own{server.Spawn(0, 2, NetworkTick(1)).GhostId};
        if (c.placed) server.SetPosition(own[0], viewer + float3(0, 0, c.distance));
        ServerCharacter character;
        std::mt19937 rng(11);
        uint32_t changeArrived = 0;
        uint32_t newArrived = 0;
        for (uint32_t t = 1; t <= 400 && newArrived == 0; ++t) {
            if (t > 60) addToCrowd(t);
            if (t == kNewAt) {
                own.push_back(server.Spawn(0, 2, NetworkTick(t)).GhostId);
                if (c.placed) server.SetPosition(own[1], viewer + float3(0, 0, c.distance));
            }
            for (const int32_t id : crowd) {
                character.health.CurrentHealth = static_cast<float>(rng() % 100000) / 100.0f;
                character.Capture(server, id, NetworkTick(t));
            }
            character.health.CurrentHealth = 1.0f;
            character.spawn.SpawnId = t < kChangeAt ? 7u : 99u;
            for (const int32_t id : own) character.Capture(server, id, NetworkTick(t));
            const size_t budget = t < 60 ? 600 : 14;
            std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload> buffer{};
            DataStreamWriter writer(buffer);
            ASSERT_TRUE(server.BuildSnapshot(2, NetworkTick(t), viewer, budget, writer));
            ASSERT_TRUE(client.Receive(writer.AsSpan()));
            server.Acknowledge(2, client.NewestSnapshotTick(), client.ReceivedMask());
            const auto sentNow = [&](int32_t id) {
                const auto* g = client.Find(id);
                return g != nullptr && g->newestTick == NetworkTick(t);
            };
            if (t >= kChangeAt && changeArrived == 0 && sentNow(own[0])) changeArrived = t;
            if (t >= kNewAt && newArrived == 0 && sentNow(own[1])) newArrived = t;
        }
        // Ranked with the crowd they would wait behind every newcomer for as long as they come.
        ASSERT_NE(changeArrived, 0u);
        EXPECT_LE(changeArrived - kChangeAt, uint32_t(GhostSnapshotServer::kOwnGhostMaxWaitTicks) + 1);
        ASSERT_NE(newArrived, 0u);
        EXPECT_LE(newArrived - kNewAt, 2u);
        const auto* held = client.Find(own[0]);
        ASSERT_NE(held, nullptr);
        // The crowd still gets the rest of the budget.
        size_t crowdHeld = 0;
        for (const int32_t id : crowd) crowdHeld += client.Find(id) != nullptr;
        EXPECT_GT(crowdHeld, size_t(kCrowd));
    }
}

// A viewer walks through a crowd: the client holds the ghosts within the radius (its own and
// position-less ones wherever they are) and no others, but for those that came or left within
// the last few snapshots; ghosts that leave are despawned there and come back whole; ghosts that die while leaving still free their ids. With loss and reordering
// the same holds once the viewer stands still, and no packet ever names a dropped baseline.
TEST(GhostSnapshotTest, TheClientHoldsWhatIsWithinItsInterestAsTheViewerMoves) {
    struct Case {
        double loss;      // with reordering
        bool everyTick;   // delivered at once: the held set is exact after every snapshot
    };
    for (const Case& k : {Case{0.0, true}, Case{0.0, false}, Case{0.3, false}}) {
        SCOPED_TRACE(k.loss);
        Fixture f;
        GhostSnapshotServer server(f.ghosts);
        constexpr float kRadius = 40.0f;
        server.SetInterest({kRadius, 0.05f});
        server.AddConnection(2);
        GhostSnapshotClient client(f.ghosts, 2);
        Link link(11, k.loss);
        std::mt19937 rng(9);
        struct Placed {
            int32_t id;
            float3 position;
            bool hasPosition;
            int32_t owner;
        };
        std::vector<Placed> ghosts;
        const auto spawn = [&](float3 at, bool hasPosition, int32_t owner) {
            const int32_t id = server.Spawn(0, owner, NetworkTick(1)).GhostId;
            ghosts.push_back({id, at, hasPosition, owner});
        };
        for (int i = 0; i < 300; ++i)
            spawn({std::uniform_real_distribution<float>(-200, 200)(rng), 0, std::uniform_real_distribution<float>(-200, 200)(rng)},
                  true, 0);
        spawn({900, 0, 900}, true, 2);    // its own, far away
        spawn({0, 0, 0}, false, 0);       // no position
        spawn({1e9f, 0, 0}, true, 0);     // beyond any cell
        ServerCharacter character;
        const auto expected = [&](float3 viewer) {
            std::vector<int32_t> ids;
            for (const Placed& g : ghosts)
                if (!g.hasPosition || g.owner == 2 || glm::length(g.position - viewer) <= kRadius) ids.push_back(g.id);
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        const auto held = [&] {
            std::vector<int32_t> ids;
            for (const auto& g : client.Ghosts()) ids.push_back(g.id.GhostId);
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        float3 viewer{-180, 0, -150};
        int mismatches = 0, respawns = 0;
        std::map<int32_t, int> spawnsSeen;
        client.OnSpawn([&](const GhostSnapshotClient::Ghost& g) { respawns += spawnsSeen[g.id.GhostId]++ > 0; });
        for (uint32_t t = 1; t <= 700; ++t) {
            // Walks east then back west, through the crowd; still for the last 100 snapshots.
            if (t <= 600) viewer.x += t <= 300 ? 1.2f : -1.2f;
            if (t == 350) {
                // Some die, among them ones the viewer just left behind.
                for (size_t i = 0; i < 300; i += 7) server.Despawn(ghosts[i].id);
                std::erase_if(ghosts, [&](const Placed& g) { return !server.IsAlive(g.id); });
            }
            for (const Placed& g : ghosts) {
                if (g.hasPosition) server.SetPosition(g.id, g.position);
                character.health.CurrentHealth = static_cast<float>(t);
                character.Capture(server, g.id, NetworkTick(t));
            }
            std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload> buffer{};
            DataStreamWriter writer(buffer);
            ASSERT_TRUE(server.BuildSnapshot(2, NetworkTick(t), viewer, buffer.size(), writer));
            const auto deliver = [&](std::span<const uint8_t> packet) {
                if (client.Receive(packet)) server.Acknowledge(2, client.NewestSnapshotTick(), client.ReceivedMask());
            };
            if (k.everyTick) {
                deliver(writer.AsSpan());
            } else {
                link.Send(writer.AsSpan());
                link.Deliver(deliver);
            }
            if (k.everyTick) {
                // A ghost that came into the radius arrives, and one that left is taken away,
                // within the check interval, while the viewer walks on at 1.2 m a snapshot.
                constexpr float kLeeway = 1.2f * GhostSnapshotServer::InterestCheckInterval;
                std::vector<int32_t> want;
                for (const Placed& g : ghosts)
                    if (!g.hasPosition || g.owner == 2 || glm::length(g.position - viewer) <= kRadius - kLeeway)
                        want.push_back(g.id);
                std::sort(want.begin(), want.end());
                const auto have = held();
                mismatches += !std::includes(have.begin(), have.end(), want.begin(), want.end());
                for (const int32_t id : have) {
                    const auto g = std::find_if(ghosts.begin(), ghosts.end(), [&](const Placed& p) { return p.id == id; });
                    mismatches += g == ghosts.end() ||
                                  (g->hasPosition && g->owner != 2 && glm::length(g->position - viewer) > kRadius + kLeeway);
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(held(), expected(viewer));
        EXPECT_GT(respawns, 0);  // the walk back met ghosts it had left
        EXPECT_EQ(client.MalformedPackets(), 0);
        // Every held ghost shows the newest data, not what it had when it left.
        for (const auto& g : client.Ghosts()) EXPECT_GT(g.newestTick.TickIndexForValidTick(), 600u) << g.id.GhostId;
        EXPECT_EQ(server.GhostRecordCount(), ghosts.size());
    }
}

TEST(GhostSnapshotTest, MalformedPacketsAreDroppedWithoutChangingTheClient) {
    Fixture f;
    GhostSnapshotServer server(f.ghosts);
    server.AddConnection(2);
    GhostSnapshotClient client(f.ghosts, 2);
    ServerCharacter character;
    character.shots = {{1, {1, 1, 1}}, {2, {2, 2, 2}}};
    const GhostReference g = server.Spawn(0, 1, NetworkTick(1));
    std::vector<std::vector<uint8_t>> packets;
    for (uint32_t t = 1; t <= 6; ++t) {
        character.health.CurrentHealth = float(t);
        character.Capture(server, g.GhostId, NetworkTick(t));
        std::array<uint8_t, 512> buffer{};
        DataStreamWriter writer(buffer);
        ASSERT_TRUE(server.BuildSnapshot(2, NetworkTick(t), {}, buffer.size(), writer));
        packets.emplace_back(writer.AsSpan().begin(), writer.AsSpan().end());
        if (t <= 3) {
            ASSERT_TRUE(client.Receive(packets.back()));
            server.Acknowledge(2, client.NewestSnapshotTick(), client.ReceivedMask());
        }
    }
    const std::vector<uint8_t> held = *client.Find(g.GhostId)->Newest();
    const std::vector<uint8_t>& good = packets[4];
    std::vector<std::vector<uint8_t>> bad;
    for (size_t n = 0; n < good.size(); ++n) bad.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<uint8_t> extra = good;
    extra.push_back(0xff);
    bad.push_back(extra);
    std::mt19937 rng(5);
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> flipped = good;
        flipped[1 + rng() % (flipped.size() - 1)] ^= static_cast<uint8_t>(1u << (rng() % 8));
        bad.push_back(flipped);
    }
    // A ghost count, template index or element count past every limit.
    std::vector<uint8_t> huge = {static_cast<uint8_t>(NetworkMessageType::Snapshot), 0x0f, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff};
    bad.push_back(huge);
    int rejected = 0;
    for (const auto& packet : bad) {
        GhostSnapshotClient probe = client;
        // A flipped bit may still decode to a consistent packet; every other one must leave no trace.
        if (probe.Receive(packet)) continue;
        ++rejected;
        ASSERT_EQ(*probe.Find(g.GhostId)->Newest(), held);
        ASSERT_EQ(probe.NewestSnapshotTick(), NetworkTick(3));
        ASSERT_EQ(probe.Ghosts().size(), 1u);
    }
    EXPECT_GT(rejected, static_cast<int>(good.size()));  // every truncation at least
    EXPECT_TRUE(client.Receive(good));
}

// Snapshots and acknowledgements that each take half a round trip, at 60 snapshots a second.
struct DelayedRun {
    double bytesPerGhost = 0;
    int malformed = 0;
    size_t ghostsOnClient = 0;
};
DelayedRun RunWithRoundTrip(uint32_t roundTripTicks) {
    Fixture f;
    GhostSnapshotServer server(f.ghosts);
    server.AddConnection(2);
    GhostSnapshotClient client(f.ghosts, 2);
    constexpr size_t kGhosts = 100;
    std::vector<ServerCharacter> characters(kGhosts);
    std::vector<GhostReference> ids;
    for (size_t i = 0; i < kGhosts; ++i) {
        ids.push_back(server.Spawn(0, 0, NetworkTick(1)));
        characters[i].health.CurrentHealth = static_cast<float>(i);
    }
    struct InFlight {
        uint32_t at;
        std::vector<uint8_t> packet;
        NetworkTick newest;
        uint64_t mask;
    };
    std::deque<InFlight> toClient, toServer;
    const uint32_t there = roundTripTicks / 2, back = roundTripTicks - there;
    double bytes = 0;
    int measured = 0;
    for (uint32_t t = 1; t <= 240; ++t) {
        for (size_t i = 0; i < kGhosts; ++i) {
            // Half the ghosts change steadily, the rest stand still.
            if (i % 2 == 0) Simulate(characters[i].health);
            characters[i].Capture(server, ids[i].GhostId, NetworkTick(t));
        }
        std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload> buffer{};
        DataStreamWriter writer(buffer);
        EXPECT_TRUE(server.BuildSnapshot(2, NetworkTick(t), {}, buffer.size(), writer));
        toClient.push_back({t + there, {writer.AsSpan().begin(), writer.AsSpan().end()}, {}, 0});
        if (t > 120) {
            bytes += static_cast<double>(writer.Length());
            ++measured;
        }
        while (!toClient.empty() && toClient.front().at <= t) {
            if (client.Receive(toClient.front().packet))
                toServer.push_back({t + back, {}, client.NewestSnapshotTick(), client.ReceivedMask()});
            toClient.pop_front();
        }
        while (!toServer.empty() && toServer.front().at <= t) {
            server.Acknowledge(2, toServer.front().newest, toServer.front().mask);
            toServer.pop_front();
        }
    }
    return {bytes / measured / kGhosts, client.MalformedPackets(), client.Ghosts().size()};
}

// Baselines are kept for the whole acknowledgement window: a client 150 or 300 ms away gets
// snapshots about as small as one next door, not every ghost as a full record.
TEST(GhostSnapshotTest, BaselinesSurviveLongRoundTrips) {
    const DelayedRun near = RunWithRoundTrip(0);
    EXPECT_EQ(near.malformed, 0);
    EXPECT_EQ(near.ghostsOnClient, 100u);
    for (const uint32_t roundTrip : {9u, 18u}) {  // 150 and 300 ms at 60 Hz
        const DelayedRun far = RunWithRoundTrip(roundTrip);
        EXPECT_EQ(far.malformed, 0) << roundTrip;
        EXPECT_EQ(far.ghostsOnClient, 100u) << roundTrip;
        EXPECT_LE(far.bytesPerGhost, near.bytesPerGhost * 1.25 + 0.1)
            << "round trip " << roundTrip << " ticks: " << far.bytesPerGhost << " bytes per ghost, " << near.bytesPerGhost
            << " next door";
    }
}

// A ghost the client holds as it is now is not sent again, unless the client owns it and
// predicts from it; once it changes it goes out, also when the snapshot the client last
// acknowledged it in has long left the history.
TEST(GhostSnapshotTest, UnchangedGhostsWaitAndChangedOnesGoEvenWithoutABaseline) {
    struct Case {
        int32_t owner;
        int sentWhileUnchanged;  // of the 140 snapshots from tick 10 to 149
    };
    for (const Case k : {Case{0, 0}, Case{2, 140}}) {
        SCOPED_TRACE(k.owner);
        Fixture f;
        GhostSnapshotServer server(f.ghosts);
        server.AddConnection(2);
        GhostSnapshotClient client(f.ghosts, 2);
        ServerCharacter character;
        character.health.CurrentHealth = 10;
        const int32_t id = server.Spawn(0, k.owner, NetworkTick(1)).GhostId;
        int sent = 0;
        for (uint32_t t = 1; t <= 160; ++t) {
            if (t == 150) character.health.CurrentHealth = 42;
            character.Capture(server, id, NetworkTick(t));
            std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload> buffer{};
            DataStreamWriter writer(buffer);
            GhostSnapshotServer::BuildStats stats;
            ASSERT_TRUE(server.BuildSnapshot(2, NetworkTick(t), {}, buffer.size(), writer, &stats));
            ASSERT_TRUE(client.Receive(writer.AsSpan()));
            server.Acknowledge(2, client.NewestSnapshotTick(), client.ReceivedMask());
            if (t >= 10 && t < 150) sent += stats.ghostsWritten;
            if (t == 150) {
                EXPECT_EQ(stats.ghostsWritten, 1);
            }
        }
        EXPECT_EQ(sent, k.sentWhileUnchanged);
        const auto* g = client.Find(id);
        ASSERT_NE(g, nullptr);
        EXPECT_FALSE(NetworkTick(150).IsNewerThan(g->newestTick));
        EXPECT_EQ(client.MalformedPackets(), 0);
    }
}

// A despawn list longer than a snapshot goes out over several, within the budget, while live
// ghosts keep coming; once every despawn is acknowledged the ghost ids are given out again.
TEST(GhostSnapshotTest, LongDespawnListsAreSpreadAndIdsAreReused) {
    Fixture f;
    GhostSnapshotServer server(f.ghosts);
    server.AddConnection(2);
    GhostSnapshotClient client(f.ghosts, 2);
    ServerCharacter character;
    std::vector<GhostReference> ids;
    for (int i = 0; i < 600; ++i) ids.push_back(server.Spawn(0, 0, NetworkTick(1)));
    const auto step = [&](uint32_t t, size_t budget, GhostSnapshotServer::BuildStats* stats = nullptr) {
        // The live ghosts change, so they are sent on alongside the despawns.
        Simulate(character.health);
        for (const GhostReference& g : ids)
            if (server.IsAlive(g.GhostId)) character.Capture(server, g.GhostId, NetworkTick(t));
        std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload> buffer{};
        DataStreamWriter writer(buffer);
        EXPECT_TRUE(server.BuildSnapshot(2, NetworkTick(t), {}, budget, writer, stats)) << t;
        EXPECT_LE(writer.Length(), budget) << t;
        if (client.Receive(writer.AsSpan())) server.Acknowledge(2, client.NewestSnapshotTick(), client.ReceivedMask());
    };
    uint32_t t = 1;
    for (; client.Ghosts().size() < 600 && t < 100; ++t) step(t, 1200);
    ASSERT_EQ(client.Ghosts().size(), 600u);

    // All but the first ten go at once: far more despawns than fit 60 bytes.
    for (size_t i = 10; i < ids.size(); ++i) server.Despawn(ids[i].GhostId);
    int withLiveGhosts = 0, snapshots = 0;
    for (; client.Ghosts().size() > 10 && snapshots < 100; ++t, ++snapshots) {
        GhostSnapshotServer::BuildStats stats;
        step(t, 60, &stats);
        withLiveGhosts += stats.ghostsWritten > 0;
    }
    EXPECT_EQ(client.Ghosts().size(), 10u);
    EXPECT_GT(snapshots, 2);                 // it took several snapshots
    EXPECT_EQ(withLiveGhosts, snapshots);    // and the live ghosts were in each
    EXPECT_EQ(server.GhostRecordCount(), 10u);

    // The ids come back: spawning and despawning for a long match keeps the records bounded.
    for (int round = 0; round < 200; ++round, ++t) {
        const GhostReference g = server.Spawn(0, 0, NetworkTick(t));
        ASSERT_LE(g.GhostId, 600);
        ids.push_back(g);
        step(t, 1200);
        server.Despawn(g.GhostId);
        step(++t, 1200);
    }
    EXPECT_LE(server.GhostRecordCount(), 12u);
    EXPECT_EQ(server.LiveGhostCount(), 10u);
    EXPECT_EQ(client.Ghosts().size(), 10u);
    EXPECT_EQ(client.MalformedPackets(), 0);
}

// An id is only given out again once every connection that was sent the ghost has acknowledged
// its despawn; the client then sees a new ghost under the old id.
TEST(GhostSnapshotTest, AnIdWaitsForEveryConnectionsAcknowledgement) {
    Fixture f;
    GhostSnapshotServer server(f.ghosts);
    server.AddConnection(1);
    server.AddConnection(2);
    GhostSnapshotClient quick(f.ghosts, 1), slow(f.ghosts, 2);
    ServerCharacter character;
    const GhostReference first = server.Spawn(0, 0, NetworkTick(1));
    std::vector<std::vector<uint8_t>> held;
    const auto send = [&](uint32_t t, bool slowAcks) {
        if (server.IsAlive(first.GhostId)) character.Capture(server, first.GhostId, NetworkTick(t));
        for (auto [id, client] : {std::pair{1, &quick}, std::pair{2, &slow}}) {
            std::array<uint8_t, 512> buffer{};
            DataStreamWriter writer(buffer);
            ASSERT_TRUE(server.BuildSnapshot(id, NetworkTick(t), {}, buffer.size(), writer));
            if (!client->Receive(writer.AsSpan())) continue;
            if (id == 1 || slowAcks) server.Acknowledge(id, client->NewestSnapshotTick(), client->ReceivedMask());
        }
    };
    for (uint32_t t = 1; t <= 3; ++t) send(t, true);
    server.Despawn(first.GhostId);
    for (uint32_t t = 4; t <= 6; ++t) send(t, false);
    const GhostReference second = server.Spawn(0, 0, NetworkTick(7));
    EXPECT_NE(second.GhostId, first.GhostId);  // the slow one has not acknowledged yet
    server.Despawn(second.GhostId);
    for (uint32_t t = 7; t <= 9; ++t) send(t, true);
    EXPECT_EQ(quick.Find(first.GhostId), nullptr);
    EXPECT_EQ(slow.Find(first.GhostId), nullptr);
    const GhostReference third = server.Spawn(0, 0, NetworkTick(10));
    EXPECT_TRUE(third.GhostId == first.GhostId || third.GhostId == second.GhostId);
    character.Capture(server, third.GhostId, NetworkTick(10));
    for (auto [id, client] : {std::pair{1, &quick}, std::pair{2, &slow}}) {
        std::array<uint8_t, 512> buffer{};
        DataStreamWriter writer(buffer);
        ASSERT_TRUE(server.BuildSnapshot(id, NetworkTick(10), {}, buffer.size(), writer));
        ASSERT_TRUE(client->Receive(writer.AsSpan()));
        const auto* g = client->Find(third.GhostId);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->id.SpawnTick, third.SpawnTick);
    }
}

// A crowd's snapshots built as parallel jobs are the bytes one thread builds, tick after tick,
// while ghosts walk, die and respawn (reusing ids), viewers cross the crowd and jump, budgets
// carried per connection bind, links lose and reorder what they carry, and the connections due
// change from tick to tick; each job's own state is worked out on the job itself.
// The parallel builds lay out the interest grid in parts on the workers as well: a crowd large
// enough for several, with ghosts without a position and, for cells too many to count per part,
// a few far out.
TEST(GhostSnapshotTest, SnapshotsBuiltInParallelAreTheBytesOfOneThread) {
    constexpr int kConnections = 16;
    constexpr uint32_t kTicks = 180;
    struct Case {
        const char* name;
        int crowd;
        float placeless, far;  // the share of the crowd without a position, and far out
    };
    const Case cases[] = {{"a small crowd", 400, 0.0f, 0.0f},
                          {"a crowd in parts", 1600, 0.05f, 0.0f},
                          {"a crowd in parts over many cells", 1600, 0.05f, 0.01f}};
    struct Run {
        std::vector<std::vector<uint8_t>> packets;  // by tick, then connection
        int despawnsWritten = 0, leftOut = 0, reused = 0;
    };
    for (const Case& kase : cases) {
        SCOPED_TRACE(kase.name);
        const auto play = [&](bool parallel) {
            Fixture f;
            GhostSnapshotServer server(f.ghosts);
            server.SetInterest({60.0f, 0.05f});
            for (int n = 1; n <= kConnections; ++n) server.AddConnection(n);
            std::vector<std::unique_ptr<GhostSnapshotClient>> clients;
            std::vector<Link> links;
            for (int n = 1; n <= kConnections; ++n) {
                clients.push_back(std::make_unique<GhostSnapshotClient>(f.ghosts, n));
                links.emplace_back(static_cast<uint32_t>(100 + n), 0.1);
            }
            std::mt19937 rng(5);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            struct Walker {
                int32_t id;
                float3 at;
                bool placeless;
            };
            std::vector<Walker> crowd;
            std::vector<bool> everUsed(1, false);
            Run run;
            const auto spawn = [&](uint32_t t) {
                const int32_t owner = unit(rng) < 0.1f ? 1 + static_cast<int32_t>(rng() % kConnections) : 0;
                const int32_t id = server.Spawn(0, owner, NetworkTick(t)).GhostId;
                if (static_cast<size_t>(id) < everUsed.size() && everUsed[static_cast<size_t>(id)])
                    ++run.reused;
                everUsed.resize(std::max(everUsed.size(), static_cast<size_t>(id) + 1), false);
                everUsed[static_cast<size_t>(id)] = true;
                // Drawn only where asked for, so that the small crowd walks as it always has.
                const float spread = kase.far > 0 && unit(rng) < kase.far ? 3e5f : 300.0f;
                const float3 at{unit(rng) * spread - spread / 2, 0, unit(rng) * spread - spread / 2};
                crowd.push_back({id, at, kase.placeless > 0 && unit(rng) < kase.placeless});
            };
            for (int i = 0; i < kase.crowd; ++i) spawn(1);
            std::vector<float3> viewers(kConnections);
            for (float3& v : viewers) v = {unit(rng) * 300 - 150, 0, unit(rng) * 300 - 150};
            std::vector<std::vector<GhostSnapshotServer::SnapshotAck>> acks(kConnections);
            std::vector<std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload>> buffers(kConnections);
            ServerCharacter character;
            std::vector<GhostSnapshotServer::SnapshotJob> jobs;
            std::vector<size_t> due;
            std::vector<double> budgets(kConnections, 0.0);
            for (uint32_t t = 1; t <= kTicks; ++t) {
                if (t % 20 == 0) {
                    for (int k = 0; k < 25; ++k) {
                        const size_t victim = rng() % crowd.size();
                        server.Despawn(crowd[victim].id);
                        crowd.erase(crowd.begin() + static_cast<std::ptrdiff_t>(victim));
                    }
                    for (int k = 0; k < 25; ++k) spawn(t);
                }
                for (Walker& w : crowd) {
                    w.at += float3(unit(rng) - 0.5f, 0, unit(rng) - 0.5f) * 2.0f;
                    if (!w.placeless) server.SetPosition(w.id, w.at);
                    character.health.CurrentHealth = static_cast<float>(rng() % 1000);
                    character.Capture(server, w.id, NetworkTick(t));
                }
                for (size_t c = 0; c < viewers.size(); ++c)
                    viewers[c] = unit(rng) < 0.02f
                                     ? float3(unit(rng) * 300 - 150, 0, unit(rng) * 300 - 150)
                                     : viewers[c] + float3(1.5f, 0, 0.5f * static_cast<float>(c % 3));
                // Every connection on some ticks; on the others each one's turn comes every other
                // tick, as the send system spreads them when snapshots are rarer than ticks, so the
                // jobs name other connections from one tick to the next.
                due.clear();
                for (size_t c = 0; c < kConnections; ++c)
                    if (t % 4 == 0 || (c + t) % 2 == 0) due.push_back(c);
                // What the send system works out per connection on the job: the budget it carries
                // (each tick's share, less what was sent), the viewer, the acknowledgements.
                const auto prepare = [&](size_t k, GhostSnapshotServer::SnapshotJob& job) {
                    const size_t c = due[k];
                    budgets[c] =
                        std::min(budgets[c] + 60.0 + static_cast<double>((c * 37 + t * 11) % 300), 1200.0);
                    job.viewer = viewers[c];
                    job.maxBytes = static_cast<size_t>(budgets[c]);
                    job.acks = acks[c];
                    job.buffer = buffers[c];
                };
                jobs.resize(due.size());
                for (size_t k = 0; k < due.size(); ++k) jobs[k].networkId = static_cast<int32_t>(due[k] + 1);
                if (parallel) {
                    server.BuildSnapshots(NetworkTick(t), jobs, prepare);
                } else {
                    for (size_t k = 0; k < jobs.size(); ++k) {
                        GhostSnapshotServer::SnapshotJob& job = jobs[k];
                        prepare(k, job);
                        for (const auto& ack : job.acks)
                            server.Acknowledge(job.networkId, ack.newest, ack.receivedMask);
                        DataStreamWriter writer(job.buffer);
                        job.length = 0;
                        if (server.BuildSnapshot(job.networkId, NetworkTick(t), job.viewer, job.maxBytes,
                                                 writer, &job.stats))
                            job.length = writer.Length();
                    }
                }
                for (size_t k = 0; k < jobs.size(); ++k) {
                    const GhostSnapshotServer::SnapshotJob& job = jobs[k];
                    const size_t c = due[k];
                    run.packets.emplace_back(job.buffer.begin(),
                                             job.buffer.begin() + static_cast<std::ptrdiff_t>(job.length));
                    run.despawnsWritten += job.stats.despawnsWritten;
                    run.leftOut += job.stats.ghostsLeftOut;
                    budgets[c] -= static_cast<double>(job.length);
                    acks[c].clear();
                    if (job.length > 0) links[c].Send(run.packets.back());
                }
                for (size_t c = 0; c < kConnections; ++c) {
                    links[c].Deliver([&](std::span<const uint8_t> packet) {
                        if (clients[c]->Receive(packet))
                            acks[c].push_back({clients[c]->NewestSnapshotTick(), clients[c]->ReceivedMask()});
                    });
                    EXPECT_EQ(clients[c]->MalformedPackets(), 0);
                }
            }
            return run;
        };
        const Run serial = play(false);
        Jobs::SetWorkerCount(8);
        const Run parallel = play(true);
        Jobs::SetWorkerCount(0);
        ASSERT_EQ(serial.packets.size(), parallel.packets.size());
        size_t differing = 0;
        for (size_t i = 0; i < serial.packets.size(); ++i)
            differing += serial.packets[i] != parallel.packets[i];
        EXPECT_EQ(differing, 0u);
        // What the crowd put the builder through.
        EXPECT_GT(serial.despawnsWritten, 100);
        EXPECT_GT(serial.leftOut, 1000);
        EXPECT_GT(serial.reused, 0);
    }
}

// A full look over a crowd far larger than any snapshot takes is ranked without a branch per
// ghost and cut to its best few hundred before the picks; a look through a relevancy hook that
// admits everything ranks every candidate one by one. Both must send the same bytes: ghosts never
// sent (which tie on priority), the connection's own, still ones the client holds, placeless
// ones and ghosts beyond the radius all in the mix.
// Connections that code a ghost the same way in one tick share the coding: what one connection
// sends must not depend on who was built before it in that tick, on who owns the ghost (the
// owner gets other components), or on a capture of the tick made between two builds.
TEST(GhostSnapshotTest, ASnapshotIsTheSameWhoeverWasBuiltBeforeItInTheTick) {
    struct Case {
        const char* name;
        int32_t owner;
        bool recapture;  // the tick captured again, with other data, after the first build
    };
    const Case cases[] = {{"unowned", 0, false}, {"owned by the first", 1, false}, {"owned by the second", 2, false},
                          {"captured again", 0, true}, {"owned and captured again", 1, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        ServerCharacter character;
        character.shots = {{3, {1, 2, 3}}};
        // order: the connections to build, in turn, on one server; returns each one's bytes.
        const auto play = [&](std::initializer_list<int32_t> order, float health = 10) {
            GhostSnapshotServer server(f.ghosts);
            server.AddConnection(1);
            server.AddConnection(2);
            const int32_t id = server.Spawn(0, k.owner, NetworkTick(1)).GhostId;
            std::map<int32_t, std::vector<uint8_t>> sent;
            ServerCharacter c = character;
            c.health.CurrentHealth = health;
            c.Capture(server, id, NetworkTick(1));
            bool first = true;
            for (const int32_t n : order) {
                if (!first && k.recapture) {
                    c.health.CurrentHealth = 50;
                    c.Capture(server, id, NetworkTick(1));
                }
                first = false;
                std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload> buffer{};
                DataStreamWriter writer(buffer);
                EXPECT_TRUE(server.BuildSnapshot(n, NetworkTick(1), {}, buffer.size(), writer));
                sent[n].assign(writer.AsSpan().begin(), writer.AsSpan().end());
            }
            return sent;
        };
        const auto together = play({1, 2});
        const auto reversed = play({2, 1});
        if (!k.recapture) {
            EXPECT_EQ(together.at(1), reversed.at(1));
            EXPECT_EQ(together.at(2), reversed.at(2));
            EXPECT_EQ(together.at(1) == together.at(2), k.owner == 0);
        } else {
            // Each connection's snapshot is what it gets alone from the data it was built with.
            const auto firstAlone = play({1});
            EXPECT_EQ(together.at(1), firstAlone.at(1));
            const auto secondAlone = play({2}, 50);
            EXPECT_EQ(together.at(2), secondAlone.at(2));
            EXPECT_NE(together.at(1), together.at(2));
        }
    }
}

TEST(GhostSnapshotTest, ACrowdsFullLooksPickAsTheLookThroughARelevancyHookDoes) {
    constexpr int kConnections = 6;
    constexpr uint32_t kTicks = 90;
    const auto play = [&](bool hooked, int64_t& leftOut) {
        Fixture f;
        GhostSnapshotServer server(f.ghosts);
        server.SetInterest({120.0f, 0.05f});
        int64_t asked = 0;
        if (hooked) server.SetRelevancy([&](int32_t, int32_t) { return ++asked > 0; });
        for (int n = 1; n <= kConnections; ++n) server.AddConnection(n);
        std::vector<std::unique_ptr<GhostSnapshotClient>> clients;
        std::vector<Link> links;
        for (int n = 1; n <= kConnections; ++n) {
            clients.push_back(std::make_unique<GhostSnapshotClient>(f.ghosts, n));
            links.emplace_back(static_cast<uint32_t>(300 + n), 0.0);
        }
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        struct Walker {
            int32_t id;
            float3 at;
            bool still, placeless;
        };
        std::vector<Walker> crowd;
        const auto spawn = [&](uint32_t t) {
            const int32_t owner = unit(rng) < 0.05f ? 1 + static_cast<int32_t>(rng() % kConnections) : 0;
            const int32_t id = server.Spawn(0, owner, NetworkTick(t)).GhostId;
            crowd.push_back({id, {unit(rng) * 260 - 130, 0, unit(rng) * 260 - 130}, unit(rng) < 0.3f, unit(rng) < 0.05f});
        };
        for (int i = 0; i < 1600; ++i) spawn(1);
        std::vector<std::vector<uint8_t>> packets;
        std::vector<std::vector<GhostSnapshotServer::SnapshotAck>> acks(kConnections);
        std::vector<std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload>> buffers(kConnections);
        std::vector<GhostSnapshotServer::SnapshotJob> jobs(kConnections);
        ServerCharacter character;
        for (uint32_t t = 1; t <= kTicks; ++t) {
            for (int k = 0; k < 6; ++k) spawn(t);
            for (Walker& w : crowd) {
                if (!w.still) {
                    w.at += float3(unit(rng) - 0.5f, 0, unit(rng) - 0.5f) * 3.0f;
                    character.health.CurrentHealth = static_cast<float>(rng() % 1000);
                } else {
                    character.health.CurrentHealth = 5.0f;
                }
                if (!w.placeless) server.SetPosition(w.id, w.at);
                character.Capture(server, w.id, NetworkTick(t));
            }
            for (size_t c = 0; c < kConnections; ++c) {
                jobs[c] = {};
                jobs[c].networkId = static_cast<int32_t>(c + 1);
                jobs[c].viewer = float3(static_cast<float>(c) * 30.0f - 75.0f + static_cast<float>(t) * 0.5f, 0, 10.0f);
                jobs[c].maxBytes = 200 + (c * 53 + t * 29) % 600;
                jobs[c].acks = acks[c];
                jobs[c].buffer = buffers[c];
            }
            server.BuildSnapshots(NetworkTick(t), jobs);
            for (size_t c = 0; c < kConnections; ++c) {
                packets.emplace_back(jobs[c].buffer.begin(), jobs[c].buffer.begin() + static_cast<std::ptrdiff_t>(jobs[c].length));
                leftOut += jobs[c].stats.ghostsLeftOut;
                acks[c].clear();
                if (jobs[c].length > 0) links[c].Send(packets.back());
                links[c].Deliver([&](std::span<const uint8_t> packet) {
                    if (clients[c]->Receive(packet)) acks[c].push_back({clients[c]->NewestSnapshotTick(), clients[c]->ReceivedMask()});
                });
            }
        }
        if (hooked) {
            EXPECT_GT(asked, 0);
        }
        return packets;
    };
    int64_t quickLeftOut = 0, hookedLeftOut = 0;
    const std::vector<std::vector<uint8_t>> quick = play(false, quickLeftOut);
    const std::vector<std::vector<uint8_t>> hooked = play(true, hookedLeftOut);
    ASSERT_EQ(quick.size(), hooked.size());
    size_t differing = 0;
    for (size_t i = 0; i < quick.size(); ++i) differing += quick[i] != hooked[i];
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(quickLeftOut, hookedLeftOut);
    // Far more wait than a cut look keeps, in every snapshot.
    EXPECT_GT(quickLeftOut / static_cast<int64_t>(quick.size()), 600);
}

// A ghost larger than the snapshot budget goes alone in a larger packet rather than starving
// every snapshot after it; the writer that cannot hold it is told so and nothing changes.
TEST(GhostSnapshotTest, AGhostLargerThanTheBudgetGoesAlone) {
    Fixture f;
    GhostSnapshotServer server(f.ghosts);
    server.AddConnection(2);
    GhostSnapshotClient client(f.ghosts, 2);
    ServerCharacter big, small;
    for (uint32_t k = 0; k < 64; ++k) big.shots.push_back({0x9e3779b9u * (k + 1), {float(k) * 1.7f, -3.3f * float(k), 1e6f + float(k)}});
    const GhostReference bigId = server.Spawn(0, 0, NetworkTick(1));
    const GhostReference smallId = server.Spawn(0, 0, NetworkTick(1));
    for (uint32_t t = 1; t <= 6; ++t) {
        big.Capture(server, bigId.GhostId, NetworkTick(t));
        small.Capture(server, smallId.GhostId, NetworkTick(t));
        // The big one needs about a kilobyte: more than the budget and than this writer holds.
        std::array<uint8_t, 600> small600{};
        DataStreamWriter narrow(small600);
        GhostSnapshotServer::BuildStats stats;
        const bool fits = server.BuildSnapshot(2, NetworkTick(t), {}, 200, narrow, &stats);
        std::vector<uint8_t> wide(NetworkProtocol::MaxPacketSize);
        DataStreamWriter writer(wide);
        if (!fits) {
            ASSERT_TRUE(stats.needsLargerWriter) << t;
            ASSERT_TRUE(server.BuildSnapshot(2, NetworkTick(t), {}, 200, writer, &stats)) << t;
            EXPECT_TRUE(stats.oversized);
            EXPECT_EQ(stats.ghostsWritten, 1);
            EXPECT_GT(writer.Length(), 600u);
        } else {
            EXPECT_LE(narrow.Length(), 200u);
        }
        const std::span<const uint8_t> packet = fits ? narrow.AsSpan() : writer.AsSpan();
        ASSERT_TRUE(client.Receive(packet)) << t;
        server.Acknowledge(2, client.NewestSnapshotTick(), client.ReceivedMask());
    }
    ASSERT_NE(client.Find(bigId.GhostId), nullptr);
    ASSERT_NE(client.Find(smallId.GhostId), nullptr);
    EXPECT_EQ(GhostBlob::BufferCount(f.ghosts.Layout(0), *client.Find(bigId.GhostId)->Newest(), 0), 64u);
}

// Serializers registered late change the layouts without adding a template: the server's send
// filters and zero baselines follow the collection's hash.
TEST(GhostSnapshotTest, FiltersAndZeroBaselinesFollowTheCollectionsLayout) {
    GhostComponentSerializerCollection serializers;
    AddStrategyAndSerializer<HealthGhostComponentSerializer>(serializers);
    AddStrategyAndSerializer<SpawnNumberGhostComponentSerializer>(serializers);
    GhostCollection ghosts;
    const auto ref = [](const char* name, bool buffer = false) {
        return GhostTemplateComponent{{name, GhostHashBytes(name), true, buffer, false}, 0};
    };
    ghosts.Register({"Character", {ref("Health"), ref("SpawnNumber"), ref("ShotEvent", true)}});
    ghosts.Build(serializers);
    ASSERT_EQ(ghosts.Layout(0).Entries.size(), 2u);
    GhostSnapshotServer server(ghosts);
    server.AddConnection(2);
    ServerCharacter character;
    character.shots = {{5, {1, 2, 3}}};
    const GhostReference g = server.Spawn(0, 1, NetworkTick(1));
    character.Capture(server, g.GhostId, NetworkTick(1));

    // Health stops replicating and the buffer starts: same template count, another layout.
    serializers.SetDefaultVariant(GhostHashBytes("Health"), GhostDefaultVariantRule::ForAll(DontSerializeVariantHash));
    AddStrategyAndSerializer<ShotEventGhostComponentSerializer>(serializers);
    const uint64_t before = ghosts.Hash();
    ghosts.Build(serializers);
    ASSERT_NE(ghosts.Hash(), before);
    ASSERT_EQ(ghosts.Layout(0).Entries.size(), 2u);

    GhostSnapshotClient client(ghosts, 2);
    for (uint32_t t = 2; t <= 4; ++t) {
        character.Capture(server, g.GhostId, NetworkTick(t));
        std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload> buffer{};
        DataStreamWriter writer(buffer);
        ASSERT_TRUE(server.BuildSnapshot(2, NetworkTick(t), {}, buffer.size(), writer));
        ASSERT_TRUE(client.Receive(writer.AsSpan())) << t;
        server.Acknowledge(2, client.NewestSnapshotTick(), client.ReceivedMask());
    }
    const auto* seen = client.Find(g.GhostId);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(GhostBlob::BufferCount(ghosts.Layout(0), *seen->Newest(), 0), 1u);
    EXPECT_EQ(client.MalformedPackets(), 0);
}

TEST(GhostSnapshotTest, CollectionPicksVariantsAndStripsByTemplateKind) {
    GhostComponentSerializerCollection c;
    const auto type = [](const char* n) { return GhostComponentTypeRef{n, GhostHashBytes(n), true, false, false}; };
    GhostComponentSerializationStrategy plain;
    plain.ComponentType = type("Body");
    plain.Hash = GhostVariantHash("Body", "Body");
    plain.DefaultSerializer = 1;
    GhostComponentSerializationStrategy variant = plain;
    variant.Hash = GhostVariantHash("Body", "BodyVariant");
    variant.DefaultSerializer = 0;
    variant.SendMask = GhostSendType::OnlyPredictedClients;
    GhostComponentSerializationStrategy interp;
    interp.ComponentType = type("Interp");
    interp.Hash = GhostVariantHash("Interp", "InterpVariant");
    interp.PrefabType = GhostPrefabType::PredictedClient;
    EXPECT_EQ(c.AddSerializationStrategy(plain), 0);
    EXPECT_EQ(c.AddSerializationStrategy(variant), 1);
    EXPECT_EQ(c.AddSerializationStrategy(interp), 2);
    EXPECT_EQ(c.AddSerializationStrategy(interp), -1);

    EXPECT_EQ(c.SelectStrategy(GhostHashBytes("Body"), true)->SelfIndex, 0);
    c.SetDefaultVariant(GhostHashBytes("Body"), GhostDefaultVariantRule::ForAll(variant.Hash));
    EXPECT_EQ(c.SelectStrategy(GhostHashBytes("Body"), true)->SelfIndex, 1);
    EXPECT_FALSE(c.ExistsOn(GhostHashBytes("Interp"), true, GhostPrefabType::Server));
    EXPECT_TRUE(c.ExistsOn(GhostHashBytes("Interp"), true, GhostPrefabType::PredictedClient));
    c.SetDefaultVariant(GhostHashBytes("Transform"), GhostDefaultVariantRule::ForAll(DontSerializeVariantHash));
    EXPECT_EQ(c.SelectSerializer(GhostHashBytes("Transform"), true), nullptr);
    EXPECT_TRUE(c.ExistsOn(GhostHashBytes("Transform"), false, GhostPrefabType::Server));
    EXPECT_FALSE(c.AddInputComponent(GhostHashBytes("Input"), GhostHashBytes("InputBuffer")));

    // Registered in another order, the collection hashes differently: the handshake refuses it.
    GhostComponentSerializerCollection other;
    other.AddSerializationStrategy(variant);
    other.AddSerializationStrategy(plain);
    EXPECT_NE(c.Hash(), other.Hash());
}

}  // namespace ghostloop
}  // namespace bm
