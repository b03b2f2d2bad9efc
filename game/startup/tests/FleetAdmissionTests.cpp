// A dedicated server in the services' fleet, end to end in one process: it registers once its
// map is up and then admits only the player the matchmaker sent it; without the fleet it admits
// everyone.
#include "StartupFixture.h"

#include "engine/core/Clock.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Settings.h"
#include "engine/core/Tasks.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/services/ServicesClient.h"
#include "game/match/GameManagementSystem.h"
#include "game/match/GameUISystem.h"
#include "game/match/ServerGameSystem.h"
#include "game/online/MatchMakingConnector.h"
#include "game/startup/GameHostingServices.h"
#include "game/ui/MenuUIHandler.h"
#include "services/backend/tests/BackendFixture.h"
#include "services/tokens/ConnectToken.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace game::testing {
namespace {

using Json = nlohmann::json;

// The backend fixture, driven by hand from inside a start-up fixture.
struct Backend : bm::services::testing::BackendFixture {
    void Start() {
        SetUp();
        // Admission checks token expiry against the wall clock, so the backend issues on it too.
        now_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        StartBackend();
        Call("GET", "/v1/players/me");  // one answered request, so the stop finds a running listener
    }
    void Stop() { TearDown(); }
    Json Servers() { return Call("GET", "/v1/fleet/servers", nullptr, SignInAdmin()).body.value("results", Json::array()); }
    void TestBody() override {}

