// Start-up: the command line, the start-up worlds, the thin clients' join set-up, disposal, driver
// settings, "-port", the dedicated server's host request, and the direct start's connect flag.
#include "StartupFixture.h"

#include "engine/content/SceneReference.h"
#include "engine/core/LogCapture.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkStreamReceiveSystem.h"
#include "engine/net/NetworkTimeSystem.h"
#include "engine/net/NetworkStreamSendSystem.h"
#include "engine/net/NetworkTime.h"
#include "engine/net/CommandCompareSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "game/common/GameSceneBuffer.h"
#include "game/common/LocalGameData.h"
#include "game/match/ClientGameSystem.h"
#include "game/match/GameManagementSystem.h"
#include "game/online/GameServerInfo_Data.h"
#include "game/startup/CommandLineConfig.h"
#include "game/startup/GameDriverConstructor.h"
#include "game/startup/GameProgram.h"
#include "game/startup/ServerSettingsFile.h"
#include "game/world/SceneLoadRequest.h"


namespace game::testing {
namespace {

using Bootstrap = StartupFixture;

struct ThinClientCase {
    const char* name;
    std::vector<std::string> args;
    // The count CommandLineConfig reports, which is not always the number of worlds made: -1 is
    // reported as -1 and still ends in the local world.
    int expectedCount;
    const char* expectedError;  // nullptr: no error line
};

// Runs each command line through the real start-up and checks the reported count, the log and the
// resulting worlds together. Unusable values count as 0 and fall back to the local world, and of
// two options the first wins, so 2 then 5 gives 2.
TEST_F(Bootstrap, CommandLineDecidesBetweenThinClientsAndTheLocalWorld) {
    const std::string option = CommandLineConfig::kThinClientArg;
    const ThinClientCase cases[] = {
        {"absent", {"brackmoor"}, 0, nullptr},
        {"not a number", {"brackmoor", option, "three"}, 0, "[CLI] Cannot parse commandline arg 2 'three' as int count (for arg '--enable-thin-clients')!"},
        {"option last", {"brackmoor", option}, 0, "[CLI] Expecting an int count arg after commandline arg '--enable-thin-clients' but there was none!"},
        {"zero", {"brackmoor", option, "0"}, 0, nullptr},
        {"negative", {"brackmoor", option, "-1"}, -1, nullptr},
        {"given twice", {"brackmoor", option, "2", option, "5"}, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a set-up and tear-down of its own, besides the pair gtest runs around the
        // whole body, so that WorldNames() lists one row's worlds and not those of the rows
        // before.
        SetUp();
        // Made anew for each row and after SetUp, so the error count below covers this command
        // line and nothing earlier.
        bm::LogCapture log;
        CommandLineConfig::Initialize(c.args);
        EXPECT_TRUE(bootstrap_.Initialize("ignored"));

        EXPECT_EQ(CommandLineConfig::TargetThinClientWorldCount(), c.expectedCount);
        size_t errors = 0;
        // Errors are counted and not just searched for: a row without an expected error must log
        // none, and the others exactly one.
        for (const auto& line : log.Lines()) errors += line.level == bm::LogLevel::Error ? 1 : 0;
        EXPECT_EQ(errors, c.expectedError ? 1u : 0u);
        if (c.expectedError) {
            EXPECT_TRUE(log.Contains(c.expectedError));
        }
        // Every row longer than the program name has the option in it. The "enabled" line is
        // expected even where the value is missing or unreadable, then with a count of 0.
        const bool optionGiven = c.args.size() > 1;
        EXPECT_EQ(log.Contains("[CLI] ThinClients enabled via commandline arg"), optionGiven);
        if (optionGiven) {
            // The uneven quotes are part of the logged text and have to stay as they are for the
            // match.
            EXPECT_TRUE(log.Contains(fmt::format("'--enable-thin-clients '{0}'. Behaviour: Follow Main Client.",
                                                 c.expectedCount)));
        }
        // The two names fit the one row with a positive count, "given twice". Another positive row
        // with a different count would need its names worked out here.
        if (c.expectedCount > 0) {
            EXPECT_EQ(WorldNames(), (std::vector<std::string>{"ThinClientWorld1", "ThinClientWorld2"}));
        } else {
            EXPECT_TRUE(log.Contains("[TryCreateThinClientsIfRequested] No ThinClients requested!"));
            EXPECT_TRUE(log.Contains("Auto creating Local world"));
            EXPECT_EQ(WorldNames(), std::vector<std::string>{"Default World"});
            ASSERT_NE(bm::World::DefaultWorld(), nullptr);
            EXPECT_EQ(bm::World::DefaultWorld()->Name(), "Default World");
        }
        TearDown();
    }
}

TEST_F(Bootstrap, ThreeThinClientsMakeTheFirstTheDefaultWorldAndNoLocalWorld) {
    bm::LogCapture log;
    // Set before start-up because it decides the logged behaviour: headless thin clients get
    // AutoMatchmake, while the table test above, which does not set it, expects Follow Main
    // Client.
    CommandLineConfig::RunsHeadless = true;
    CommandLineConfig::Initialize({"brackmoor", "--enable-thin-clients", "3"});
    bootstrap_.Initialize("ignored");

    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(log.Contains(fmt::format("[TryCreateThinClientsIfRequested] Creating a Thin Client World! {0} of 3...", i)));
    }
    EXPECT_TRUE(log.Contains("Behaviour: AutoMatchmake."));
    EXPECT_EQ(WorldNames(), (std::vector<std::string>{"ThinClientWorld1", "ThinClientWorld2", "ThinClientWorld3"}));
    ASSERT_NE(bm::World::DefaultWorld(), nullptr);
    // With no local world made, the default world has to be one of the thin clients, and it is the
    // first one created.
    EXPECT_EQ(bm::World::DefaultWorld()->Name(), "ThinClientWorld1");
    EXPECT_FALSE(log.Contains("Auto creating Local world"));
}

// Each thin client loads the resources scene and then joins the game-service map as a player
// under its own name without loading that map: it only sends input, so it waits for nothing but
// its connection.
TEST_F(Bootstrap, ThinClientsJoinTheServiceMapAsPlayersWithoutLoadingIt) {
    CommandLineConfig::RunsHeadless = true;
    CommandLineConfig::Initialize({"brackmoor", "--enable-thin-clients", "2"});
    bootstrap_.Initialize("ignored");
    const auto resource = GameServerInfo_Data::Load(bm::Resources::Default());
    ASSERT_TRUE(resource.has_value());
    // The scene is requested by hand in every world, as the fixture stands in for the program
    // here. The join set-up checked below follows from it within the three steps.
    for (bm::World* world : bm::World::All()) bm::EntityScenes::LoadSceneAsync(*world, GameProgram::kResourcesScene);
    // Capture starts after start-up, so the zero count at the end speaks for the three steps in
    // which the joins are set up.
    bm::LogCapture log;

    StepAll(3);

    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        bm::World* thin = FindWorld(fmt::format("ThinClientWorld{0}", i));
        ASSERT_NE(thin, nullptr);
        LocalGameData local;
        ASSERT_TRUE(thin->TryGetSingleton(local));
        EXPECT_EQ(local.LocalPlayerName.View(), fmt::format("ThinClient{0}", i));
        EXPECT_TRUE(local.LocalPlayerId.IsEmpty());
        EXPECT_FALSE(thin->GetSingleton<ClientGameSystem::Singleton>().Spectator);
        // Read this with the next check: no JoinRequest is pending, and the join stands as exactly
        // one JoinOnceScenesLoadedRequest in each thin world.
        EXPECT_TRUE(thin->Query<const GameManagementSystem::JoinRequest>().IsEmpty());

        const auto waits = thin->Query<const ClientGameSystem::JoinOnceScenesLoadedRequest>().ToEntityArray();
        ASSERT_EQ(waits.size(), 1u);
        const bm::Entity sceneRequest =
            thin->GetComponent<ClientGameSystem::JoinOnceScenesLoadedRequest>(waits.front()).PendingSceneLoadRequest;
        // The wait points at a load request that is already marked loaded although no scene was
        // asked for. That keeps the usual join path, with a scene wait that is met from the start.
        ASSERT_TRUE(thin->HasComponent<SceneLoadRequest>(sceneRequest));
        EXPECT_TRUE(thin->GetComponent<SceneLoadRequest>(sceneRequest).IsLoaded);
        // No scene of any map is asked for.
        EXPECT_TRUE(thin->Query<const SceneIdentifier>().IsEmpty());
    }
    EXPECT_EQ(log.Count("[GameManagementSystem] Join request for map"), 0u);
}

TEST_F(Bootstrap, DisposingRunningWorldsKeepsThinClientWorlds) {
    // The kinds are interleaved on purpose: thin clients stand both before and after the client
    // world, so the disposal has to step over one in the middle of the list and leave one at its
    // end.
    bootstrap_.CreateLocalWorld("Default World");
    bootstrap_.CreateServerWorld("ServerWorld");
    bootstrap_.CreateThinClientWorld();
    bootstrap_.CreateClientWorld("ClientWorld");
    bootstrap_.CreateThinClientWorld();
    bm::LogCapture log;

    ServerConnectionUtils::DestroyActiveSimulationWorld();

    EXPECT_EQ(WorldNames(), (std::vector<std::string>{"ThinClientWorld1", "ThinClientWorld2"}));
    // The list closes up after each disposal, so the next world is found at the same index.
    EXPECT_TRUE(log.Contains("[DestroyActiveSimulationWorld] [0] Disposing 'Default World'!"));
    EXPECT_TRUE(log.Contains("[DestroyActiveSimulationWorld] [0] Disposing 'ServerWorld'!"));
    // Once the first two worlds are gone, ThinClientWorld1 has moved from index 2 to 0 and is
    // passed over, which puts ClientWorld at index 1.
    EXPECT_TRUE(log.Contains("[DestroyActiveSimulationWorld] [1] Disposing 'ClientWorld'!"));
}

TEST_F(Bootstrap, ThinClientWorldsKeepNoWorldTransformsClientWorldsDo) {
    // Thin clients draw nothing, so nothing there computes world matrices.
    bm::World& thin = bootstrap_.CreateThinClientWorld();
    bm::World& client = bootstrap_.CreateClientWorld("ClientWorld");
    const auto placed = [](bm::World& world) {
        const bm::Entity e = world.CreateEntity();
        world.AddComponent(e, bm::LocalTransform::FromPosition({1, 2, 3}));
        // The matrix starts with its position at zero, so a world that computes nothing still
        // shows zero after the steps, while a computed one shows 1, 2, 3.
        world.AddComponent(e, bm::LocalToWorld{});
        return e;
    };
    const bm::Entity inThin = placed(thin);
    const bm::Entity inClient = placed(client);
    StepAll(3);
    EXPECT_EQ(thin.GetComponent<bm::LocalToWorld>(inThin).Position(), glm::vec3(0.0f));
    EXPECT_EQ(client.GetComponent<bm::LocalToWorld>(inClient).Position(), glm::vec3(1, 2, 3));
}

TEST_F(Bootstrap, ThinClientWorldsRunNoPredictionOrInputComparisonClientWorldsDo) {
    // Thin clients only send input: nothing there is predicted, and nothing reads the comparison.
    bm::World& thin = bootstrap_.CreateThinClientWorld();
    bm::World& client = bootstrap_.CreateClientWorld("ClientWorld");
    StepAll(3);
    // A system that does not exist counts as not enabled. The negative checks therefore accept a
    // thin world that lacks the system as well as one that has it switched off; the positive
    // checks need it present and running.
    const auto enabled = [](auto* system) { return system != nullptr && system->Enabled; };
    EXPECT_FALSE(enabled(thin.GetExistingSystem<bm::PredictedSimulationSystemGroup>()));
    EXPECT_TRUE(enabled(client.GetExistingSystem<bm::PredictedSimulationSystemGroup>()));
    EXPECT_FALSE(enabled(thin.GetExistingSystem<bm::CommandCompareSystemGroup>()));
    EXPECT_TRUE(enabled(client.GetExistingSystem<bm::CommandCompareSystemGroup>()));
    // Still receiving and sending.
    EXPECT_TRUE(enabled(thin.GetExistingSystem<bm::NetworkStreamReceiveSystem>()));
    EXPECT_TRUE(enabled(thin.GetExistingSystem<bm::NetworkStreamSendSystem>()));
}

TEST_F(Bootstrap, ServerDriversGetQueueCapacitiesOf1000AndClientsTheDefaults) {
    bootstrap_.Initialize("ignored");
    bm::World& server = bootstrap_.CreateServerWorld("ServerWorld");
    bm::World& client = bootstrap_.CreateClientWorld("ClientWorld");

    // Read back from the driver itself, so the check covers what the world's driver was really
    // made with and not just what the bootstrap asked for.
    const bm::NetworkSettings serverSettings = server.GetSingleton<bm::NetworkStreamDriver>().Stream->Driver().Settings();
    EXPECT_EQ(serverSettings.receiveQueueCapacity, 1000);
    EXPECT_EQ(serverSettings.sendQueueCapacity, 1000);
    // The connection limit still equals the engine's server default, which shows that raising the
    // queue capacities leaves this setting alone.
    EXPECT_EQ(serverSettings.maxConnections, bm::DefaultServerNetworkSettings(0).maxConnections);
    const bm::NetworkSettings clientSettings = client.GetSingleton<bm::NetworkStreamDriver>().Stream->Driver().Settings();
    // Compared with the engine's defaults and not with literal numbers, so a change of those
    // defaults does not break this test.
    const bm::NetworkSettings defaults = bm::DefaultClientNetworkSettings();
    EXPECT_EQ(clientSettings.receiveQueueCapacity, defaults.receiveQueueCapacity);
    EXPECT_EQ(clientSettings.sendQueueCapacity, defaults.sendQueueCapacity);
}

// The server's worlds take their snapshot budget and rate from the settings file, and that rate
// rules the network rate over what else set it; clients get none of it.
TEST_F(Bootstrap, ServerWorldsTakeTheSnapshotBudgetAndRateOfTheSettingsFile) {
    bootstrap_.Initialize("ignored");
    std::string error;
    const auto file = ServerSettingsFile::Parse(R"({"targetBitsPerSecond": 64000, "snapshotRate": 20})", "test", error);
    ASSERT_TRUE(file) << error;
    // The settings are static and are read while a world is being made, so they have to be in
    // place before CreateServerWorld.
    CommandLineConfig::ServerSettings = *file;
    bm::World& server = bootstrap_.CreateServerWorld("ServerWorld");
    bm::World& client = bootstrap_.CreateClientWorld("ClientWorld");
    // Put back as soon as both worlds exist, so nothing leaks into later tests. The checks below
    // then also show that the server world keeps what it took at creation, since the static value
    // is empty by the time it steps.
    CommandLineConfig::ServerSettings = {};

    const bm::NetworkSettings serverSettings = server.GetSingleton<bm::NetworkStreamDriver>().Stream->Driver().Settings();
    EXPECT_EQ(serverSettings.snapshotTargetBitsPerSecond, 64000u);
    EXPECT_EQ(serverSettings.snapshotRate, 20);
    const bm::NetworkSettings clientSettings = client.GetSingleton<bm::NetworkStreamDriver>().Stream->Driver().Settings();
    // Zero on both fields means the client took nothing from the file, although it was made while
    // the file's settings were in force.
    EXPECT_EQ(clientSettings.snapshotTargetBitsPerSecond, 0u);
    EXPECT_EQ(clientSettings.snapshotRate, 0);

    bm::ClientServerTickRate rate = server.GetSingleton<bm::ClientServerTickRate>();
    rate.NetworkTickRate = 60;  // as the game resources set it when a match starts
    server.SetSingleton(rate);
    server.Step(1.0f / 60.0f);
    // One step is enough to turn the 60 written above back into the file's 20.
    EXPECT_EQ(server.GetSingleton<bm::ClientServerTickRate>().NetworkTickRate, 20);
    // The simulation rate is not touched by snapshotRate: the server still simulates at 60 and
    // just sends at 20.
    EXPECT_EQ(server.GetSingleton<bm::ClientServerTickRate>().SimulationTickRate, 60);
}

TEST_F(Bootstrap, PortOptionFallsBackTo7979UnlessGivenAUshort) {
    struct Case {
        std::vector<std::string> args;
        bm::Endpoint expected;
        const char* expectedLine;
    };
    // The fallback is bound to loopback, whereas a port that parses is bound to every address, so
    // the two outcomes differ in address as well as in port.
    const bm::Endpoint fallback = bm::Endpoint::LoopbackIpv4(7979);
    // 70000 is a readable number but above 65535, the largest ushort, so it is refused with the
    // same message as a word.
    const Case cases[] = {
        {{"brackmoor-server"}, fallback,
         "[CLI] Expecting commandline arg '-port' followed by a port, but not set! Using hardcodedFallbackAddress '127.0.0.1:7979'!"},
        {{"brackmoor-server", "-port"}, fallback, "followed by a port, but not set!"},
        {{"brackmoor-server", "-port", "70000"}, fallback, "[CLI] Cannot parse '-port' arg: '70000' not a ushort!"},
        {{"brackmoor-server", "-port", "seven"}, fallback, "[CLI] Cannot parse '-port' arg: 'seven' not a ushort!"},
        {{"brackmoor-server", "-port", "7980"}, bm::Endpoint::AnyIpv4(7980), "[CLI] Found and correctly parsed '-port' arg as '0.0.0.0:7980'!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedLine);
        // A fresh capture for each row matters here: the second row's expected text is also part
        // of the first row's message and would be found in a shared log.
        bm::LogCapture log;
        CommandLineConfig::ParseServerEndpoint(c.args);
        EXPECT_EQ(CommandLineConfig::ServerEndpoint, c.expected);
        EXPECT_TRUE(log.Contains(c.expectedLine));
    }
}

TEST_F(Bootstrap, DedicatedHostRequestListensOnEveryAddressWithTheResourceMap) {
    bootstrap_.Initialize("ignored");
    GameServerInfo info;
    info.Map = Map::BeachMap;
    // Set before the request is made, because the map of the host request comes from here and not
    // from an argument.
    bootstrap_.gameInfo = GameServerInfo_Data(info);
    bm::LogCapture log;

    bootstrap_.CreateDedicatedServerHostingRequest(7979);

    EXPECT_TRUE(log.Contains("Host request recived at Port : 7979, creating host request."));
    // The request is looked for in the default world, the local one made by Initialize, and not in
    // a server world.
    bm::World& local = *bm::World::DefaultWorld();
    const auto requests = local.Query<const GameManagementSystem::HostRequest>().ToComponentArray<GameManagementSystem::HostRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].EndPoint, bm::Endpoint::AnyIpv4(7979));
    // mapName carries the map as a number: the BeachMap set above arrives as 1.
    EXPECT_EQ(requests[0].mapName, 1);
}

