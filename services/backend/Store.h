// The backend's storage interface: every persistent table the services keep, per environment.
// SqliteStore is the embedded implementation; a PostgreSQL one can follow behind the same calls.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bm::services {

enum class Role { Player, Server, Admin };

struct PlayerRow {
    std::string playerId;
    std::string name;
    int64_t createdMs = 0;
};

struct SessionRow {
    std::string tokenHash;  // hex of the token's hash; the token itself is never stored
    std::string environment;
    std::string subjectId;  // player id, or the server/admin identity
    Role role = Role::Player;
    int64_t expiresMs = 0;
    int64_t createdMs = 0;  // sign-in time: bounds how long a life the session can have timed
};

struct RecordRow {
    std::string value;      // JSON text
    std::string writeLock;  // changes on every write
    int64_t createdMs = 0;
    int64_t modifiedMs = 0;
};

struct RecordWrite {
    std::string key;
    std::string value;
    std::optional<std::string> expectedWriteLock;  // set: write only when the stored lock matches
};

struct SaveOutcome {
    bool ok = true;
    std::string conflictKey;                      // first key whose lock did not match
    std::map<std::string, std::string> newLocks;  // key -> new write lock
};

struct LeaderboardEntryRow {
    std::string playerId;
    std::string playerName;
    int64_t rank = 0;  // zero-based
    double score = 0;
    std::string metadata;
    int64_t updatedMs = 0;
};

struct LeaderboardVersionRow {
    std::string id;
    int64_t startMs = 0;
    int64_t endMs = 0;
};

struct NoticeRow {
    std::string id;
    std::string playerId;
    std::string caseId;
    std::string message;
    std::string projectId;
    std::string type;
    int64_t createdMs = 0;
};

class Store {
public:
    virtual ~Store() = default;

    // Identities and players. An identity is (provider, subject): "anonymous"/install-id hash,
    // a platform account, ... Creating returns the existing player when the identity is known.
    virtual std::optional<PlayerRow> FindPlayerByIdentity(const std::string& env, const std::string& provider,
                                                          const std::string& subject) = 0;
    virtual PlayerRow CreatePlayerWithIdentity(const std::string& env, const std::string& provider,
                                               const std::string& subject, const PlayerRow& player) = 0;
    virtual std::optional<PlayerRow> FindPlayer(const std::string& env, const std::string& playerId) = 0;
    virtual void SetPlayerName(const std::string& env, const std::string& playerId, const std::string& name) = 0;

    // Sessions.
    virtual void InsertSession(const SessionRow& session) = 0;
    virtual std::optional<SessionRow> FindSession(const std::string& tokenHash) = 0;
    virtual void DeleteSession(const std::string& tokenHash) = 0;
    virtual void DeleteExpiredSessions(int64_t nowMs) = 0;

    // Cloud-save records; a save is all-or-nothing.
    virtual std::map<std::string, RecordRow> LoadRecords(const std::string& env, const std::string& playerId,
                                                         const std::vector<std::string>& keys) = 0;
    virtual SaveOutcome SaveRecords(const std::string& env, const std::string& playerId,
                                    const std::vector<RecordWrite>& writes, int64_t nowMs) = 0;
    virtual int64_t CountRecords(const std::string& env, const std::string& playerId) = 0;
    // Players whose record `key` holds exactly `value` (JSON text).
    virtual std::vector<std::pair<std::string, RecordRow>> FindRecordsByValue(const std::string& env,
                                                                              const std::string& key,
                                                                              const std::string& value,
                                                                              int limit) = 0;

    // Leaderboards. version "" is the live board; archived versions have their own id.
    // Keeps the better score; returns the player's stored entry once the post is committed, ranked.
    // The entry carries the player's current name; entry.playerName stands in for ids without a
    // player (bots).
    virtual LeaderboardEntryRow UpsertBestScore(const std::string& env, const std::string& board,
                                                const LeaderboardEntryRow& entry) = 0;
    virtual std::vector<LeaderboardEntryRow> GetScores(const std::string& env, const std::string& board,
                                                       const std::string& version, int64_t offset, int64_t limit) = 0;
    virtual int64_t CountScores(const std::string& env, const std::string& board, const std::string& version) = 0;
    virtual std::optional<LeaderboardEntryRow> GetEntry(const std::string& env, const std::string& board,
                                                        const std::string& version, const std::string& playerId) = 0;
    virtual bool DeleteEntry(const std::string& env, const std::string& board, const std::string& playerId) = 0;
    // Moves the live entries into a new archived version (when there are any) and clears the board.
    virtual void ArchiveBoard(const std::string& env, const std::string& board, const LeaderboardVersionRow& version) = 0;
    virtual std::vector<LeaderboardVersionRow> ListVersions(const std::string& env, const std::string& board) = 0;
    // Period bookkeeping of the periodic boards: rolls over (archive + new period start) when
    // periodStartMs is later than the stored one; one transaction.
    virtual void RollOverPeriod(const std::string& env, const std::string& board, int64_t periodStartMs,
                                int64_t periodLengthMs) = 0;

    // Documents: JSON objects by (collection, id). Merge writes `fields` over the stored members and
    // `setIfAbsent` only where the member is missing, atomically; returns the merged document.
    virtual std::optional<std::string> GetDocument(const std::string& env, const std::string& collection,
                                                   const std::string& id) = 0;
    virtual std::string MergeDocument(const std::string& env, const std::string& collection, const std::string& id,
                                      const std::string& fieldsJson, const std::string& setIfAbsentJson,
                                      int64_t nowMs) = 0;

    // Operator data (versions, day-night clock, per-map configuration, missions, reset announcement).
    virtual std::optional<std::string> GetOperatorData(const std::string& env, const std::string& key) = 0;
    virtual void PutOperatorData(const std::string& env, const std::string& key, const std::string& valueJson,
                                 int64_t nowMs) = 0;

    // Player counts reported by servers, per server id.
    virtual void SetPlayerCount(const std::string& env, int64_t serverId, int64_t count, int64_t nowMs) = 0;
    virtual void ResetPlayerCount(const std::string& env, int64_t serverId) = 0;
    virtual int64_t SumPlayerCounts(const std::string& env, int64_t updatedSinceMs) = 0;

    // Account notices.
    virtual void AddNotice(const std::string& env, const NoticeRow& notice) = 0;
    virtual std::vector<NoticeRow> ListNotices(const std::string& env, const std::string& playerId) = 0;
};

}  // namespace bm::services
