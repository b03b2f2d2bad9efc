// Server and client worlds over loopback: connection, network ids, RPCs, input commands,
// time-outs, admission, fake connections and thin clients.
#include "engine/core/LogCapture.h"
#include "engine/ecs/PresentationSystemGroup.h"
#include "engine/net/CommandCompareSystemGroup.h"
#include "engine/net/tests/LoopbackFixture.h"

#include "engine/core/Log.h"
#include "engine/net/ConnectToken.h"

namespace bm::testing_net {
namespace {

// Drives server and client worlds through the loopback fixture and checks what each side ends up
// holding; the last two tests check the input comparison and its tick set without a world.
// Connection tests usually start the server, add clients and poll until both ends agree before
// they touch connection entities. Helpers create RPC request entities and collect the received
// ones, and collecting has to follow each frame because a received RPC is soon gone. A refused or
// closed connection shows on the client as its connection entity disappearing, and captured log
// text tells why.
std::vector<int> ReceivedValues(World& w, std::vector<Entity>* sources = nullptr) {
    std::vector<int> values;
    for (const Entity e : w.Query<const TestRpc, const ReceiveRpcCommandRequest>().ToEntityArray()) {
        values.push_back(w.GetComponent<TestRpc>(e).Value);
        if (sources) sources->push_back(w.GetComponent<ReceiveRpcCommandRequest>(e).SourceConnection);
    }
    return values;
}

// Sending is only requested here; the RPC leaves when the world is next stepped. A null target
// means the server when a client sends, and every connection when the server sends.
void SendRpc(World& w, int value, Entity target = Entity::Null) {
    const Entity e = w.CreateEntity();
    w.AddComponent(e, TestRpc{value});
    w.AddComponent(e, SendRpcCommandRequest{target});
}

TEST_F(LoopbackTest, TwoClientsGetNetworkIdsOneAndTwoAndRpcsTravelBothWays) {
    StartServer();
    World& a = AddClient("ClientWorldA");
    // A has its id before B starts to connect, which fixes who gets 1 and who gets 2.
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(a) == 1; }));
    World& b = AddClient("ClientWorldB");
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(b) == 2 && ConnectedCount(*server) == 2; }));

    // Client to server: the received marker names the sending connection. A received RPC lives
    // for one update, so what arrives is gathered frame by frame.
    SendRpc(a, 11);
    SendRpc(b, 22);
    std::vector<Entity> sources;
    std::vector<int> values;
    for (int i = 0; i < 400 && values.size() < 2; ++i) {
        Frame();
        // Values and sources are appended in the same order, so values[i] came from sources[i]
        // even when the two RPCs land in different frames.
        const auto now = ReceivedValues(*server, &sources);
        values.insert(values.end(), now.begin(), now.end());
    }
    ASSERT_EQ(values.size(), 2u);
    for (size_t i = 0; i < values.size(); ++i) {
        // Arrival order is open, so the sender is worked out from the value: 11 was sent by A,
        // which has id 1, and 22 by B, which has id 2.
        const int expectedId = values[i] == 11 ? 1 : 2;
        EXPECT_EQ(server->GetComponent<NetworkId>(sources[i]).Value, expectedId);
    }
    // Request entities are gone once sent.
    EXPECT_EQ(a.Query<const SendRpcCommandRequest>().CalculateEntityCount(), 0);

    // Server to one client, then to every client.
    Entity toB = Entity::Null;
    for (const Entity e : server->Query<const NetworkId, const NetworkStreamConnection>().ToEntityArray())
        if (server->GetComponent<NetworkId>(e).Value == 2) toB = e;
    SendRpc(*server, 5, toB);
    SendRpc(*server, 7);
    std::vector<int> aValues, bValues;
    // Until both have theirs, and a few frames more in case anything else came.
    for (int i = 0, after = 0; i < 400 && after < 10; ++i) {
        Frame();
        for (const int v : ReceivedValues(a)) aValues.push_back(v);
        for (const int v : ReceivedValues(b)) bValues.push_back(v);
        if (aValues.size() >= 1 && bValues.size() >= 2) ++after;
    }
    EXPECT_EQ(aValues, std::vector<int>{7});
    // The targeted 5 and the broadcast 7 may arrive in either order, and the order isn't under
    // test.
    std::sort(bValues.begin(), bValues.end());
    EXPECT_EQ(bValues, (std::vector<int>{5, 7}));
}

