// The game's RPCs on the wire: golden bytes of every payload, the fixed-string and bool rules,
// refusal of malformed payloads, and the eight RPCs crossing a loopback connection in one order.
#include "engine/ecs/EcsRegistration.h"
#include "engine/net/NetSystems.h"
#include "game/wire/RpcSerializers.h"
#include "game/wire/WireFormatSystems.h"
#include "game/wire/tests/WireLoopbackTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace game {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs one serializer over a payload and returns the bytes it wrote. Serializer is named by the
// caller and T is deduced, so a call reads Encode<SomeSerializer>(payload).
template <typename Serializer, typename T>
Bytes Encode(const T& payload) {
    // Ample room: the longest payload encoded in these tests is 81 bytes. A write that did not fit
    // would be reported below, but the function would still return what it has.
    std::vector<uint8_t> buffer(256);
    bm::DataStreamWriter writer(buffer);
    Serializer::Serialize(writer, bm::RpcSerializerState{}, payload);
    EXPECT_FALSE(writer.HasFailedWrites());
    const auto span = writer.AsSpan();
    // Copied out because the span points into the local buffer, which is gone after the return.
    return Bytes(span.begin(), span.end());
}

// Decodes the way the network layer does: the whole payload, with no bytes left over.
template <typename Serializer, typename T>
bool Decode(const Bytes& bytes, T& out) {
    bm::DataStreamReader reader(bytes);
    Serializer::Deserialize(reader, bm::RpcDeserializerState{}, out);
    // Two separate conditions: a failed read covers short or oversized fields, while Deserialize
    // stops after the last field and does not notice extra bytes. A payload-less RPC decodes from
    // zero bytes.
    return !reader.HasFailedReads() && reader.RemainingBits() == 0;
}

// Builds the expected form of a fixed string by hand, without the codec under test: "Ann" becomes
// 3, 0, 'A', 'n', 'n'. The length must fit in 16 bits, as higher bits are dropped.
Bytes Text(std::string_view s) {
    Bytes b(2 + s.size());
    b[0] = static_cast<uint8_t>(s.size() & 0xff);
    b[1] = static_cast<uint8_t>(s.size() >> 8);
    std::copy(s.begin(), s.end(), b.begin() + 2);
    return b;
}

// Joins the pieces with nothing between them, just as the fields lie on the wire.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The join request shared by the golden, malformed and loopback tests. It encodes to 27 bytes: 5
// for the name, 6 for the id and 4 for each of the four numbers and flags. Changing a value here
// means changing the golden bytes and the loopback expectations too.
ClientGameSystem_JoinRequest SampleJoin() {
    ClientGameSystem_JoinRequest j;
    j.PlayerName = "Ann";
    j.PlayerId = "id-7";
    j.Spectator = true;
    j.PlayerVisualIndex = 2;
    j.PersistedData = {1.5f, 7};
    return j;
}

// The outcome of one RPC's check with its types gone, so that RPCs of different types fit in one
// array and one loop.
struct GoldenCase {
    const char* name;
    Bytes encoded;
    Bytes expected;
    bool decodesBack;  // re-encoding the decoded bytes gives the same bytes
};

// Decodes the hand-written bytes rather than the encoder's own output, so a mistake made the same
// way in writing and reading still shows.
template <typename Serializer, typename T>
GoldenCase Golden(const char* name, const T& payload, Bytes expected) {
    Bytes encoded = Encode<Serializer>(payload);
    T back{};
    // Worked out before the return moves both byte vectors away. A refused decode short-circuits,
    // so a half-read payload is not encoded.
    const bool decodesBack = Decode<Serializer>(expected, back) && Encode<Serializer>(back) == encoded;
    return {name, std::move(encoded), std::move(expected), decodesBack};
}

