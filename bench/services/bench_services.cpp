// Load of the services backend: 64 concurrent loopback clients, each with its own player and
// keep-alive connection, doing cloud-save loads and saves, score posts and ticket polls.
#include "services/backend/ServicesBackend.h"

#include "engine/core/Log.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
constexpr int kClients = 64;
constexpr int kRequestsPerClient = 150;

struct Rig {
    std::filesystem::path dir;
    std::unique_ptr<bm::services::ServicesBackend> backend;
    uint16_t port = 0;
    std::vector<std::string> tokens;
    std::vector<std::string> tickets;
    std::atomic<int64_t> clockOffsetMs{0};

    Rig() {
        dir = std::filesystem::temp_directory_path() / ("bm-bench-services-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        bm::services::ServicesSettings settings;
        settings.port = 0;
        settings.threads = kClients + 4;
        settings.maxConnectionsPerAddress = kClients + 4;  // every client is on loopback
        settings.databasePath = (dir / "bench.db").string();
        settings.telemetryPath = (dir / "telemetry.jsonl").string();
        settings.serverCredential = "bench-server-credential";
        settings.launcherEnabled = false;
        settings.rateLimitPerSecond = 1e9;
        settings.rateLimitBurst = 1e9;
        // Players sign in six hours back, so their sessions are old enough for every score posted.
        bm::services::BackendParts parts;
        parts.now = [this] { return bm::services::SystemNowMs() + clockOffsetMs.load(); };
        clockOffsetMs = -6 * 3'600'000;
        backend = std::make_unique<bm::services::ServicesBackend>(settings, std::move(parts));
        port = backend->Start();

        httplib::Client client("127.0.0.1", port);
        for (int i = 0; i < kClients; ++i) {
            const Json player = Post(client, "/v1/auth/anonymous",
                                     {{"environment", "qa"}, {"installId", "bench-install-00000" + std::to_string(i)}}, "");
            tokens.push_back(player["token"]);
        }
        clockOffsetMs = 0;
        const auto server = Post(client, "/v1/auth/server", {{"environment", "qa"}, {"credential", settings.serverCredential}}, "");
        Post(client, "/v1/fleet/servers",
             {{"queueName", "bench-queue"}, {"address", "127.0.0.1"}, {"port", 7979}, {"capacity", 10'000}},
             server["token"]);
        for (const std::string& token : tokens) {
            tickets.push_back(Post(client, "/v1/matchmaker/tickets", {{"queueName", "bench-queue"}}, token)["id"]);
        }
    }
    ~Rig() {
        backend.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static Json Post(httplib::Client& client, const std::string& path, const Json& body, const std::string& token) {
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        const auto result = client.Post(path, headers, body.dump(), "application/json");
        if (!result || result->status >= 300) throw std::runtime_error("bench set-up failed at " + path);
        return Json::parse(result->body);
    }
};

Rig* rig = nullptr;

// One keep-alive client per benchmark thread; counts failed requests as errors.
template <typename Request>
void RunClients(benchmark::State& state, Request request) {
    httplib::Client client("127.0.0.1", rig->port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const std::string& token = rig->tokens[static_cast<size_t>(state.thread_index()) % rig->tokens.size()];
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    int64_t failures = 0;
    for (auto _ : state) {
        const httplib::Result result = request(client, headers, state.thread_index());
        if (!result || result->status >= 300) ++failures;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failures"] = benchmark::Counter(static_cast<double>(failures), benchmark::Counter::kAvgThreads);
}

void BM_CloudSaveLoad(benchmark::State& state) {
    RunClients(state, [](httplib::Client& c, const httplib::Headers& h, int) {
        return c.Get("/v1/cloudsave/items?keys=UserSettingsData,UserCharacterData,UserSkillData", h);
    });
}

void BM_CloudSaveSave(benchmark::State& state) {
    const std::string body = Json{{"items", {{{"key", "UserSettingsData"},
                                              {"value", {{"cameraLook_Sensitivity", 15}, {"cameraAim_Sensitivity", 5},
                                                         {"background_Sounds", 0.5}, {"player_Sounds", 0.5}}}}}}}
                                 .dump();
    RunClients(state, [&body](httplib::Client& c, const httplib::Headers& h, int) {
        return c.Post("/v1/cloudsave/items", h, body, "application/json");
    });
}

void BM_ScorePost(benchmark::State& state) {
    int64_t score = 0;
    RunClients(state, [&score](httplib::Client& c, const httplib::Headers& h, int) {
        const std::string body = Json{{"score", static_cast<double>(++score)}, {"metadata", {{"Kills", "3"}}}}.dump();
        return c.Post("/v1/leaderboards/longestTimeInGame/scores", h, body, "application/json");
    });
}

void BM_TicketPoll(benchmark::State& state) {
    RunClients(state, [](httplib::Client& c, const httplib::Headers& h, int thread) {
        return c.Get("/v1/matchmaker/tickets/" + rig->tickets[static_cast<size_t>(thread) % rig->tickets.size()], h);
    });
}

BENCHMARK(BM_CloudSaveLoad)->Threads(kClients)->Iterations(kRequestsPerClient)->UseRealTime();
BENCHMARK(BM_CloudSaveSave)->Threads(kClients)->Iterations(kRequestsPerClient)->UseRealTime();
BENCHMARK(BM_ScorePost)->Threads(kClients)->Iterations(kRequestsPerClient)->UseRealTime();
BENCHMARK(BM_TicketPoll)->Threads(kClients)->Iterations(kRequestsPerClient)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bm::Log::SetEnabled(false);
    Rig instance;
    rig = &instance;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rig = nullptr;
    return 0;
}