TEST_F(LoopbackTest, CommandsReachTheServerBufferAtTheirTicksAndPressesSurviveALostPacket) {
    StartServer();
    World& client = AddClient();
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(client) == 1 && ConnectedCount(*server) == 1; }));

    // Game code's part: a player entity on each side, the command target, the in-game marker.
    const Entity serverConnection = ConnectionOf(*server);
    const Entity serverPlayer = server->CreateEntity();
    server->AddComponent(serverPlayer, TestInput{});
    server->AddBuffer<InputBufferData<TestInput>>(serverPlayer);
    // The target ties the connection to the entity that holds the input and its buffer. It is set
    // before the in-game marker, so the connection never counts as in game without somewhere to
    // put commands.
    server->SetComponent(serverConnection, CommandTarget{serverPlayer});
    server->AddComponent<NetworkStreamInGame>(serverConnection);
    const Entity clientConnection = ConnectionOf(client);
    const Entity clientPlayer = client.CreateEntity();
    client.AddComponent(clientPlayer, TestInput{});
    client.AddBuffer<InputBufferData<TestInput>>(clientPlayer);
    client.SetComponent(clientConnection, CommandTarget{clientPlayer});
    client.AddComponent<NetworkStreamInGame>(clientConnection);

    // Drop every command packet for a while around one press, so the press only arrives inside
    // a later packet's accumulated count.
    int sent = 0;
    bool dropping = false;
    // Returning true drops the packet. The first byte is the message type, so only commands are
    // held back and the rest of the traffic keeps the connection going. Dropped packets are
    // counted in sent as well.
    StreamOf(client).Driver().SetDropHook([&](NetworkLinkId, std::span<const uint8_t> data) {
        if (data[0] != static_cast<uint8_t>(NetworkMessageType::Commands)) return false;
        ++sent;
        return dropping;
    });

    uint32_t serverPresses = 0;
    std::vector<std::pair<NetworkTick, int32_t>> clientStored;
    for (int frame = 0; frame < 120; ++frame) {
        // A fresh input each frame keeps the press of frame 40 out of later frames, and the frame
        // number as index makes every stored input recognisable afterwards.
        TestInput input;
        input.index = frame;
        input.move = 0.25f;
        if (frame == 40) input.jump.Set();
        // The packets of frames 38 to 41 are lost, among them the one sent with the press at 40,
        // so the server can first learn of it from a later packet.
        dropping = frame >= 38 && frame <= 41;
        client.SetComponent(clientPlayer, input);
        Frame();
        // Summed over all frames, the total shows both faults at once: 0 if the press was lost, 2
        // or more if it was applied again.
        serverPresses += server->GetComponent<TestInput>(serverPlayer).jump.Count;
        const NetworkTick predicted = client.GetSingleton<NetworkTime>().ServerTick;
        InputBufferData<TestInput> stored;
        auto clientRing = client.GetBuffer<InputBufferData<TestInput>>(clientPlayer).AsSpan();
        // The lookup can succeed with a slot of another tick, so the tick is compared as well and
        // only exact matches are kept.
        if (GetDataAtTick<TestInput>(clientRing, predicted, stored) && stored.Tick == predicted)
            clientStored.emplace_back(stored.Tick, stored.InternalInput.index);
    }
    EXPECT_GT(sent, 60);
    EXPECT_EQ(serverPresses, 1u);

    // What the server holds for a tick is what the client stored for that tick.
    auto serverRing = server->GetBuffer<InputBufferData<TestInput>>(serverPlayer).AsSpan();
    int matched = 0;
    // The ring holds a limited number of ticks, so those already overwritten find no slot and are
    // passed over. The count of matches below keeps the test from passing when nothing was
    // compared.
    for (const auto& [tick, index] : clientStored) {
        for (const auto& slot : serverRing) {
            if (slot.Tick != tick) continue;
            EXPECT_EQ(slot.InternalInput.index, index) << tick.TickIndexForValidTick();
            ++matched;
        }
    }
    EXPECT_GT(matched, 40);
    // The server's tick runs behind the ticks the client predicts, so commands arrive in time.
    EXPECT_TRUE(client.GetSingleton<NetworkTime>().ServerTick.IsNewerThan(server->GetSingleton<NetworkTime>().ServerTick));
}

