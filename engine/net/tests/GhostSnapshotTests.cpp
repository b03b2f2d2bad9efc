// Ghost replication end to end over an in-memory link: a server ghost with health, an owner-only
// component and a buffer reaches two clients through loss and reordering, each holding the
// server's data for every tick it has; malformed packets are dropped without touching the
// client's state. Prediction and rollback run in the client world's own systems and are tested
// there (GhostReplicationTests), not re-created here.
#include "engine/net/GhostComponentSerializer.h"
#include "engine/net/GhostSnapshotClient.h"
#include "engine/net/GhostSnapshotServer.h"
#include "engine/net/NetworkProtocol.h"

#include <gtest/gtest.h>

#include <deque>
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
    const auto d = S::GetState(GhostSerializerSystemState{});
    GhostComponentSerializationStrategy s;
    s.ComponentType = d.ComponentType;
    s.Hash = d.VariantHash;
    s.DefaultSerializer = 1;
    c.AddSerializationStrategy(s);
    ASSERT_GE(c.AddSerializer(d), 0);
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
