// Values the online services hand back: the signed-in session, cloud records, leaderboard entries
// and pages, archived versions, account notices and fleet registrations.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bm {

struct ServicesSession {
    std::string role;  // "player", "server" or "admin"
    std::string environment;
    std::string playerId;  // players: the player id; servers and admins: their identity
    std::string playerName;
    std::string expiresAt;
    std::optional<std::string> lastNotificationDate;  // newest notice's creation stamp, decimal text
};

struct CloudRecord {
    nlohmann::json value;
    std::string writeLock;
    std::string created;
    std::string modified;
};

struct CloudRecordWrite {
    std::string key;
    nlohmann::json value;
    // Set: the write happens only while the stored record still has this lock (a conflict fails
    // the whole save with code "conflict").
    std::optional<std::string> writeLock;
};

struct LeaderboardEntry {
    std::string playerId;
    std::string playerName;
    int64_t rank = 0;  // zero-based
    double score = 0;
    std::string metadata;  // JSON object text, may be empty
    std::string updatedTime;
};

struct LeaderboardPage {
    int64_t offset = 0;
    int64_t limit = 0;
    int64_t total = 0;
    std::vector<LeaderboardEntry> results;
};

struct LeaderboardVersion {
    std::string id;
    std::string start;
    std::string end;
};

struct AccountNotice {
    std::string id;
    std::string caseId;
    std::string message;
    std::string playerId;
    std::string projectId;
    std::string type;
    std::string createdAt;  // decimal text of a 64-bit stamp
};

struct AccountNotices {
    std::optional<std::string> lastNotificationDate;
    std::vector<AccountNotice> notices;
};

// What a dedicated server tells the fleet about itself.
struct FleetRegistration {
    std::string queueName;
    int32_t map = 0;
    std::string address;
    uint16_t port = 0;
    int32_t capacity = 0;
    // The server's own connect-token key as 64 hex digits; empty: the fleet makes one. Never logged.
    std::string connectKey;
};

// The fleet's answer to a registration.
struct FleetServer {
    std::string serverId;
    int64_t heartbeatSeconds = 0;  // how often the fleet wants to hear from the server
    // The key the fleet made, handed out this once; empty when the registration brought its own.
    // Never logged.
    std::string connectKey;
};

nlohmann::json ToJson(const LeaderboardEntry& entry);
nlohmann::json ToJson(const LeaderboardPage& page);

}  // namespace bm