TEST_F(LoopbackTest, ASilentClientTimesOutAndItsStateBecomesDisconnected) {
    NetworkSettings fast = DefaultServerNetworkSettings();
    // The wait further down allows 2000 frames, at least one second of real sleep and about 33
    // seconds of stepped time, so this 100 ms limit is passed by either clock.
    fast.timeoutMs = 100;
    fast.pingIntervalMs = 20;
    struct Fast : INetworkDriverConstructor {
        NetworkSettings settings;
        // Clients keep the default settings, so the short time-out applies at the server's end,
        // where the test looks for it.
        void CreateClientDriver(World&, NetworkDriverStore& store) override { store.RegisterDriver(DefaultClientNetworkSettings()); }
        void CreateServerDriver(World&, NetworkDriverStore& store) override { store.RegisterDriver(settings); }
    };
    auto constructor = std::make_unique<Fast>();
    constructor->settings = fast;
    // Has to come before StartServer, because the server's driver is registered through this
    // constructor.
    bootstrap.SetDriverConstructor(std::move(constructor));

    StartServer();
    World& client = AddClient();
    ASSERT_TRUE(RunUntil([&] { return ConnectedCount(*server) == 1 && NetworkIdOf(client) == 1; }));
    const Entity connection = ConnectionOf(*server);
    server->AddComponent(connection, ConnectionState{});
    // The state was added with default values; one frame lets the server fill in the current one.
    Frame();
    EXPECT_EQ(server->GetComponent<ConnectionState>(connection).CurrentState, ConnectionState::State::Connected);

    // The client world stops updating: it answers nothing.
    ASSERT_TRUE(RunUntil([&] { return !server->HasComponent<NetworkStreamConnection>(connection); }, 2000, {&client}));
    ASSERT_TRUE(server->Exists(connection));  // kept by the cleanup component
    EXPECT_EQ(server->GetComponent<ConnectionState>(connection).CurrentState, ConnectionState::State::Disconnected);
    EXPECT_EQ(server->GetComponent<ConnectionState>(connection).DisconnectReason, NetworkStreamDisconnectReason::Timeout);
}

// A new connection takes the smallest id nobody holds: entities of game code (a bot's fake
// connection) keep theirs, and an id comes free again when its connection ends.
TEST_F(LoopbackTest, NetworkIdsSkipHeldOnesAndComeFreeAgain) {
    StartServer();
    // 2 and 4 leave gaps at 1, 3 and 5, which the first three clients should fill. -3 and 1000 lie
    // outside that run and must not shift the search.
    for (const int32_t held : {2, 4, -3, 1000}) server->AddComponent(server->CreateEntity(), NetworkId{held});
    const auto join = [&](const char* name, int expected) {
        World& c = AddClient(name);
        // Waits for any id rather than the expected one, so a wrong id fails with both numbers
        // shown instead of as a time-out.
        EXPECT_TRUE(RunUntil([&] { return NetworkIdOf(c) != 0; })) << name;
        EXPECT_EQ(NetworkIdOf(c), expected) << name;
        return &c;
    };
    join("A", 1);
    join("B", 3);
    join("C", 5);
    for (const Entity e : server->Query<const NetworkStreamConnection, const NetworkId>().ToEntityArray())
        if (server->GetComponent<NetworkId>(e).Value == 3) server->AddComponent(e, NetworkStreamRequestDisconnect{});
    // D may join only once B's connection is really gone; before that, 3 is still held and D would
    // get 6.
    ASSERT_TRUE(RunUntil([&] { return ConnectedCount(*server) == 2; }));
    join("D", 3);
    // 1 to 5 are all held by now, two of them by plain entities, so the next free id is 6.
    join("E", 6);
}