// The numbers show the byte order: 258 is 0x0102 and goes as 2, 1, 0, 0; -1 is four 0xff bytes;
// 12.5f is 0x41480000 and goes as 00 00 48 41. The two payload-less RPCs expect no bytes at all.
TEST(RpcWireFormat, EveryRpcHasItsGoldenBytes) {
    const GoldenCase cases[] = {
        Golden<ClientGameSystem_JoinRequestSerializer>(
            "JoinRequest", SampleJoin(),
            Concat({Text("Ann"), Text("id-7"), {1, 0, 0, 0}, {2, 0, 0, 0}, {0x00, 0x00, 0xc0, 0x3f}, {7, 0, 0, 0}})),
        Golden<ClientGameSystem_PlayerRoleChangeRequestSerializer>("PlayerRoleChangeRequest",
                                                                   ClientGameSystem_PlayerRoleChangeRequest{}, {}),
        Golden<ClientGameSystem_SpectateCameraChangeRequestSerializer>(
            "SpectateCameraChangeRequest", ClientGameSystem_SpectateCameraChangeRequest{}, {}),
        Golden<ClientGameSystem_RespawnRequestSerializer>("RespawnRequest", ClientGameSystem_RespawnRequest{"p9"},
                                                          Text("p9")),
        Golden<ServerGameSystem_JoinRequestAcceptedSerializer>("JoinRequestAccepted",
                                                               ServerGameSystem_JoinRequestAccepted{12.5f, 0.25f},
                                                               {0x00, 0x00, 0x48, 0x41, 0x00, 0x00, 0x80, 0x3e}),
        Golden<ServerGameSystem_PlayerQueueIndexUpdateSerializer>("PlayerQueueIndexUpdate",
                                                                  ServerGameSystem_PlayerQueueIndexUpdate{-1, 2.0f},
                                                                  {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x40}),
        Golden<PlayerWeaponChangeRequestSerializer>("PlayerWeaponChangeRequest", PlayerWeaponChangeRequest{3},
                                                    {3, 0, 0, 0}),
        Golden<WeaponSwapConfirmationSerializer>("WeaponSwapConfirmation", WeaponSwapConfirmation{258}, {2, 1, 0, 0}),
    };
    // EXPECT rather than ASSERT, so one wrong RPC does not hide the others.
    for (const GoldenCase& c : cases) {
        EXPECT_EQ(c.encoded, c.expected) << c.name;
        EXPECT_TRUE(c.decodesBack) << c.name;
    }
}

TEST(RpcWireFormat, JoinRequestTextsAndFlags) {
    // An empty name is its two length bytes; 20 bytes plus the texts' lengths in all.
    ClientGameSystem_JoinRequest j = SampleJoin();
    j.PlayerName = "";
    // 61 characters is the longest text the field holds; the malformed cases use 62 as the first
    // length refused.
    j.PlayerId = std::string(61, 'x');
    const Bytes bytes = Encode<ClientGameSystem_JoinRequestSerializer>(j);
    ASSERT_EQ(bytes.size(), 20u + 0u + 61u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 61);
    EXPECT_EQ(bytes[3], 0);

    ClientGameSystem_JoinRequest back;
    // Filled beforehand to prove that a zero length clears the old text instead of leaving it.
    back.PlayerName = "stale";
    ASSERT_TRUE(Decode<ClientGameSystem_JoinRequestSerializer>(bytes, back));
    EXPECT_TRUE(back.PlayerName.IsEmpty());
    EXPECT_EQ(back.PlayerId.View(), std::string(61, 'x'));
    EXPECT_TRUE(back.Spectator);
    EXPECT_EQ(back.PersistedData.KillCount, 7);

    // Any non-zero bool reads as true, and is sent again as 1.
    Bytes two = bytes;
    // The flag follows the name's length (2 bytes), the id's length (2) and the id's text (61), so
    // its low byte is at index 65.
    two[2 + 2 + 61] = 2;
    ClientGameSystem_JoinRequest fromTwo;
    ASSERT_TRUE(Decode<ClientGameSystem_JoinRequestSerializer>(two, fromTwo));
    EXPECT_TRUE(fromTwo.Spectator);
    EXPECT_EQ(Encode<ClientGameSystem_JoinRequestSerializer>(fromTwo), bytes);
}

