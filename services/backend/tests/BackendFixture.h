// A real services backend on a free loopback port over a temporary SQLite file, with a clock the
// test moves, and a small JSON client.
#pragma once

#include "services/backend/ServicesBackend.h"
#include "services/backend/SqliteStore.h"

#include <sqlite3.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace bm::services::testing {

using Json = nlohmann::json;

// 2025-01-29T12:00:00Z, a Wednesday.
inline constexpr int64_t kStartMs = 1'738'152'000'000;
inline constexpr int64_t kHourMs = 3'600'000;

// A status of -1 with a null body means that no HTTP answer came back at all, for example after a
// refused connection or a read timeout.
struct Answer {
    int status = 0;
    Json body;
};

class TestClient {
public:
    explicit TestClient(uint16_t port) : client_("127.0.0.1", port) { client_.set_read_timeout(5, 0); }

    // GET, POST and PUT are matched by exact spelling and anything else goes out as DELETE. Only
    // POST and PUT carry the body; for the other methods it is dropped.
    Answer Call(const std::string& method, const std::string& path, const Json& body = nullptr,
                const std::string& token = {}) {
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        const std::string text = body.is_null() ? std::string() : body.dump();
        httplib::Result result = method == "GET"    ? client_.Get(path, headers)
                                 : method == "POST" ? client_.Post(path, headers, text, "application/json")
                                 : method == "PUT"  ? client_.Put(path, headers, text, "application/json")
                                                    : client_.Delete(path, headers);
        if (!result) return {-1, nullptr};
        // With exceptions turned off, text that isn't JSON gives a discarded value instead of
        // throwing, so a test can still check the status.
        return {result->status, Json::parse(result->body, nullptr, false)};
    }

private:
    httplib::Client client_;
};

class BackendFixture : public ::testing::Test {
protected:
    // Only prepares the settings. The backend is started separately, so a test can change
    // settings_ between this call and StartBackend.
    void SetUp() override {
        // The process id keeps parallel test processes apart, and the counter keeps the tests
        // within one process apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("bm-services-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(dir_);
        // Port 0 lets the system pick a free port; Start returns the real one.
        settings_.port = 0;
        settings_.threads = 4;
        settings_.databasePath = (dir_ / "services.db").string();
        settings_.telemetryPath = (dir_ / "telemetry.jsonl").string();
        settings_.serverCredential = "server-secret-for-tests";
        settings_.adminCredential = "admin-secret-for-tests";
        settings_.devPlatformKey = "dev-platform-key-for-tests";
        settings_.launcherEnabled = false;
        // High enough that a test's quick run of calls from one address isn't throttled.
        settings_.rateLimitPerSecond = 10'000;
        settings_.rateLimitBurst = 10'000;
    }

    void TearDown() override {
        // The backend goes first, so nothing still uses the database when its directory is
        // removed. The error_code overload keeps a failed removal from throwing.
        backend_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void StartBackend(BackendParts parts = {}) {
        // Replaces any clock passed in parts. It reads now_ on every call, so a test that stores a
        // new time moves the running backend at once.
        parts.now = [this] { return now_.load(); };
        backend_ = std::make_unique<ServicesBackend>(settings_, std::move(parts));
        port_ = backend_->Start();
        client_ = std::make_unique<TestClient>(port_);
    }

    // The old backend is destroyed before the new one opens the same files. Settings and clock
    // carry over, but parts given to an earlier StartBackend do not.
    void RestartBackend() {
        backend_.reset();
        StartBackend();
    }

    Answer Call(const std::string& method, const std::string& path, const Json& body = nullptr,
                const std::string& token = {}) {
        return client_->Call(method, path, body, token);
    }

    struct Player {
        std::string token;
        std::string id;
        std::string name;
    };

    // EXPECT is used because ASSERT can't return from a function with a result. Missing fields
    // become empty strings.
    Player SignInPlayer(const std::string& installId, const std::string& env = "qa") {
        const Answer a = Call("POST", "/v1/auth/anonymous", {{"environment", env}, {"installId", installId}});
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return {a.body.value("token", ""), a.body.value("playerId", ""), a.body.value("playerName", "")};
    }

    std::string SignInServer(const std::string& env = "qa") {
        const Answer a = Call("POST", "/v1/auth/server",
                              {{"environment", env}, {"credential", settings_.serverCredential}, {"name", "fleet-1"}});
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body.value("token", "");
    }

    std::string SignInAdmin(const std::string& env = "qa") {
        const Answer a = Call("POST", "/v1/auth/admin", {{"environment", env}, {"credential", settings_.adminCredential}});
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body.value("token", "");
    }

    Answer Script(const std::string& name, const Json& args, const std::string& token) {
        return Call("POST", "/v1/scripts/" + name, args, token);
    }

    std::filesystem::path dir_;
    ServicesSettings settings_;
    // Atomic because the backend may read it from its own threads while the test changes it.
    std::atomic<int64_t> now_{kStartMs};
    std::unique_ptr<ServicesBackend> backend_;
    std::unique_ptr<TestClient> client_;
    uint16_t port_ = 0;
    // Static because GoogleTest builds a new fixture object for each test, which would reset an
    // ordinary member.
    static inline int counter_ = 0;
};

}  // namespace bm::services::testing
