// The embedded store: one SQLite file in WAL mode, prepared statements only, schema versioned
// (PRAGMA user_version) and migrated when the store opens. Reads run concurrently on a pool of
// connections; writes are grouped into shared transactions by one writer thread (group commit),
// each in a savepoint of its own, and a write returns only after its transaction is committed.
#pragma once

#include "services/backend/RankIndex.h"
#include "services/backend/Store.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace bm::services {

class SqliteStore final : public Store {
public:
    static constexpr int kSchemaVersion = 2;

    // Opens (creating when missing) and migrates; throws std::runtime_error on failure, and when the
    // file's schema is newer than this program knows.
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    int SchemaVersion();

    // The connection's journal mode and synchronous level (2 = FULL: a commit is on the disk
    // before it returns).
    struct Durability {
        std::string journalMode;
        int synchronous = -1;
    };
    Durability DurabilitySettings();

    // Commits made and writes they carried, since the store opened.
    struct WriteStats {
        int64_t commits = 0;
        int64_t writes = 0;
    };
    WriteStats Stats();

    std::optional<PlayerRow> FindPlayerByIdentity(const std::string& env, const std::string& provider,
                                                  const std::string& subject) override;
    PlayerRow CreatePlayerWithIdentity(const std::string& env, const std::string& provider,
                                       const std::string& subject, const PlayerRow& player) override;
    std::optional<PlayerRow> FindPlayer(const std::string& env, const std::string& playerId) override;
    void SetPlayerName(const std::string& env, const std::string& playerId, const std::string& name) override;

    void InsertSession(const SessionRow& session) override;
    std::optional<SessionRow> FindSession(const std::string& tokenHash) override;
    void DeleteSession(const std::string& tokenHash) override;
    void DeleteExpiredSessions(int64_t nowMs) override;

    std::map<std::string, RecordRow> LoadRecords(const std::string& env, const std::string& playerId,
                                                 const std::vector<std::string>& keys) override;
    SaveOutcome SaveRecords(const std::string& env, const std::string& playerId,
                            const std::vector<RecordWrite>& writes, int64_t nowMs) override;
    int64_t CountRecords(const std::string& env, const std::string& playerId) override;
    std::vector<std::pair<std::string, RecordRow>> FindRecordsByValue(const std::string& env, const std::string& key,
                                                                      const std::string& value, int limit) override;

    LeaderboardEntryRow UpsertBestScore(const std::string& env, const std::string& board,
                                        const LeaderboardEntryRow& entry) override;
    std::vector<LeaderboardEntryRow> GetScores(const std::string& env, const std::string& board,
                                               const std::string& version, int64_t offset, int64_t limit) override;
    int64_t CountScores(const std::string& env, const std::string& board, const std::string& version) override;
    std::optional<LeaderboardEntryRow> GetEntry(const std::string& env, const std::string& board,
                                                const std::string& version, const std::string& playerId) override;
    bool DeleteEntry(const std::string& env, const std::string& board, const std::string& playerId) override;
    void ArchiveBoard(const std::string& env, const std::string& board, const LeaderboardVersionRow& version) override;
    std::vector<LeaderboardVersionRow> ListVersions(const std::string& env, const std::string& board) override;
    void RollOverPeriod(const std::string& env, const std::string& board, int64_t periodStartMs,
                        int64_t periodLengthMs) override;

    std::optional<std::string> GetDocument(const std::string& env, const std::string& collection,
                                           const std::string& id) override;
    std::string MergeDocument(const std::string& env, const std::string& collection, const std::string& id,
                              const std::string& fieldsJson, const std::string& setIfAbsentJson,
                              int64_t nowMs) override;

    std::optional<std::string> GetOperatorData(const std::string& env, const std::string& key) override;
    void PutOperatorData(const std::string& env, const std::string& key, const std::string& valueJson,
                         int64_t nowMs) override;

    void SetPlayerCount(const std::string& env, int64_t serverId, int64_t count, int64_t nowMs) override;
    void ResetPlayerCount(const std::string& env, int64_t serverId) override;
    int64_t SumPlayerCounts(const std::string& env, int64_t updatedSinceMs) override;

    void AddNotice(const std::string& env, const NoticeRow& notice) override;
    std::vector<NoticeRow> ListNotices(const std::string& env, const std::string& playerId) override;

private:
    class Statement;
    class Connection;
    struct WriteJob;

    // Runs `read` on a free read connection inside one read transaction (one snapshot); on the
    // writer, as a write that changes nothing, for an in-memory database no other connection sees.
    void Read(const std::function<void(Connection&)>& read);
    // Queues `write` for the writer thread and waits until the transaction that carries it is
    // committed. `write` returns false to undo what it did (its savepoint is rolled back); an
    // exception it throws is rethrown here, and a failed commit fails every write it carried.
    void Write(const std::function<bool(Connection&)>& write);
    void WriterLoop();
    // Wakes the callers of committed batches, so the writer goes on to the next transaction
    // instead of spending a wake-up system call per write first.
    void NotifierLoop();
    void Migrate();
    void ArchiveLocked(Connection& c, const std::string& env, const std::string& board,
                       const LeaderboardVersionRow& version);
    // Fills the rank index from the live entries; before the writer thread starts.
    void LoadRanks();

    std::unique_ptr<Connection> writer_;
    std::vector<std::unique_ptr<Connection>> readers_;

    std::mutex readMutex_;
    std::condition_variable readerFree_;
    std::vector<Connection*> freeReaders_;

    std::mutex writeMutex_;
    std::condition_variable writeQueued_;
    std::deque<WriteJob*> writeQueue_;
    bool stopping_ = false;

    // Ranks of the live boards as committed. Writes note their changes in jobChanges_ (writer
    // thread only); a kept savepoint moves them to transactionChanges_, and only a successful
    // commit applies those to the index.
    RankIndex ranks_;
    std::vector<RankIndex::Change> jobChanges_;
    std::vector<RankIndex::Change> transactionChanges_;

    // Period starts of the periodic boards as committed, per (environment, board).
    std::mutex periodMutex_;
    std::map<std::pair<std::string, std::string>, int64_t> periodStarts_;

    std::mutex finishedMutex_;
    std::condition_variable batchFinished_;
    std::deque<std::vector<WriteJob*>> finishedBatches_;
    WriteStats stats_;
    bool writerDone_ = false;

    std::thread notifierThread_;
    std::thread writerThread_;
};

}  // namespace bm::services
