// The reachability prober against a local HTTP server started by the test.
#include "engine/input/InternetConnectionManager.h"

#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace bm {
namespace {

// Answers GET requests for the health path from a thread of its own, so that each test probes a
// real HTTP round trip. The constructor binds a port before the thread starts listening, then
// waits until the server runs, so Url() is valid and the first probe finds a listener. Tests steer
// the reply through the two atomics, which the handler reads on the server's side while the test
// thread writes them. RunUntil then drives the manager, moving engine time in frames while the
// requests take real time.
class LocalServer {
public:
    LocalServer() {
        server_.Get("/v1/health", [this](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            response.status = status.load();
            response.set_content("not json at all", "text/plain");
        });
        // The system picks a free port, so runs side by side do not collide over a fixed number.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer() {
        // stop() makes listen_after_bind() return. Without it join() would wait forever, and
        // destroying a thread that is still joinable would terminate the process.
        server_.stop();
        thread_.join();
    }

    std::string Url(const char* path = "/v1/health") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    std::atomic<int> status{200};
    std::atomic<int> delayMs{0};

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

TEST(InternetConnectionManager, ProbeOutcomes) {
    LocalServer server;
    EXPECT_TRUE(InternetConnectionManager::ProbeOnce(server.Url(), 2000).available);  // body not processable
    // The handler sends no Location header, so there is nothing to follow: the redirect status
    // itself counts as being online.
    server.status = 302;
    EXPECT_TRUE(InternetConnectionManager::ProbeOnce(server.Url(), 2000).available);
    for (const int status : {404, 503}) {
        server.status = status;
        const auto outcome = InternetConnectionManager::ProbeOnce(server.Url(), 2000);
        EXPECT_FALSE(outcome.available) << status;
        // The error text has to carry the status code in digits, such as "503".
        EXPECT_NE(outcome.error.find(std::to_string(status)), std::string::npos) << outcome.error;
    }
    server.status = 200;
    // The reply takes 400 ms against a limit of 100 ms, so a good status that comes too late still
    // counts as unavailable.
    server.delayMs = 400;
    EXPECT_FALSE(InternetConnectionManager::ProbeOnce(server.Url(), 100).available);
    // An unsupported scheme and a URL with no host come back as unavailable outcomes too, not as
    // exceptions.
    EXPECT_FALSE(InternetConnectionManager::ProbeOnce("ftp://127.0.0.1/", 100).available);
    EXPECT_FALSE(InternetConnectionManager::ProbeOnce("http://", 100).available);
}

TEST(InternetConnectionManager, HealthUrlOfTheServices) {
    // A trailing slash on the base is not doubled, and below a path such as /api is kept.
    EXPECT_EQ(InternetConnectionManager::HealthUrlOf("http://10.0.0.2:8480/"),
              "http://10.0.0.2:8480/v1/health");
    EXPECT_EQ(InternetConnectionManager::HealthUrlOf("https://play.example/api"),
              "https://play.example/api/v1/health");
}

// Runs frames of one second of engine time until `done` or a wall-clock limit.
template <typename Done>
bool RunUntil(Clock& clock, Tasks& tasks, Done done) {
    // The limit is in real time because a probe that never completes would otherwise keep the loop
    // going forever.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
        // Finished work is delivered before the condition is tested, and the clock moves only
        // after a failed test, so on success clock.Time() is still the time of the frame that met
        // the condition.
        tasks.Drain();
        if (done()) return true;
        clock.Advance(1.0);
        // The pause gives the real request time to complete. Engine time runs far faster: three
        // seconds of it pass in three frames, roughly 15 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(InternetConnectionManager, AnnouncesOnceOnLossAndOnceOnReturn) {
    LocalServer server;
    Clock clock;
    Tasks tasks(clock, 1);
    InternetConnectionManager manager(tasks, server.Url(), 3.0, 1000);
    std::vector<bool> heard;
    manager.OnInternetStatusChanged.Subscribe([&](bool available) { heard.push_back(available); });
    int probes = 0;
    // Called once per check, so the counter tells how many checks have begun. Returning true lets
    // the check go on to the HTTP request.
    manager.SetNetworkReachability([&] {
        ++probes;
        return true;
    });
    manager.Start();

    ASSERT_TRUE(RunUntil(clock, tasks, [&] { return heard.size() == 1; }));
    EXPECT_TRUE(manager.IsInternetAvailable);

    LogCapture log;
    server.status = 503;
    ASSERT_TRUE(RunUntil(clock, tasks, [&] { return heard.size() == 2; }));
    const int lostAt = probes;
    // Three more checks begin while the server still answers 503. An announcement repeated for
    // them would show up in the final comparison of heard.
    ASSERT_TRUE(RunUntil(clock, tasks, [&] { return probes >= lostAt + 3; }));
    EXPECT_TRUE(log.Contains("Network available but no internet access: "));

    server.status = 200;
    ASSERT_TRUE(RunUntil(clock, tasks, [&] { return heard.size() == 3; }));
    const int backAt = probes;
    ASSERT_TRUE(RunUntil(clock, tasks, [&] { return probes >= backAt + 2; }));
    EXPECT_EQ(heard, (std::vector{true, false, true}));
}

TEST(InternetConnectionManager, WithoutANetworkNothingIsFetchedAndNothingAnnounced) {
    Clock clock;
    Tasks tasks(clock, 1);
    InternetConnectionManager manager(tasks, "http://127.0.0.1:9/v1/health");
    int heard = 0;
    manager.OnInternetStatusChanged.Subscribe([&](bool) { ++heard; });
    manager.SetNetworkReachability([] { return false; });
    LogCapture log;
    manager.Start();
    tasks.Drain();
    // The first check runs on start and the second after the three-second interval, which gives
    // the two log lines expected below.
    clock.Advance(3.0);
    tasks.Drain();
    EXPECT_EQ(log.Count("No network connection"), 2u);
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(manager.IsInternetAvailable);
}

TEST(InternetConnectionManager, ProbesWaitTheIntervalAfterEachOther) {
    LocalServer server;
    Clock clock;
    Tasks tasks(clock, 1);
    InternetConnectionManager manager(tasks, server.Url());
    int probes = 0;
    manager.SetNetworkReachability([&] {
        ++probes;
        return true;
    });
    manager.Start();
    ASSERT_TRUE(RunUntil(clock, tasks, [&] { return manager.IsInternetAvailable; }));
    // The next probe is due three seconds of engine time after this one finished.
    const double finished = clock.Time();
    ASSERT_TRUE(RunUntil(clock, tasks, [&] { return probes == 2; }));
    // Time moves in whole frames of one second, so the measured gap may fall short of the interval
    // by up to one frame.
    EXPECT_GE(clock.Time() - finished, InternetConnectionManager::kDefaultCheckInterval - 1.0);
}

}  // namespace
}  // namespace bm
