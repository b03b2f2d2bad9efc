// The client side of the online services: sign-in and the session token, cloud save, server-side
// scripts, leaderboards, documents, matchmaker tickets, the dedicated servers' fleet and telemetry. Every call runs its request
// on the Tasks I/O pool and resumes on the main thread with a ServiceResult.
#pragma once

#include "engine/core/Settings.h"
#include "engine/core/Tasks.h"
#include "engine/services/HttpTransport.h"
#include "engine/services/MatchmakerService.h"
#include "engine/services/ServiceCall.h"
#include "engine/services/ServicesConfig.h"
#include "engine/services/ServicesTypes.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace bm {

class ServicesClient final : public MatchmakerService {
public:
    // Device-local key of the anonymous install id (created on first guest sign-in).
    static constexpr const char* kInstallIdSetting = "ServicesInstallId";

    // `transport` null: cpp-httplib on the resolved base address.
    ServicesClient(Tasks& tasks, Settings& settings, std::shared_ptr<HttpTransport> transport = nullptr,
                   ServicesConfig::GetEnv getEnv = ServicesConfig::GetEnv(&std::getenv));
    ServicesClient(const ServicesClient&) = delete;
    ServicesClient& operator=(const ServicesClient&) = delete;

    // The process-wide client on Tasks::Default() and Settings::Default().
    static ServicesClient& Default();

    // Chooses the environment ("qa", "production", ...) for this run; calls before it fail.
    ServiceCall<ServiceNothing> Initialize(const std::string& environment);
    bool IsInitialized() const;
    std::string Environment() const;
    const ServicesConfig& Config() const { return config_; }
    void SetTimeoutMs(int timeoutMs);

    // ---- Sign-in ----
    ServiceCall<ServicesSession> SignInAnonymously();
    ServiceCall<ServicesSession> SignInWithPlatform(const std::string& provider, const std::string& accountId,
                                                    const std::string& code);
    // The dedicated server's sign-in, with the credential from the environment or the settings.
    ServiceCall<ServicesSession> SignInAsServer(const std::string& serverName);
    ServiceCall<ServiceNothing> SignOut();
    bool IsSignedIn() const;
    std::optional<ServicesSession> Session() const;

    ServiceCall<std::string> UpdatePlayerName(const std::string& name);  // the stored name, with its tag
    ServiceCall<AccountNotices> GetNotices();

    // ---- Cloud save ----
    // Key -> new write lock.
    ServiceCall<std::map<std::string, std::string>> SaveRecords(const std::vector<CloudRecordWrite>& writes);
    // Missing keys are absent from the answer.
    ServiceCall<std::map<std::string, CloudRecord>> LoadRecords(const std::vector<std::string>& keys);
    // One key: NotFound when the player has no such record.
    ServiceCall<CloudRecord> LoadRecord(const std::string& key);
    ServiceCall<std::map<std::string, CloudRecord>> LoadPublicRecords(const std::string& playerId,
                                                                      const std::vector<std::string>& keys);

    // ---- Server-side scripts ----
    ServiceCall<nlohmann::json> CallScript(const std::string& name, const nlohmann::json& arguments);

    // ---- Leaderboards ----
    ServiceCall<LeaderboardEntry> AddScore(const std::string& board, double score,
                                           const std::map<std::string, std::string>& metadata = {});
    ServiceCall<LeaderboardPage> GetScores(const std::string& board, int64_t offset = 0, int64_t limit = 10);
    ServiceCall<LeaderboardEntry> GetPlayerScore(const std::string& board);
    ServiceCall<std::vector<LeaderboardEntry>> GetScoresByPlayerIds(const std::string& board,
                                                                    const std::vector<std::string>& playerIds);
    ServiceCall<std::vector<LeaderboardEntry>> GetPlayerRange(const std::string& board, int rangeLimit);
    ServiceCall<std::vector<LeaderboardVersion>> GetVersions(const std::string& board);
    ServiceCall<LeaderboardPage> GetVersionScores(const std::string& board, const std::string& versionId,
                                                  int64_t offset = 0, int64_t limit = 10);
    ServiceCall<LeaderboardEntry> GetPlayerVersionScore(const std::string& board, const std::string& versionId);

    // ---- Documents ----
    ServiceCall<nlohmann::json> GetDocument(const std::string& collection, const std::string& id);
    // Writes `fields` over the stored members and `setIfAbsent` where a member is missing; the
    // answer is the merged document.
    ServiceCall<nlohmann::json> MergeDocument(const std::string& collection, const std::string& id,
                                              const nlohmann::json& fields, const nlohmann::json& setIfAbsent = {});

    // ---- Matchmaker ----
    bool IsConfigured() const override { return IsInitialized(); }
    ServiceCall<std::string> CreateTicket(const TicketRequest& request) override;
    ServiceCall<TicketStatus> GetTicketStatus(const std::string& ticketId) override;
    ServiceCall<ServiceNothing> DeleteTicket(const std::string& ticketId) override;

    // ---- Fleet (server sessions) ----
    // Only the session that registered a server may heartbeat or remove it.
    ServiceCall<FleetServer> RegisterServer(const FleetRegistration& registration);
    ServiceCall<ServiceNothing> HeartbeatServer(const std::string& serverId, int32_t playerCount);
    ServiceCall<ServiceNothing> RemoveServer(const std::string& serverId);

    // ---- Telemetry ----
    ServiceCall<ServiceNothing> ReportCrash(const nlohmann::json& report);
    ServiceCall<ServiceNothing> SendAnalyticsEvent(const std::string& name, const nlohmann::json& parameters = {});

private:
    template <typename T>
    using Parser = std::function<T(const nlohmann::json&)>;

    enum class Needs { Nothing, Session };

    template <typename T>
    ServiceCall<T> Send(std::string method, std::string path, nlohmann::json body, Needs needs, Parser<T> parse);
    template <typename T>
    ServiceCall<T> Refuse(std::string message, std::string code);
    ServiceCall<ServicesSession> SignIn(const std::string& path, nlohmann::json body);
    std::string InstallId();

    // Shared with requests in flight, which may finish after the client is gone.
    struct State {
        mutable std::mutex mutex;
        std::string environment;
        bool initialized = false;
        int timeoutMs = ServicesConfig::kDefaultTimeoutMs;
        std::string token;  // never logged
        std::optional<ServicesSession> session;
    };

    Tasks& tasks_;
    Settings& settings_;
    ServicesConfig::GetEnv getEnv_;
    ServicesConfig config_;
    std::shared_ptr<HttpTransport> transport_;
    std::shared_ptr<State> state_;
};

}  // namespace bm