TEST_F(LoopbackTest, AdmissionRequiresAValidTokenAndRecordsThePlayerId) {
    ConnectTokenKey key;
    key.fill(7);
    // Set before the server world is created, so that admission is on from the first connection.
    bootstrap.ServerConnectTokenKey = key;
    StartServer();

    LogCapture log;
    const auto tokenFor = [&](const ConnectTokenKey& signingKey) {
        ConnectToken t;
        t.playerId = "player-42";
        // The token names the server's address, so it can be made only after StartServer has found
        // out the port.
        t.server = Endpoint::LoopbackIpv4(port);
        // Admission reads the wall clock; a token lives a minute.
        t.expiryUnixSeconds = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                        std::chrono::system_clock::now().time_since_epoch())
                                                        .count()) +
                              60;
        // Each call draws a new nonce, so two tokens for the same player are still different; the
        // replay below has to send the same encoded token twice.
        t.nonce = ConnectToken::RandomNonce();
        return *t.Encode(signingKey);
    };
    ConnectTokenKey wrong = key;
    // One flipped bit, 7 to 6 in the first byte, is enough to make the signature fail.
    wrong[0] ^= 1;

    // Created through the bootstrap and not AddClient, because the token has to be set before
    // Connect and AddClient connects at once.
    World& refused = bootstrap.CreateClientWorld("Refused");
    refused.Step(Step);
    StreamOf(refused).SetConnectToken(tokenFor(wrong));
    refused.GetSingleton<NetworkStreamDriver>().Connect(Endpoint::LoopbackIpv4(port));
    ASSERT_TRUE(RunUntil([&] { return ConnectionOf(refused).IsNull(); }));
    EXPECT_EQ(ConnectedCount(*server), 0);
    EXPECT_TRUE(log.Contains("connect token bad signature"));
    EXPECT_TRUE(log.Contains("the server refused the connection (AuthenticationFailure)"));

    World& admitted = bootstrap.CreateClientWorld("Admitted");
    admitted.Step(Step);
    const auto good = tokenFor(key);
    StreamOf(admitted).SetConnectToken(good);
    admitted.GetSingleton<NetworkStreamDriver>().Connect(Endpoint::LoopbackIpv4(port));
    // The refused attempt used up no id, so the first admitted client gets 1.
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(admitted) == 1; }));
    EXPECT_EQ(server->GetComponent<ConnectionPlayerId>(ConnectionOf(*server)).Value, "player-42");

    // The same token a second time is a replay.
    World& replay = bootstrap.CreateClientWorld("Replay");
    replay.Step(Step);
    // The signature is good and the minute isn't over, so what refuses this client is that the
    // token was already used.
    StreamOf(replay).SetConnectToken(good);
    replay.GetSingleton<NetworkStreamDriver>().Connect(Endpoint::LoopbackIpv4(port));
    ASSERT_TRUE(RunUntil([&] { return ConnectionOf(replay).IsNull(); }));
    EXPECT_TRUE(log.Contains("connect token replayed"));
    EXPECT_EQ(ConnectedCount(*server), 1);
}

