// A thin client that its server turns away: it tries again a bounded number of times, further
// apart each time, says so once, and then stays quiet.
#include "StartupFixture.h"

#include "engine/net/ConnectToken.h"
#include "engine/net/NetworkStreamDriver.h"
#include "game/startup/GameProgram.h"
#include "game/startup/ThinClientJoinSystem.h"
#include "engine/core/LogCapture.h"

#include <chrono>
#include <thread>

namespace game::testing {
namespace {

class ThinClientRetry : public StartupFixture {
protected:
    void TearDown() override {
        bootstrap_.ServerConnectTokenKey.reset();
        bootstrap_.AutoConnectPort = 0;
        StartupFixture::TearDown();
    }
};

TEST_F(ThinClientRetry, ARefusedThinClientBacksOffAndStopsAfterItsAttempts) {
    // A server that admits only connect tokens; the thin client has none.
    bm::ConnectTokenKey key;
    key.fill(3);
    bootstrap_.ServerConnectTokenKey = key;
    bm::World& server = bootstrap_.CreateServerWorld("ServerWorld");
    server.Step(kStep);
    ASSERT_TRUE(server.GetSingleton<bm::NetworkStreamDriver>().Listen(bm::Endpoint::LoopbackIpv4(0)));
    bootstrap_.AutoConnectPort = server.GetSingleton<bm::NetworkStreamDriver>().GetLocalEndPoint().Port();

    CommandLineConfig::RunsHeadless = true;
    CommandLineConfig::Initialize({"brackmoor", "--enable-thin-clients", "1"});
    bootstrap_.Initialize("ignored");
    bm::World* thin = FindWorld("ThinClientWorld1");
    ASSERT_NE(thin, nullptr);
    bm::EntityScenes::LoadSceneAsync(*thin, GameProgram::kResourcesScene);

    bm::LogCapture log;
    // 40 s of game time: long past every back-off and the match loop's join time-out.
    for (int frame = 0; frame < 2400; ++frame) {
        StepAll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(log.Count("connect token"), static_cast<size_t>(ThinClientJoinSystem::kMaxConnectAttempts));
    EXPECT_EQ(log.Count("[ThinClient] ThinClientWorld1: the connection to"), 1u);
    EXPECT_EQ(log.Count("[ThinClient] ThinClientWorld1: giving up"), 1u);
    EXPECT_EQ(log.Count("DisconnectionFramesCounter"), 0u);

    // Stopped: nothing more is tried or logged.
    const size_t lines = log.Lines().size();
    for (int frame = 0; frame < 600; ++frame) StepAll();
    EXPECT_EQ(log.Lines().size(), lines);
}

}  // namespace
}  // namespace game::testing