    using BackendFixture::dir_;
    using BackendFixture::now_;
    using BackendFixture::port_;
    using BackendFixture::settings_;
};

class FleetAdmission : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        backend_.Start();
        device_ = std::make_unique<bm::Settings>(backend_.dir_ / "device" / "settings.json");
        device_->SetString(bm::ServicesConfig::kBaseUrlSetting, "http://127.0.0.1:" + std::to_string(backend_.port_));
        serverServices_ = MakeServices();
        playerServices_ = MakeServices();
        ASSERT_TRUE(Await(serverServices_->Initialize("qa")).Ok());
        ASSERT_TRUE(Await(playerServices_->Initialize("qa")).Ok());
        local_ = &LocalWorldWithResources();
        info_.Name = "fleet-test";
        info_.Map = Map::BeachMap;
        info_.MaxUsers = 16;
    }
    void TearDown() override {
        hosting_.reset();
        connector_.reset();
        MenuUIHandler::Instance = nullptr;
        StartupFixture::TearDown();
        serverServices_.reset();
        playerServices_.reset();
        backend_.Stop();
    }

    std::unique_ptr<bm::ServicesClient> MakeServices() {
        return std::make_unique<bm::ServicesClient>(tasks_, *device_, nullptr, [this](const char* name) -> const char* {
            const auto it = env_.find(name);
            return it == env_.end() ? nullptr : it->second.c_str();
        });
    }

    // Every world, then the main-thread queue, with the queue's clock keeping pace with the worlds.
    void Frame() {
        StepAll();
        clock_.Advance(kStep);
        if (tasks_.Drain() == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    bool FrameUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames && !done(); ++i) Frame();
        return done();
    }
    template <typename T>
    bm::ServiceResult<T> Await(bm::ServiceCall<T> call) {
        std::optional<bm::ServiceResult<T>> out;
        call.Then([&](bm::ServiceResult<T>& r) { out = r; });
        for (int i = 0; i < 5000 && !out; ++i) {
            if (tasks_.Drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return out ? *out : bm::ServiceResult<T>::Failure("the test gave up waiting");
    }

    // A server world on an ephemeral port with the map loaded, and the hosting services started.
    bm::World* HostedServer() {
        local_->AddComponent(local_->CreateEntity(),
                             GameManagementSystem::HostRequest{bm::Endpoint::AnyIpv4(0), static_cast<int32_t>(info_.Map)});
        hosting_ = std::make_unique<GameHostingServices>(*serverServices_, tasks_, *device_, [this](const char* name) -> const char* {
            const auto it = env_.find(name);
            return it == env_.end() ? nullptr : it->second.c_str();
        });
        hosting_->StartGameServicesAsync("0.0.0.0", info_, [this](bool ok) { started_ = ok; });
        EXPECT_TRUE(FrameUntil([&] { return started_.has_value(); }));
        return local_->GetExistingSystem<GameManagementSystem>()->ServerWorld;
    }
    static uint16_t PortOf(bm::World& server) {
        return server.GetSingleton<bm::NetworkStreamDriver>().GetLocalEndPoint().Port();
    }
    static int Connected(bm::World& world) { return world.Query<const bm::NetworkId, const bm::NetworkStreamConnection>().CalculateEntityCount(); }

    // A client world of its own that connects straight to the server with `token` (or none).
    bm::World& Intruder(const std::string& name, uint16_t port, std::vector<uint8_t> token) {
        bm::World& client = bootstrap_.CreateClientWorld(name);
        client.Step(kStep);
        bm::NetworkStreamDriver driver = client.GetSingleton<bm::NetworkStreamDriver>();
        if (!token.empty()) driver.Stream->SetConnectToken(std::move(token));
        driver.Connect(bm::Endpoint::LoopbackIpv4(port));
        return client;
    }

    Backend backend_;
    bm::Clock clock_;
    bm::Tasks tasks_{clock_, 2};
    std::map<std::string, std::string> env_{{bm::ServicesConfig::kServerCredentialEnv, "server-secret-for-tests"}};
    std::unique_ptr<bm::Settings> device_;
    std::unique_ptr<bm::ServicesClient> serverServices_;
    std::unique_ptr<bm::ServicesClient> playerServices_;
    bm::World* local_ = nullptr;
    GameServerInfo info_;
    std::unique_ptr<GameHostingServices> hosting_;
    std::optional<bool> started_;
    std::unique_ptr<MatchMakingConnector> connector_;
    MenuUIHandler menu_;
};

TEST_F(FleetAdmission, OnlyTheMatchedPlayerGetsIntoARegisteredServer) {
    bm::LogCapture log;
    bm::World* hosted = HostedServer();
    ASSERT_NE(hosted, nullptr);
    bm::World& server = *hosted;
    ASSERT_EQ(started_, std::optional<bool>(true));
    const uint16_t port = PortOf(server);
    Json servers = backend_.Servers();
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].value("queueName", ""), "BeachMap");  // the map's own content names its queue
    EXPECT_EQ(servers[0].value("port", 0), port);
    EXPECT_EQ(servers[0].value("address", ""), "127.0.0.1");
    EXPECT_EQ(servers[0].value("capacity", 0), 16);

    // The player's side: sign-in, matchmaking on the map's queue, and the join the menu raises.
    auto player = Await(playerServices_->SignInAnonymously());
    ASSERT_TRUE(player.Ok()) << player.Error();
    const std::string playerId = player.Value().playerId;
    GameUISystem* ui = local_->GetExistingSystem<GameUISystem>();
    ui->SignedInPlayer = [&] { return std::pair<std::string, std::string>{"Ada#1234", playerId}; };
    menu_.Awake();
    ui->SetUIReferences();
    connector_ = std::make_unique<MatchMakingConnector>(tasks_, *device_, playerServices_.get());
    connector_->Awake();
    connector_->playerInfoSettings.serverDetailList = {{Map::BeachMap, "BeachMap"}};
    connector_->AssignServerDetails(Map::BeachMap);
    connector_->playerProfile = PlayerProfile("Ada#1234", playerId);
    connector_->InitializeMatchMaker();
    connector_->Matchmake(false);

    const auto admittedIds = [&] {
        return server.Query<const bm::ConnectionPlayerId>().ToComponentArray<bm::ConnectionPlayerId>();
    };
    ASSERT_TRUE(FrameUntil([&] { return !admittedIds().empty(); }, 1200));
    EXPECT_EQ(admittedIds()[0].Value.ToString(), playerId);
    bm::World* client = local_->GetExistingSystem<GameManagementSystem>()->ClientWorld;
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(FrameUntil([&] { return Connected(*client) == 1; }, 60));
    EXPECT_TRUE(connector_->connectToken.empty());  // handed over once

    // Nobody else gets in: not without a token, nor with one another server's key signed.
    const auto otherKey = bm::services::ConnectToken::GenerateKey();
    const std::string forged = bm::services::ConnectToken::Issue(
        otherKey, {playerId, "127.0.0.1", port, backend_.now_.load() / 1000 + 60, ""});
    bm::World& tokenless = Intruder("Tokenless", port, {});
    bm::World& wrongKey = Intruder("WrongKey", port, *bm::services::ConnectToken::DecodeText(forged));
    EXPECT_TRUE(FrameUntil([&] { return log.Count("the server refused the connection (AuthenticationFailure)") >= 2; }, 600));
    EXPECT_EQ(Connected(tokenless) + Connected(wrongKey), 0);
    EXPECT_EQ(admittedIds().size(), 1u);

    // The heartbeat counts players in the game, not bots; the join itself is the game loop's, so
    // here the connection is put in the game directly, beside a bot's fake connection.
    const bm::Entity admitted = server.CreateQuery(bm::QueryDesc().WithAll<bm::ConnectionPlayerId>()).ToEntityArray().front();
    server.AddComponent<bm::NetworkStreamInGame>(admitted);
    const bm::Entity bot = server.CreateEntity();
    server.AddComponent(bot, bm::NetworkId{1000});
    server.AddComponent<bm::NetworkStreamInGame>(bot);
    EXPECT_TRUE(FrameUntil([&] {
        servers = backend_.Servers();
        return servers.size() == 1 && servers[0].value("playerCount", -1) == 1;
    }, 400)) << servers.dump();
    hosting_->Dispose();
    EXPECT_TRUE(FrameUntil([&] { return !hosting_->IsLeaving(); }, 600));
    EXPECT_TRUE(backend_.Servers().empty());
    for (const bm::LogLine& line : log.Lines()) {
        EXPECT_EQ(line.text.find(bm::services::kConnectTokenPrefix), std::string::npos) << line.text;  // no token reaches a log
    }
}