TEST_F(LoopbackTest, ADifferentRpcCollectionIsRefusedAtHandshake) {
    StartServer();
    World& client = bootstrap.CreateClientWorld("Mismatch");
    client.Step(Step);
    // Must happen before Connect, since the handshake carries a hash of the RPC collection. It
    // comes after the first step because the stream has to exist.
    StreamOf(client).Rpcs().Register<OtherRpc, OtherRpcSerializer>();
    LogCapture log;
    client.GetSingleton<NetworkStreamDriver>().Connect(Endpoint::LoopbackIpv4(port));
    ASSERT_TRUE(RunUntil([&] { return ConnectionOf(client).IsNull(); }));
    EXPECT_TRUE(log.Contains("its RPC collection differs from ours"));
    EXPECT_EQ(ConnectedCount(*server), 0);
}

TEST_F(LoopbackTest, AFakeConnectionIsNeverTouched) {
    StartServer();
    World& client = AddClient();
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(client) == 1 && ConnectedCount(*server) == 1; }));

    const Entity bot = server->CreateEntity();
    // The bot has an id, the in-game marker and a state, but no NetworkStreamConnection; lacking
    // that one is what sets it apart from a real connection.
    server->AddComponent(bot, NetworkId{1000});
    server->AddComponent<NetworkStreamInGame>(bot);
    server->AddComponent(bot, ConnectionState{ConnectionState::State::Unknown, NetworkStreamDisconnectReason::None});
    LogCapture log;
    SendRpc(*server, 3, bot);  // targeted at the bot: dropped with a warning
    SendRpc(*server, 4);       // broadcast: reaches the real client only
    std::vector<int> received;
    // Runs 30 frames past the first arrival, so that a stray 3 or a second 4 would still be
    // caught.
    for (int i = 0, after = 0; i < 400 && after < 30; ++i) {
        Frame();
        for (const int v : ReceivedValues(client)) received.push_back(v);
        if (!received.empty()) ++after;
    }

    EXPECT_EQ(received, std::vector<int>{4});
    EXPECT_TRUE(log.Contains("which is not a live connection"));
    ASSERT_TRUE(server->Exists(bot));
    EXPECT_EQ(server->GetComponent<NetworkId>(bot).Value, 1000);
    EXPECT_EQ(server->GetComponent<ConnectionState>(bot).CurrentState, ConnectionState::State::Unknown);
    EXPECT_FALSE(server->HasComponent<NetworkStreamConnection>(bot));

    // A new real connection does not take the bot's id, and ids stay below it.
    World& second = AddClient("Second");
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(second) == 2; }));
}

TEST_F(LoopbackTest, ThreeThinClientWorldsConnectByThemselves) {
    StartServer();
    // Thin clients connect by themselves to this port, so it is set once the server listens and
    // before they are created. Nothing here calls Connect for them.
    bootstrap.AutoConnectPort = port;
    std::vector<World*> thin;
    for (int i = 0; i < 3; ++i) thin.push_back(&bootstrap.CreateThinClientWorld());
    ASSERT_TRUE(RunUntil([&] {
        return std::all_of(thin.begin(), thin.end(), [](World* w) { return NetworkIdOf(*w) != 0; });
    }));
    std::vector<int> ids;
    for (World* w : thin) {
        ids.push_back(NetworkIdOf(*w));
        EXPECT_TRUE(HasAny(w->Flags(), WorldFlags::ThinClient));
        EXPECT_EQ(w->GetExistingSystem<PresentationSystemGroup>(), nullptr);
    }
    // Which world gets which id depends on whose handshake finishes first; only the set of ids is
    // fixed.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ConnectedCount(*server), 3);
}

TEST_F(LoopbackTest, DestroyingAConnectionEntityClosesTheLinkOnBothEnds) {
    StartServer();
    World& client = AddClient();
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(client) == 1 && ConnectedCount(*server) == 1; }));
    // The entity is destroyed directly, with no disconnect request, and the client must still
    // learn that the link is closed.
    server->DestroyEntity(ConnectionOf(*server));
    ASSERT_TRUE(RunUntil([&] { return ConnectionOf(client).IsNull(); }));
    EXPECT_EQ(ConnectedCount(*server), 0);
}