// Each case damages a valid join request in one way and must be refused by Decode.
TEST(RpcWireFormat, MalformedPayloadsAreRefused) {
    const Bytes good = Encode<ClientGameSystem_JoinRequestSerializer>(SampleJoin());
    // Overwrites just the name's length and leaves the bytes after it as they were.
    auto withNameLength = [&](uint16_t length) {
        Bytes b = good;
        b[0] = static_cast<uint8_t>(length & 0xff);
        b[1] = static_cast<uint8_t>(length >> 8);
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The 60 extra bytes in the first case leave 85 after the length, so a length of 62 is not
    // short of data and fails on capacity. In the third, 27 would fit the field but only 25 bytes
    // follow.
    const Case cases[] = {
        {"length above what the type holds", Concat({withNameLength(62), Bytes(60, 'y')})},
        {"length far above the message", withNameLength(0xffff)},
        {"length past the bytes left", withNameLength(static_cast<uint16_t>(good.size()))},
        {"message cut short", Bytes(good.begin(), good.end() - 1)},
        {"bytes left over", Concat({good, {0}})},
        {"length bytes only", {3}},
    };
    for (const Case& c : cases) {
        ClientGameSystem_JoinRequest out;
        EXPECT_FALSE(Decode<ClientGameSystem_JoinRequestSerializer>(c.bytes, out)) << c.name;
    }

    // Through the network layer's receive step a refused payload yields no entity.
    bm::World world("RpcWorld");
    bm::RpcCollection rpcs;
    const uint16_t join = rpcs.Register<ClientGameSystem_JoinRequest, ClientGameSystem_JoinRequestSerializer>();
    bm::EntityCommandBuffer commands;
    bm::DataStreamReader reader(cases[0].bytes);
    // The bytes with the name length of 62 again, now through the entry's execute, which reports
    // the refusal by returning false.
    EXPECT_FALSE(rpcs.Get(join)->execute(reader, commands, bm::Entity::Null));
    // Commands reach the world only on playback; without it the count below would be 0 whatever
    // had been recorded.
    commands.Playback(world);
    EXPECT_EQ(world.Query<const ClientGameSystem_JoinRequest>().CalculateEntityCount(), 0);
}

// Both worlds register the eight RPCs in one order, the unsent camera message included; a
// payload-less RPC still arrives as one entity per message.
using RpcLoopbackTest = WireLoopbackTest;

// Runs a real server and client world: first compares their RPC tables, then sends requests up and
// a reply down.
TEST_F(RpcLoopbackTest, TheEightRpcsRegisterInOneOrderAndArrive) {
    bm::World& s = StartServer();
    bm::World& c = AddClient();
    ASSERT_TRUE(RunUntil([&] { return ConnectedCount(s) == 1 && NetworkIdOf(c) != 0; }));

    // Frames name an RPC by its index in the collection, so a different order on one end would
    // hand payloads to the wrong codec.
    const std::vector<std::string> expected = {
        "ClientGameSystem_JoinRequest",           "ClientGameSystem_PlayerRoleChangeRequest",
        "ClientGameSystem_SpectateCameraChangeRequest", "ClientGameSystem_RespawnRequest",
        "ServerGameSystem_JoinRequestAccepted",   "ServerGameSystem_PlayerQueueIndexUpdate",
        "PlayerWeaponChangeRequest",              "WeaponSwapConfirmation"};
    for (bm::World* w : {&s, &c}) {
        std::vector<std::string> names;
        for (const auto& e : StreamOf(*w).Rpcs().Entries()) names.push_back(e.name);
        EXPECT_EQ(names, expected) << w->Name();
    }
    EXPECT_EQ(StreamOf(s).Rpcs().Hash(), StreamOf(c).Rpcs().Hash());

    // Two identical joins must arrive as two entities, not merged into one.
    for (int i = 0; i < 2; ++i) {
        const bm::Entity join = c.CreateEntity();
        c.AddComponent(join, SampleJoin());
        c.AddComponent(join, bm::SendRpcCommandRequest{});
    }
    const bm::Entity role = c.CreateEntity();
    c.AddComponent<ClientGameSystem_PlayerRoleChangeRequest>(role);
    c.AddComponent(role, bm::SendRpcCommandRequest{});

    auto joins = [&] {
        return s.Query<const ClientGameSystem_JoinRequest, const bm::ReceiveRpcCommandRequest>().CalculateEntityCount();
    };
    auto roles = [&] {
        return s.Query<const ClientGameSystem_PlayerRoleChangeRequest, const bm::ReceiveRpcCommandRequest>()
            .CalculateEntityCount();
    };
    // ASSERT, because received[0] below needs at least one entity.
    ASSERT_TRUE(RunUntil([&] { return joins() == 2 && roles() == 1; }));
    // Sending uses up the request entities, so none is left on the client to go out again.
    EXPECT_EQ(c.Query<const bm::SendRpcCommandRequest>().CalculateEntityCount(), 0);

    const auto received = s.Query<const ClientGameSystem_JoinRequest, const bm::ReceiveRpcCommandRequest>().ToEntityArray();
    const ClientGameSystem_JoinRequest j = s.GetComponent<ClientGameSystem_JoinRequest>(received[0]);
    EXPECT_EQ(j.PlayerName, "Ann");
    EXPECT_EQ(j.PlayerId, "id-7");
    EXPECT_TRUE(j.Spectator);
    EXPECT_EQ(j.PlayerVisualIndex, 2);
    EXPECT_EQ(j.PersistedData.StopwatchTimer, 1.5f);
    // The source is the server's own entity for the connection, which is what a reply is addressed
    // to.
    EXPECT_EQ(s.GetComponent<bm::ReceiveRpcCommandRequest>(received[0]).SourceConnection, ConnectionOf(s));

    // And the other way: the server's reply to its one connection.
    const bm::Entity accepted = s.CreateEntity();
    s.AddComponent(accepted, ServerGameSystem_JoinRequestAccepted{600.0f, 1.0f});
    s.AddComponent(accepted, bm::SendRpcCommandRequest{ConnectionOf(s)});
    ASSERT_TRUE(RunUntil([&] {
        return c.Query<const ServerGameSystem_JoinRequestAccepted, const bm::ReceiveRpcCommandRequest>()
                   .CalculateEntityCount() == 1;
    }));
}

}  // namespace
}  // namespace game