TEST_F(FleetAdmission, WithoutTheFleetTheServerKeepsRunningAndAdmitsEveryone) {
    env_.erase(bm::ServicesConfig::kServerCredentialEnv);
    bm::LogCapture log;
    bm::World* server = HostedServer();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(started_, std::optional<bool>(false));
    EXPECT_TRUE(log.Contains("is not registered with the fleet"));
    EXPECT_TRUE(backend_.Servers().empty());

    bm::World& anyone = Intruder("Anyone", PortOf(*server), {});
    EXPECT_TRUE(FrameUntil([&] { return Connected(anyone) == 1; }, 600));
}

TEST_F(FleetAdmission, ACredentialThatCannotSignInAdmitsNobodyAndKeepsTrying) {
    env_[bm::ServicesConfig::kServerCredentialEnv] = "not-the-server-secret";
    bm::LogCapture log;
    bm::World* hosted = HostedServer();
    ASSERT_NE(hosted, nullptr);
    EXPECT_EQ(started_, std::optional<bool>(false));
    EXPECT_TRUE(log.Contains("admitting nobody, retrying in 1 s"));
    EXPECT_TRUE(backend_.Servers().empty());

    // Not registered, and still nobody without a token gets in.
    bm::World& anyone = Intruder("Anyone", PortOf(*hosted), {});
    EXPECT_TRUE(FrameUntil([&] { return log.Contains("the server refused the connection (AuthenticationFailure)"); }, 600));
    EXPECT_EQ(Connected(anyone), 0);
    EXPECT_EQ(Connected(*hosted), 0);

    // Each retry waits longer; once the credential is right, the server is in the fleet.
    EXPECT_TRUE(FrameUntil([&] { return log.Contains("retrying in 4 s"); }));
    env_[bm::ServicesConfig::kServerCredentialEnv] = "server-secret-for-tests";
    EXPECT_TRUE(FrameUntil([&] { return log.Contains("connect tokens required"); }, 3000));
    EXPECT_EQ(backend_.Servers().size(), 1u);
}

TEST_F(FleetAdmission, AnOperatorKeyGivesEachRunOfTheServerItsOwnKey) {
    const auto operatorKey = bm::services::ConnectToken::GenerateKey();
    env_[GameHostingServices::kConnectKeyEnv] = bm::services::ConnectToken::KeyToHex(operatorKey);
    bm::LogCapture log;
    bm::World* hosted = HostedServer();
    ASSERT_NE(hosted, nullptr);
    ASSERT_EQ(started_, std::optional<bool>(true));
    const uint16_t port = PortOf(*hosted);
    // Tokens sealed with the operator's key itself, or with another run's key, do not open it:
    // a token from before a restart is worthless after it.
    bm::ConnectTokenKey raw{};
    std::copy(operatorKey.begin(), operatorKey.end(), raw.begin());
    const auto tokenFor = [&](const bm::ConnectTokenKey& key) {
        bm::services::ConnectKey sealing{};
        std::copy(key.begin(), key.end(), sealing.begin());
        return *bm::services::ConnectToken::DecodeText(bm::services::ConnectToken::Issue(
            sealing, {"someone", "127.0.0.1", port, backend_.now_.load() / 1000 + 60, ""}));
    };
    bm::World& plain = Intruder("OperatorKey", port, tokenFor(raw));
    bm::World& earlier = Intruder("EarlierRun", port, tokenFor(GameHostingServices::ProcessKey(raw)));
    EXPECT_TRUE(FrameUntil([&] { return log.Count("the server refused the connection (AuthenticationFailure)") >= 2; }, 600));
    EXPECT_EQ(Connected(plain) + Connected(earlier), 0);
    EXPECT_NE(GameHostingServices::ProcessKey(raw), GameHostingServices::ProcessKey(raw));
    EXPECT_NE(GameHostingServices::ProcessKey(raw), raw);
}

TEST_F(FleetAdmission, RunningOpenIsAnExplicitSettingThatKeepsTheServerOutOfTheFleet) {
    env_[GameHostingServices::kOpenEnv] = "1";
    bm::LogCapture log;
    HostedServer();
    EXPECT_EQ(started_, std::optional<bool>(false));
    EXPECT_TRUE(log.Contains("runs open"));
    bm::World* server = nullptr;
    ASSERT_TRUE(FrameUntil([&] {
        server = local_->GetExistingSystem<GameManagementSystem>()->ServerWorld;
        return server != nullptr && server->GetSingleton<bm::NetworkStreamDriver>().Stream->Driver().IsListening();
    }));
    bm::World& anyone = Intruder("Anyone", PortOf(*server), {});
    EXPECT_TRUE(FrameUntil([&] { return Connected(anyone) == 1; }, 600));
    EXPECT_TRUE(backend_.Servers().empty());
}

}  // namespace
}  // namespace game::testing
