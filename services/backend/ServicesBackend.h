// The brackmoor-services HTTP/JSON server: wires the store, sign-in, cloud save, scripts,
// leaderboards, documents, fleet and matchmaker and telemetry to their routes (README.md).
#pragma once

#include "services/backend/Authenticator.h"
#include "services/backend/Leaderboards.h"
#include "services/backend/Matchmaker.h"
#include "services/backend/RateLimiter.h"
#include "services/backend/ScriptRegistry.h"
#include "services/backend/ServerLauncher.h"
#include "services/backend/ServicesSettings.h"
#include "services/backend/Store.h"
#include "services/backend/TelemetrySink.h"
#include "services/backend/TimeText.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <thread>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace bm::services {

class GuardedHttpServer;

struct BackendParts {
    std::unique_ptr<Store> store;                  // default: SqliteStore on settings.databasePath
    std::unique_ptr<PlatformVerifier> verifier;    // default: DevPlatformVerifier when a key is set
    std::unique_ptr<ServerLauncher> launcher;      // default: LocalServerLauncher when enabled
    NowFunction now;                               // default: the system clock
};

class ServicesBackend {
public:
    explicit ServicesBackend(ServicesSettings settings, BackendParts parts = {});
    ~ServicesBackend();
    ServicesBackend(const ServicesBackend&) = delete;
    ServicesBackend& operator=(const ServicesBackend&) = delete;

    // Binds and starts serving on its own threads; returns the bound port. Throws on failure.
    uint16_t Start();
    void Stop();

    // Housekeeping (expired sessions, stale servers, launcher); also runs every second by itself.
    void Tick();

    const ServicesSettings& Settings() const { return settings_; }
    bool IsTls() const;

    // Answers one HTTP request given as bytes through the real routes, without a socket (tests,
    // fuzzing); returns the response bytes. Works whether or not the backend is started.
    std::string HandleRequestBytes(std::string_view request, const std::string& remoteAddress = "127.0.0.1");

private:
    struct Call;
    enum class Access { Public, Any, Player, Server, Admin, ServerOrAdmin };

    void Routes();
    void Route(const char* method, const char* pattern, Access access, std::function<nlohmann::json(Call&)> handler);
    void Handle(const httplib::Request& req, httplib::Response& res, Access access,
                const std::function<nlohmann::json(Call&)>& handler);

    nlohmann::json SignInAnswer(const SignInResult& result);
    std::optional<std::string> LastNoticeDate(const std::string& env, const std::string& playerId);

    ServicesSettings settings_;
    NowFunction now_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<ServerLauncher> launcher_;
    Authenticator auth_;
    Leaderboards leaderboards_;
    ScriptRegistry scripts_;
    Matchmaker matchmaker_;
    TelemetrySink telemetry_;
    RateLimiter rateLimiter_;
    std::unique_ptr<GuardedHttpServer> http_;
    std::thread listenThread_;
    std::thread maintenanceThread_;
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    bool started_ = false;
    int listenSocket_ = -1;
    int64_t lastSessionSweepMs_ = 0;
};

}  // namespace bm::services