TEST_F(LoopbackTest, OnlyPredictingClientWorldsCompareTheirInput) {
    StartServer();
    World& client = AddClient();
    // The group exists in both kinds of world, so its absence can't tell them apart; the Enabled
    // flag does. No connection is needed for that, so the test doesn't wait for one.
    const auto* const serverGroup = server->GetExistingSystem<CommandCompareSystemGroup>();
    const auto* const clientGroup = client.GetExistingSystem<CommandCompareSystemGroup>();
    ASSERT_NE(serverGroup, nullptr);
    ASSERT_NE(clientGroup, nullptr);
    EXPECT_FALSE(serverGroup->Enabled);
    EXPECT_TRUE(clientGroup->Enabled);
}

TEST(CommandCompareTest, MarksTicksWhoseInputDiffersFromTheTickBefore) {
    using Slots = std::vector<InputBufferData<TestInput>>;
    const auto at = [](uint32_t tick, int32_t index = 0) {
        InputBufferData<TestInput> s;
        s.Tick = NetworkTick(tick);
        s.InternalInput.index = index;
        return s;
    };
    const InputBufferData<TestInput> none;
    struct Case {
        const char* name;
        Slots slots;
        std::vector<uint32_t> unique;
    };
    // The first valid tick in order is marked because nothing older is left to compare it with,
    // and a later one only if its input changed: in "12 differs", 10 has no predecessor and 12 has
    // index 5 after 0. In a full ring the last slot may hold the tick before slot 0: with 20, 17,
    // 18, 19 the inputs are equal, so 20 isn't marked and 17, the oldest, is. If the last slot
    // holds 20 or 23 instead, slot 0 has no predecessor and 20 is marked.
    const Case cases[] = {
        {"slot 0 invalid", {none, at(11), none, none}, {}},
        {"10 11 12 same", {at(10), at(11), at(12), none}, {10}},
        {"12 differs", {at(10), at(11), at(12, 5), none}, {10, 12}},
        {"full ring, last slot T-1", {at(20), at(17), at(18), at(19)}, {17}},
        {"full ring, last slot T", {at(20), at(21), at(22), at(20)}, {20}},
        {"full ring, last slot newer", {at(20), at(21), at(22), at(23)}, {20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UniqueInputTicks map;
        TestCompareSystem::AddUniqueTicks(c.slots, map);
        // The count together with the lookups proves the sets equal: nothing is missing and
        // nothing extra was added.
        EXPECT_EQ(map.Count(), c.unique.size());
        for (uint32_t t : c.unique) EXPECT_TRUE(map.Contains(NetworkTick(t))) << t;
    }
}

TEST(UniqueInputTicksTest, EachTickIsHeldOnceThroughGrowthAndEveryClear) {
    UniqueInputTicks map;
    // Ticks across the counter's wrap, each added twice; more than the table first holds.
    for (int round = 0; round < 3; ++round) {
        // The start lies 100 below the highest index and the step is 3, so t = 33 is still below
        // it and t = 34 is past it.
        for (uint32_t t = 0; t < 300; ++t) {
            map.Add(NetworkTick(NetworkTick::IndexMask - 100 + t * 3));
            map.Add(NetworkTick(NetworkTick::IndexMask - 100 + t * 3));
        }
        ASSERT_EQ(map.Count(), 300u);
        // Walks all 900 neighbouring ticks, of which every third was added, so a lookup that
        // confuses nearby ticks fails as surely as one that loses a tick.
        for (uint32_t t = 0; t < 900; ++t)
            ASSERT_EQ(map.Contains(NetworkTick(NetworkTick::IndexMask - 100 + t)), t % 3 == 0) << t;
        EXPECT_FALSE(map.Contains(NetworkTick()));
        // Later rounds refill the set after a clear, so old entries must neither be found nor
        // block the same ticks from being added again.
        map.Clear();
        EXPECT_EQ(map.Count(), 0u);
        EXPECT_FALSE(map.Contains(NetworkTick(NetworkTick::IndexMask - 100)));
    }
}

}  // namespace
}  // namespace bm::testing_net