// A fault the engine does not catch while the server world is made, standing in for anything
// that can go wrong inside a start.
struct WorldCreationFault {};
class FailingServerSystem : public bm::SystemBase {
public:
    // Limited to server worlds, so the fault is raised when the direct start makes its server
    // world.
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Server); }
    // The thrown type does not derive from std::exception, so a handler for that base class alone
    // would not stop it.
    void OnCreate() override { throw WorldCreationFault{}; }
};

// Makes the same start fail twice. What matters is that the failure clears IsTryingToConnect,
// because a flag left set would turn away every later request.
TEST_F(Bootstrap, AFailedDirectStartDoesNotBlockTheNextOne) {
    bm::SystemRegistry failing;
    failing.Add<FailingServerSystem>();
    bootstrap_.SetSystemRegistry(&failing);
    // Chosen so that RequestConnection takes the server path, the one that runs into the failing
    // system.
    bootstrap_.RequestedPlayType = bm::ClientServerBootstrap::PlayType::Server;
    bm::LogCapture log;

    ServerConnectionUtils::RequestConnection("127.0.0.1", 7979);
    EXPECT_FALSE(ServerConnectionUtils::IsTryingToConnect);
    EXPECT_TRUE(log.Contains("RequestConnection to 127.0.0.1 : 7979 failed"));

    ServerConnectionUtils::RequestConnection("127.0.0.1", 7979);
    EXPECT_FALSE(log.Contains("RequestConnection already called!"));
    // Two such lines show that the second request got as far as starting the server and was not
    // dropped at the flag check.
    EXPECT_EQ(log.Count("StartServer: 127.0.0.1 : 7979!"), 2u);
}

TEST_F(Bootstrap, DirectStartRefusesABadAddressAndASecondStartWhileOneRuns) {
    bm::LogCapture log;
    ServerConnectionUtils::RequestConnection("not-an-ip", 7979);
    EXPECT_TRUE(log.Contains("Failed to parse IP 'not-an-ip' as valid address! Cannot connect to 'not-an-ip:7979'!"));
    // The address is parsed before any world is made, so a bad one leaves nothing behind to
    // dispose of.
    EXPECT_TRUE(bm::World::All().empty());

    // Set by hand to stand for a start still in progress. The address in the next call is valid,
    // so the flag is the one reason left for refusing it.
    ServerConnectionUtils::IsTryingToConnect = true;
    ServerConnectionUtils::RequestConnection("127.0.0.1", 7979);
    EXPECT_TRUE(log.Contains("RequestConnection already called! Ignoring request to 127.0.0.1 : 7979!"));
    // The refusal also comes before any world is made, so a start already running keeps its worlds
    // to itself.
    EXPECT_TRUE(bm::World::All().empty());
}

}  // namespace
}  // namespace game::testing
