// SQLite implementation of the store: a pool of read connections and one write connection whose
// thread commits queued writes together. Statements are prepared once per connection and reset
// after each use.
#include "services/backend/SqliteStore.h"

#include "services/backend/JsonText.h"
#include "services/backend/TimeText.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <unordered_map>

namespace bm::services {

// Lends out a prepared statement for one use: bind parameters from index 1, step, read columns
// from index 0, and the destructor makes it ready for the next caller. The sqlite3_stmt belongs to
// the Connection's cache, so a Statement has to end before its Connection. Two live Statements for
// the same SQL on one connection would share one cursor and disturb each other. Blocks around
// queries in the methods below end a Statement before the next step starts.
class SqliteStore::Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    // Also runs when an exception unwinds. The reset ends the statement's part in the transaction,
    // and the bindings need their own call because a reset leaves them in place.
    ~Statement() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary may be bound. The length
    // is passed explicitly, which keeps zero bytes inside the text. Returning the object allows
    // calls to be chained.
    Statement& Bind(int index, const std::string& text) {
        Check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& Bind(int index, int64_t value) {
        Check(sqlite3_bind_int64(stmt_, index, value));
        return *this;
    }
    Statement& Bind(int index, double value) {
        Check(sqlite3_bind_double(stmt_, index, value));
        return *this;
    }
    // True while a row is available.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }
    // For statements whose rows do not matter: steps to the end and drops any row on the way.
    void Run() {
        while (Step()) {
        }
    }
    std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        // The byte count is asked for after sqlite3_column_text, so it measures the UTF-8 form
        // just fetched. SQL NULL becomes an empty string, so callers cannot tell the two apart.
        return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
    }
    int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    double Real(int column) const { return sqlite3_column_double(stmt_, column); }
    // Rows touched by the connection's latest INSERT, UPDATE or DELETE. Read it before another
    // such statement runs; a SELECT does not alter it.
    int Changes() const { return sqlite3_changes(db_); }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) throw std::runtime_error(std::string("sqlite bind: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

// One SQLite connection with its own statement cache; used by one thread at a time.
class SqliteStore::Connection {
public:
    Connection(const std::string& path, int flags) {
        // SQLITE_OPEN_NOMUTEX drops SQLite's own locking of the connection. That is allowed
        // because the store hands a connection to one thread at a time: the writer thread, or the
        // Read call that took it from the pool.
        if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            // A failed open normally still yields a connection, which carries the message and must
            // be closed. Closing null does nothing.
            sqlite3_close(db_);
            throw std::runtime_error("cannot open database '" + path + "': " + message);
        }
        // Waits up to 5000 ms for a lock held by another connection before a statement fails as
        // busy.
        sqlite3_busy_timeout(db_, 5000);
    }
    // Statements first: sqlite3_close refuses a connection that still has prepared statements.
    ~Connection() {
        for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The cache is keyed by the address of the SQL, not by its text. The pointer therefore has to
    // stay valid and unchanged as long as the connection: string literals and static strings
    // qualify, a temporary's c_str() does not. Equal text at two addresses simply gets two
    // prepared statements.
    Statement Prepare(const char* sql) {
        auto it = cache_.find(sql);
        if (it == cache_.end()) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
                throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db_));
            }
            it = cache_.emplace(sql, stmt).first;
        }
        // Statement can be neither copied nor moved; the result is built directly in the caller's
        // place, so its destructor runs once per use.
        return Statement(db_, it->second);
    }
    // Only for fixed statements without parameters (pragmas, migrations).
    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error("sqlite: " + message);
        }
    }
    int Changes() const { return sqlite3_changes(db_); }
    sqlite3* Db() const { return db_; }
    // In-memory and temporary databases belong to one connection: no other can read them.
    bool IsPrivate() const {
        // The constructor asks this to decide whether a reader pool makes sense, and Read follows
        // from that choice.
        const char* file = sqlite3_db_filename(db_, "main");
        return file == nullptr || *file == '\0';
    }
    // True when no transaction is open: after an error that rolled the whole transaction back.
    bool InAutocommit() const { return sqlite3_get_autocommit(db_) != 0; }

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> cache_;
};

// One call of Write, kept on the caller's stack while the caller waits. The writer thread runs it
// and may set error; the notifier thread then finishes it. The error field needs no lock of its
// own: it is written before the batch passes through finishedMutex_, and read only after Wait has
// seen done.
struct SqliteStore::WriteJob {
    const std::function<bool(Connection&)>* write = nullptr;
    std::exception_ptr error;
    // Set once the job's transaction has ended (by the notifier thread). A condition variable, not a
    // semaphore: the wait lasts a commit, and the standard semaphore spins on sched_yield first,
    // which hundreds of waiting handlers turn into a core's worth of busy waiting.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;

    void Wait() {
        std::unique_lock lock(mutex);
        // The predicate covers a Finish that comes before the wait begins, as well as spurious
        // wakeups.
        finished.wait(lock, [this] { return done; });
    }
    // Notified under the lock: the waiter returns, and the job on its stack ends, only after the
    // notifier's last touch of it.
    void Finish() {
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
    }
};

namespace {

// Migration n brings the schema from version n to n + 1.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE players(env TEXT NOT NULL, player_id TEXT NOT NULL, name TEXT NOT NULL,
                     created_ms INTEGER NOT NULL, PRIMARY KEY(env, player_id));
CREATE TABLE identities(env TEXT NOT NULL, provider TEXT NOT NULL, subject TEXT NOT NULL,
                        player_id TEXT NOT NULL, PRIMARY KEY(env, provider, subject));
CREATE TABLE sessions(token_hash TEXT PRIMARY KEY, env TEXT NOT NULL, subject_id TEXT NOT NULL,
                      role INTEGER NOT NULL, expires_ms INTEGER NOT NULL);
CREATE INDEX sessions_expiry ON sessions(expires_ms);
CREATE TABLE records(env TEXT NOT NULL, player_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,
                     write_lock TEXT NOT NULL, created_ms INTEGER NOT NULL, modified_ms INTEGER NOT NULL,
                     PRIMARY KEY(env, player_id, key));
CREATE INDEX records_player_name ON records(env, key, value) WHERE key = 'playerName';
CREATE TABLE lb_entries(env TEXT NOT NULL, board TEXT NOT NULL, version TEXT NOT NULL, player_id TEXT NOT NULL,
                        player_name TEXT NOT NULL, score REAL NOT NULL, metadata TEXT NOT NULL,
                        updated_ms INTEGER NOT NULL, PRIMARY KEY(env, board, version, player_id));
CREATE INDEX lb_rank ON lb_entries(env, board, version, score DESC, updated_ms, player_id);
CREATE TABLE lb_versions(env TEXT NOT NULL, board TEXT NOT NULL, id TEXT NOT NULL, start_ms INTEGER NOT NULL,
                         end_ms INTEGER NOT NULL, PRIMARY KEY(env, board, id));
CREATE TABLE lb_periods(env TEXT NOT NULL, board TEXT NOT NULL, period_start_ms INTEGER NOT NULL,
                        PRIMARY KEY(env, board));
CREATE TABLE documents(env TEXT NOT NULL, collection TEXT NOT NULL, id TEXT NOT NULL, body TEXT NOT NULL,
                       modified_ms INTEGER NOT NULL, PRIMARY KEY(env, collection, id));
CREATE TABLE operator_data(env TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,
                           modified_ms INTEGER NOT NULL, PRIMARY KEY(env, key));
CREATE TABLE player_counts(env TEXT NOT NULL, server_id INTEGER NOT NULL, count INTEGER NOT NULL,
                           updated_ms INTEGER NOT NULL, PRIMARY KEY(env, server_id));
CREATE TABLE notices(env TEXT NOT NULL, id TEXT NOT NULL, player_id TEXT NOT NULL, case_id TEXT NOT NULL,
                     message TEXT NOT NULL, project_id TEXT NOT NULL, type TEXT NOT NULL,
                     created_ms INTEGER NOT NULL, PRIMARY KEY(env, id));
CREATE INDEX notices_player ON notices(env, player_id, created_ms);
)sql",
    // Sessions remember their sign-in; older rows are taken as signed in one default lifetime
    // before they expire.
    R"sql(
ALTER TABLE sessions ADD COLUMN created_ms INTEGER NOT NULL DEFAULT 0;
UPDATE sessions SET created_ms = expires_ms - 86400000;
)sql",
};
// Ties the number of migrations to the version constant, so adding a step without raising
// kSchemaVersion does not compile. Append steps and leave earlier ones as they are: a database
// already past a step never runs it again.
static_assert(std::size(kMigrations) == SqliteStore::kSchemaVersion);

// Better entries first: higher score, then whoever got there first, then player id for stability.
constexpr const char* kRankOrder = "score DESC, updated_ms ASC, player_id ASC";

}  // namespace

namespace {

// Writes carried by one commit at most: bounds how long the first of them waits for the last.
constexpr size_t kMaxWritesPerCommit = 512;

// Process-wide SQLite settings, only possible before SQLite's first use in the process (later
// they are refused and the defaults stay): the first store opened makes them, once.
// - No memory statistics: otherwise every allocation of every connection takes one global mutex.
// - Statement and savepoint journals held in memory in small chunks: by default each write's
//   journal is one 64 KiB chunk, and freeing it at every savepoint release makes the allocator
//   hand the memory back to the kernel (madvise and a TLB shootdown across the threads) and
//   fault it in again on the next write.
void ConfigureSqlite() {
    // The initializer of a local static runs once even when several threads arrive together. A
    // refused setting is not an error here, since the store also works with SQLite's defaults.
    static const bool configured = [] {
        const int statistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        const int journals = sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, -1);
        return statistics == SQLITE_OK && journals == SQLITE_OK;
    }();
    static_cast<void>(configured);
}

size_t ReaderCount() {
    // hardware_concurrency may return 0 when the count is unknown, which the clamp turns into 4.
    // Two cores also give 4 readers, eight give 8 and thirty-two give 16.
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 4, 16);
}

}  // namespace

// The order matters. The writer connection creates the file and switches it to WAL, then the
// schema and the in-memory ranks are brought up to date on this thread, and only then do readers
// and threads start. Until the writer thread runs, this thread may use writer_ directly.
SqliteStore::SqliteStore(const std::string& path) {
    ConfigureSqlite();
    writer_ = std::make_unique<Connection>(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    writer_->Exec("PRAGMA journal_mode=WAL");
    // FULL: in WAL mode NORMAL may lose the last commits at a power loss, and a 2xx answer
    // promises the write is kept.
    writer_->Exec("PRAGMA synchronous=FULL");
    writer_->Exec("PRAGMA foreign_keys=ON");
    Migrate();
    LoadRanks();
    const size_t readers = writer_->IsPrivate() ? 0 : ReaderCount();
    for (size_t i = 0; i < readers; ++i) {
        // Opened without SQLITE_OPEN_CREATE, because the writer has already made the file.
        // query_only then makes SQLite refuse any change tried through a reader.
        auto reader = std::make_unique<Connection>(path, SQLITE_OPEN_READWRITE);
        reader->Exec("PRAGMA query_only=ON");
        // readers_ owns the connections for the life of the store, while freeReaders_ holds plain
        // pointers to those not in use.
        freeReaders_.push_back(reader.get());
        readers_.push_back(std::move(reader));
    }
    notifierThread_ = std::thread([this] { NotifierLoop(); });
    // If the second thread cannot start, the destructor will not run for this half-built object.
    // The notifier has to be told to end and joined here, because destroying a joinable
    // std::thread terminates the process.
    try {
        writerThread_ = std::thread([this] { WriterLoop(); });
    } catch (...) {
        {
            std::lock_guard lock(finishedMutex_);
            writerDone_ = true;
        }
        batchFinished_.notify_all();
        notifierThread_.join();
        throw;
    }
}

// Queued writes are finished and committed before the connections close.
SqliteStore::~SqliteStore() {
    {
        std::lock_guard lock(writeMutex_);
        // Set under the queue's lock, so each Write either got its job in before this point and is
        // answered, or sees the flag and throws.
        stopping_ = true;
    }
    writeQueued_.notify_all();
    if (writerThread_.joinable()) writerThread_.join();
    {
        std::lock_guard lock(finishedMutex_);
        // Set only after the writer has been joined, since it may hand over batches until its last
        // moment. Were the notifier allowed to leave earlier, callers in those batches would wait
        // forever.
        writerDone_ = true;
    }
    batchFinished_.notify_all();
    if (notifierThread_.joinable()) notifierThread_.join();
}

// Lends a pooled connection to the callback for one read transaction and blocks while all readers
// are busy. The callback runs on the calling thread when there is a pool, and on the writer thread
// for a private database. Do not call Read from inside a Write callback: on a private database the
// writer thread would wait for itself.
void SqliteStore::Read(const std::function<void(Connection&)>& read) {
    if (readers_.empty()) {
        // A private database is read where it is written, in turn with the writes.
        Write([&read](Connection& c) {
            read(c);
            return true;
        });
        return;
    }
    Connection* connection = nullptr;
    {
        std::unique_lock lock(readMutex_);
        readerFree_.wait(lock, [this] { return !freeReaders_.empty(); });
        connection = freeReaders_.back();
        freeReaders_.pop_back();
    }
    // Returns the connection on every way out. It is set up before BEGIN, so a failure there does
    // not shrink the pool either.
    struct Release {
        SqliteStore& store;
        Connection* connection;
        ~Release() {
            {
                std::lock_guard lock(store.readMutex_);
                store.freeReaders_.push_back(connection);
            }
            store.readerFree_.notify_one();
        }
    } release{*this, connection};
    // One read transaction: every statement of the call sees the same committed state.
    connection->Prepare("BEGIN").Run();
    try {
        read(*connection);
    } catch (...) {
        // Some errors end the transaction by themselves, and a ROLLBACK would then fail and hide
        // the first error. The callback's own statements have already been reset by unwinding at
        // this point.
        if (!connection->InAutocommit()) connection->Prepare("ROLLBACK").Run();
        throw;
    }
    connection->Prepare("COMMIT").Run();
}

// Queues the callback for the writer thread and blocks until its transaction has ended. Returning
// true keeps the changes; returning false undoes them, yet Write still returns normally; throwing
// undoes them and the exception reaches the caller here. Blocking is what lets callbacks capture
// the caller's locals by reference. A callback must not call Write itself: the writer thread would
// wait for a job only it can run.
void SqliteStore::Write(const std::function<bool(Connection&)>& write) {
    WriteJob job;
    job.write = &write;
    {
        std::lock_guard lock(writeMutex_);
        if (stopping_) throw std::runtime_error("the store is closing");
        writeQueue_.push_back(&job);
    }
    writeQueued_.notify_one();
    job.Wait();
    if (job.error) std::rethrow_exception(job.error);
}

// Takes whatever has queued up, runs each job in its own savepoint inside one shared transaction,
// commits once and passes the batch to the notifier. Jobs arriving during a commit gather in the
// queue and form the next batch, so batches grow with load and a lone write does not wait for
// company. A job that fails alone is undone alone; the loss of the transaction fails every job it
// carried.
void SqliteStore::WriterLoop() {
    Connection& c = *writer_;
    for (;;) {
        std::vector<WriteJob*> batch;
        {
            std::unique_lock lock(writeMutex_);
            writeQueued_.wait(lock, [this] { return stopping_ || !writeQueue_.empty(); });
            // Reached with an empty queue only when stopping, so jobs already queued at shutdown
            // are still run.
            if (writeQueue_.empty()) return;
            // With 600 jobs waiting, this round takes 512 and the next takes the remaining 88, in
            // the order they were queued.
            const size_t n = std::min(writeQueue_.size(), kMaxWritesPerCommit);
            batch.assign(writeQueue_.begin(), writeQueue_.begin() + static_cast<std::ptrdiff_t>(n));
            writeQueue_.erase(writeQueue_.begin(), writeQueue_.begin() + static_cast<std::ptrdiff_t>(n));
        }
        // Writes since the open transaction began; they share its fate at the commit.
        size_t firstInTransaction = 0;
        // Tracks whether this loop believes a transaction is running. It is compared with
        // InAutocommit after an error to learn whether SQLite has ended the transaction by itself.
        bool open = false;
        // Fails the jobs from the transaction's first up to, but not including, end. A job that
        // already has an error keeps it, since its own cause tells its caller more.
        const auto failOpenTransaction = [&](size_t end, const std::exception_ptr& error) {
            for (size_t j = firstInTransaction; j < end; ++j) {
                if (!batch[j]->error) batch[j]->error = error;
            }
        };
        for (size_t i = 0; i < batch.size(); ++i) {
            WriteJob& job = *batch[i];
            try {
                if (!open) {
                    // IMMEDIATE so a write never upgrades from a read lock.
                    c.Prepare("BEGIN IMMEDIATE").Run();
                    open = true;
                    firstInTransaction = i;
                }
                // jobChanges_ collects the rank changes of the job now running, and
                // transactionChanges_ those of the jobs kept so far. Both are filled on this
                // thread only, so callbacks may append to jobChanges_ without a lock.
                jobChanges_.clear();
                c.Prepare("SAVEPOINT write").Run();
                const bool keep = (*job.write)(c);
                // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE
                // that follows is needed in both cases.
                if (!keep) c.Prepare("ROLLBACK TO write").Run();
                c.Prepare("RELEASE write").Run();
                if (keep) {
                    transactionChanges_.insert(transactionChanges_.end(), jobChanges_.begin(), jobChanges_.end());
                }
            } catch (...) {
                // If BEGIN itself failed, open is still false and neither branch below applies:
                // only this job fails, and the next one tries to begin again.
                job.error = std::current_exception();
                // Suppose a transaction began at job 0 and job 3 hits an error that rolls
                // everything back. Jobs 0 to 2 are failed here, job 3 keeps its own error, and job
                // 4 begins a new transaction with firstInTransaction at 4.
                if (open && c.InAutocommit()) {
                    transactionChanges_.clear();
                    // The error took the whole transaction with it, and the writes before this one.
                    failOpenTransaction(i, std::make_exception_ptr(
                                               std::runtime_error("the transaction carrying the write was rolled back")));
                    open = false;
                } else if (open) {
                    // The usual case, such as a constraint error or an exception from the
                    // callback: the transaction is still alive, so only this job's savepoint is
                    // undone and the earlier jobs can still commit.
                    try {
                        c.Prepare("ROLLBACK TO write").Run();
                        c.Prepare("RELEASE write").Run();
                    } catch (...) {
                        // The savepoint could not be undone, so the transaction can no longer be
                        // trusted to hold only whole jobs, and all of it goes. The plain
                        // sqlite3_exec call is used because it reports failure by return code, and
                        // an exception leaving this handler would end the thread.
                        if (!c.InAutocommit()) sqlite3_exec(c.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
                        transactionChanges_.clear();
                        failOpenTransaction(i, std::current_exception());
                        open = false;
                    }
                }
            }
        }
        int64_t commits = 0;
        if (open) {
            try {
                c.Prepare("COMMIT").Run();
                ++commits;
                // Before any write of the commit is answered, so its answer can rank itself.
                ranks_.Apply(transactionChanges_);
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                // A failed COMMIT can leave the transaction open, for instance when the database
                // is busy. Left open, it would make the next batch's BEGIN fail.
                if (!c.InAutocommit()) sqlite3_exec(c.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
                failOpenTransaction(batch.size(), error);
            }
        }
        // Cleared after success and failure alike, so that no change of this batch is applied to
        // the ranks along with the next one.
        transactionChanges_.clear();
        {
            // Under the notifier's lock, not the queue's: callers queueing writes contend for that one.
            std::lock_guard lock(finishedMutex_);
            // Counted before the batch is handed over, so a caller whose Write has returned finds
            // it in Stats(). A batch adds at most one commit, while writes counts its jobs
            // whatever their outcome.
            stats_.commits += commits;
            stats_.writes += static_cast<int64_t>(batch.size());
            finishedBatches_.push_back(std::move(batch));
        }
        batchFinished_.notify_one();
    }
}

// Wakes the callers of finished batches on a thread of its own, so the writer can start the next
// commit instead of going through up to 512 waiting threads.
void SqliteStore::NotifierLoop() {
    for (;;) {
        std::vector<WriteJob*> batch;
        {
            std::unique_lock lock(finishedMutex_);
            batchFinished_.wait(lock, [this] { return writerDone_ || !finishedBatches_.empty(); });
            // Empty here means the writer is done and nothing is left to announce.
            if (finishedBatches_.empty()) return;
            batch = std::move(finishedBatches_.front());
            finishedBatches_.pop_front();
        }
        // Done outside the lock, so the writer can hand over another batch meanwhile. After Finish
        // the job's stack frame may be gone, so the pointer must not be used again.
        for (WriteJob* job : batch) job->Finish();
    }
}

// Brings the schema up step by step, with SQLite's user_version as the record of how far it is. A
// new file starts at 0 and runs every step; a database at version 1 runs only kMigrations[1] and
// ends at 2.
void SqliteStore::Migrate() {
    int version = 0;
    {
        auto stmt = writer_->Prepare("PRAGMA user_version");
        if (stmt.Step()) version = static_cast<int>(stmt.Int(0));
    }
    if (version > kSchemaVersion) {
        throw std::runtime_error("database schema version " + std::to_string(version) +
                                 " is newer than this program's " + std::to_string(kSchemaVersion));
    }
    // Each step and its version number commit together. A crash or error in between leaves the
    // database at the previous version, and the next start repeats the step from a clean state.
    for (; version < kSchemaVersion; ++version) {
        writer_->Exec("BEGIN IMMEDIATE");
        try {
            writer_->Exec(kMigrations[version]);
            // user_version takes no parameter; the value is our own constant.
            writer_->Exec(("PRAGMA user_version=" + std::to_string(version + 1)).c_str());
            writer_->Exec("COMMIT");
        } catch (...) {
            if (!writer_->InAutocommit()) writer_->Exec("ROLLBACK");
            throw;
        }
    }
}

// Fills the in-memory rank index from the live boards, whose rows have an empty version; archived
// rows are left out. From then on WriterLoop keeps the index in step after each commit. It has to
// run after Migrate, which creates the table.
void SqliteStore::LoadRanks() {
    std::vector<RankIndex::Change> entries;
    auto stmt = writer_->Prepare("SELECT env, board, player_id, score, updated_ms FROM lb_entries WHERE version = ''");
    while (stmt.Step()) {
        entries.push_back({RankIndex::Change::Kind::Set, stmt.Text(0), stmt.Text(1), stmt.Text(2), stmt.Real(3), stmt.Int(4)});
    }
    ranks_.Apply(entries);
}

int SqliteStore::SchemaVersion() {
    int version = 0;
    Read([&](Connection& c) {
        auto stmt = c.Prepare("PRAGMA user_version");
        if (stmt.Step()) version = static_cast<int>(stmt.Int(0));
    });
    return version;
}

// Reports what SQLite actually has in force rather than what the constructor asked for. It goes
// through Write to reach that connection, although it changes nothing.
SqliteStore::Durability SqliteStore::DurabilitySettings() {
    Durability out;
    // The connection that commits is the one whose settings count.
    Write([&](Connection& c) {
        {
            auto stmt = c.Prepare("PRAGMA journal_mode");
            if (stmt.Step()) out.journalMode = stmt.Text(0);
        }
        auto stmt = c.Prepare("PRAGMA synchronous");
        if (stmt.Step()) out.synchronous = static_cast<int>(stmt.Int(0));
        return true;
    });
    return out;
}

SqliteStore::WriteStats SqliteStore::Stats() {
    std::lock_guard lock(finishedMutex_);
    return stats_;
}

namespace {

constexpr const char* kFindPlayerByIdentity =
    "SELECT p.player_id, p.name, p.created_ms FROM identities i JOIN players p "
    "ON p.env = i.env AND p.player_id = i.player_id WHERE i.env = ? AND i.provider = ? AND i.subject = ?";

}  // namespace

// Resolves a sign-in identity to its player. The join returns nothing when the identity is unknown
// or its player row does not exist.
std::optional<PlayerRow> SqliteStore::FindPlayerByIdentity(const std::string& env, const std::string& provider,
                                                           const std::string& subject) {
    std::optional<PlayerRow> out;
    Read([&](Connection& c) {
        auto stmt = c.Prepare(kFindPlayerByIdentity);
        stmt.Bind(1, env).Bind(2, provider).Bind(3, subject);
        if (stmt.Step()) out = PlayerRow{stmt.Text(0), stmt.Text(1), stmt.Int(2)};
    });
    return out;
}

// Returns the player who owns the identity, which need not be the one passed in. When two first
// sign-ins of the same identity race, the writer runs them in turn: the first inserts, the second
// finds that row and returns it. Callers must go on with the returned row and drop their own id.
PlayerRow SqliteStore::CreatePlayerWithIdentity(const std::string& env, const std::string& provider,
                                                const std::string& subject, const PlayerRow& player) {
    PlayerRow out = player;
    Write([&](Connection& c) {
        {
            auto find = c.Prepare(kFindPlayerByIdentity);
            find.Bind(1, env).Bind(2, provider).Bind(3, subject);
            if (find.Step()) {
                out = PlayerRow{find.Text(0), find.Text(1), find.Int(2)};
                return true;
            }
        }
        // Both inserts belong to one job, so a player never stays behind without an identity. A
        // player id already taken breaks the primary key, and the whole call throws.
        c.Prepare("INSERT INTO players(env, player_id, name, created_ms) VALUES(?, ?, ?, ?)")
            .Bind(1, env).Bind(2, player.playerId).Bind(3, player.name).Bind(4, player.createdMs).Run();
        c.Prepare("INSERT INTO identities(env, provider, subject, player_id) VALUES(?, ?, ?, ?)")
            .Bind(1, env).Bind(2, provider).Bind(3, subject).Bind(4, player.playerId).Run();
        return true;
    });
    return out;
}

std::optional<PlayerRow> SqliteStore::FindPlayer(const std::string& env, const std::string& playerId) {
    std::optional<PlayerRow> out;
    Read([&](Connection& c) {
        auto stmt = c.Prepare("SELECT player_id, name, created_ms FROM players WHERE env = ? AND player_id = ?");
        stmt.Bind(1, env).Bind(2, playerId);
        if (stmt.Step()) out = PlayerRow{stmt.Text(0), stmt.Text(1), stmt.Int(2)};
    });
    return out;
}

// Renames the player and the live leaderboard rows in one write, so a page does not show a mix.
// Archived rows keep the name they were archived with. An unknown player changes nothing and
// raises no error.
void SqliteStore::SetPlayerName(const std::string& env, const std::string& playerId, const std::string& name) {
    Write([&](Connection& c) {
        c.Prepare("UPDATE players SET name = ? WHERE env = ? AND player_id = ?")
            .Bind(1, name).Bind(2, env).Bind(3, playerId).Run();
        // Leaderboard rows carry the name so pages need no join; keep them in step.
        c.Prepare("UPDATE lb_entries SET player_name = ? WHERE env = ? AND player_id = ? AND version = ''")
            .Bind(1, name).Bind(2, env).Bind(3, playerId).Run();
        return true;
    });
}

void SqliteStore::InsertSession(const SessionRow& session) {
    Write([&](Connection& c) {
        c.Prepare("INSERT INTO sessions(token_hash, env, subject_id, role, expires_ms, created_ms) VALUES(?, ?, ?, ?, ?, ?)")
            .Bind(1, session.tokenHash).Bind(2, session.environment).Bind(3, session.subjectId)
            .Bind(4, static_cast<int64_t>(session.role)).Bind(5, session.expiresMs).Bind(6, session.createdMs).Run();
        return true;
    });
}

// Looks a session up by its hash and gives back whatever is stored, including a row whose
// expiresMs has passed but which has not been swept yet. Comparing the expiry with the clock is
// left to the caller.
std::optional<SessionRow> SqliteStore::FindSession(const std::string& tokenHash) {
    std::optional<SessionRow> out;
    Read([&](Connection& c) {
        auto stmt = c.Prepare("SELECT env, subject_id, role, expires_ms, created_ms FROM sessions WHERE token_hash = ?");
        stmt.Bind(1, tokenHash);
        if (!stmt.Step()) return;
        const int64_t role = stmt.Int(2);
        // The stored number is checked before it is cast, so a value outside the known roles
        // counts as no session instead of becoming an undefined role.
        if (role < 0 || role > static_cast<int64_t>(Role::Admin)) return;
        out = SessionRow{tokenHash, stmt.Text(0), stmt.Text(1), static_cast<Role>(role), stmt.Int(3), stmt.Int(4)};
    });
    return out;
}

void SqliteStore::DeleteSession(const std::string& tokenHash) {
    Write([&](Connection& c) {
        c.Prepare("DELETE FROM sessions WHERE token_hash = ?").Bind(1, tokenHash).Run();
        return true;
    });
}

// The bound is inclusive: a session whose expiry equals nowMs goes too. The index on expires_ms
// keeps this from scanning the whole table.
void SqliteStore::DeleteExpiredSessions(int64_t nowMs) {
    Write([&](Connection& c) {
        c.Prepare("DELETE FROM sessions WHERE expires_ms <= ?").Bind(1, nowMs).Run();
        return true;
    });
}

// Reads all keys in one transaction, so the values belong together even while saves go on. Keys
// without a record are missing from the map, and a key asked for twice appears once.
std::map<std::string, RecordRow> SqliteStore::LoadRecords(const std::string& env, const std::string& playerId,
                                                          const std::vector<std::string>& keys) {
    std::map<std::string, RecordRow> out;
    Read([&](Connection& c) {
        for (const std::string& key : keys) {
            auto stmt = c.Prepare(
                "SELECT value, write_lock, created_ms, modified_ms FROM records WHERE env = ? AND player_id = ? AND key = ?");
            stmt.Bind(1, env).Bind(2, playerId).Bind(3, key);
            if (stmt.Step()) out[key] = RecordRow{stmt.Text(0), stmt.Text(1), stmt.Int(2), stmt.Int(3)};
        }
    });
    return out;
}

// Saves all the records or none, with an optimistic lock per record. The lock is a counter kept as
// text: a new record gets "1", and each save raises it, so "7" becomes "8". A write without an
// expected lock goes through regardless, but still raises the counter, so holders of the old lock
// notice. A conflict is reported in the outcome, not thrown.
SaveOutcome SqliteStore::SaveRecords(const std::string& env, const std::string& playerId,
                                     const std::vector<RecordWrite>& writes, int64_t nowMs) {
    SaveOutcome outcome;
    Write([&](Connection& c) {
        outcome = SaveOutcome{};
        for (const RecordWrite& write : writes) {
            std::optional<std::string> storedLock;
            {
                // Read inside the write, where no other job can come between the check and the
                // update. If one call writes the same key twice, the second write already sees the
                // lock set by the first.
                auto stmt = c.Prepare("SELECT write_lock FROM records WHERE env = ? AND player_id = ? AND key = ?");
                stmt.Bind(1, env).Bind(2, playerId).Bind(3, write.key);
                if (stmt.Step()) storedLock = stmt.Text(0);
            }
            // An expected lock of "" means "only when the record does not exist yet".
            if (write.expectedWriteLock && *write.expectedWriteLock != storedLock.value_or("")) {
                // A record at lock "4" and an expected "3" land here, as does an expected "3" for
                // a record that does not exist. Locks gathered for earlier keys are dropped
                // because those writes are undone as well.
                outcome.ok = false;
                outcome.conflictKey = write.key;
                outcome.newLocks.clear();
                return false;  // rolled back: nothing of this save is kept
            }
            const int64_t next = storedLock ? std::stoll(*storedLock) + 1 : 1;
            const std::string newLock = std::to_string(next);
            // On a conflict the update list leaves out created_ms, so the record keeps its first
            // creation time and only modified_ms moves.
            c.Prepare(
                "INSERT INTO records(env, player_id, key, value, write_lock, created_ms, modified_ms) "
                "VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(env, player_id, key) DO UPDATE SET "
                "value = excluded.value, write_lock = excluded.write_lock, modified_ms = excluded.modified_ms")
                .Bind(1, env).Bind(2, playerId).Bind(3, write.key).Bind(4, write.value).Bind(5, newLock)
                .Bind(6, nowMs).Bind(7, nowMs).Run();
            outcome.newLocks[write.key] = newLock;
        }
        return true;
    });
    return outcome;
}

int64_t SqliteStore::CountRecords(const std::string& env, const std::string& playerId) {
    int64_t count = 0;
    Read([&](Connection& c) {
        auto stmt = c.Prepare("SELECT COUNT(*) FROM records WHERE env = ? AND player_id = ?");
        stmt.Bind(1, env).Bind(2, playerId);
        if (stmt.Step()) count = stmt.Int(0);
    });
    return count;
}

// Ordered by player id so that a limit smaller than the number of matches cuts off at the same
// place each time.
std::vector<std::pair<std::string, RecordRow>> SqliteStore::FindRecordsByValue(const std::string& env,
                                                                               const std::string& key,
                                                                               const std::string& value, int limit) {
    std::vector<std::pair<std::string, RecordRow>> out;
    Read([&](Connection& c) {
        auto stmt = c.Prepare(
            "SELECT player_id, value, write_lock, created_ms, modified_ms FROM records "
            "WHERE env = ? AND key = ? AND value = ? ORDER BY player_id LIMIT ?");
        stmt.Bind(1, env).Bind(2, key).Bind(3, value).Bind(4, static_cast<int64_t>(limit));
        while (stmt.Step()) {
            out.emplace_back(stmt.Text(0), RecordRow{stmt.Text(1), stmt.Text(2), stmt.Int(3), stmt.Int(4)});
        }
    });
    return out;
}

// Keeps the higher of the stored and the new score and returns the entry that stands, with its
// rank. Against a stored 120, a new 150 replaces score, metadata and time; a new 120 or 90 changes
// nothing, and the stored row comes back. Refusing equal scores matters for ranking: the player
// keeps the earlier time, which wins ties.
LeaderboardEntryRow SqliteStore::UpsertBestScore(const std::string& env, const std::string& board,
                                                 const LeaderboardEntryRow& entry) {
    LeaderboardEntryRow stored = entry;
    Write([&](Connection& c) {
        // The name is the player's as of this commit, so a rename cannot slip in between.
        {
            // A player without a row leaves the name supplied in entry.
            auto name = c.Prepare("SELECT name FROM players WHERE env = ? AND player_id = ?");
            name.Bind(1, env).Bind(2, entry.playerId);
            if (name.Step()) stored.playerName = name.Text(0);
        }
        c.Prepare(
            "INSERT INTO lb_entries(env, board, version, player_id, player_name, score, metadata, updated_ms) "
            "VALUES(?, ?, '', ?, ?, ?, ?, ?) ON CONFLICT(env, board, version, player_id) DO UPDATE SET "
            "player_name = excluded.player_name, score = excluded.score, metadata = excluded.metadata, "
            "updated_ms = excluded.updated_ms WHERE excluded.score > lb_entries.score")
            .Bind(1, env).Bind(2, board).Bind(3, entry.playerId).Bind(4, stored.playerName).Bind(5, entry.score)
            .Bind(6, entry.metadata).Bind(7, entry.updatedMs).Run();
        // The WHERE on the conflict branch turns a score that is not better into an update of no
        // rows, which is how the two outcomes are told apart. It has to be read before any other
        // change on this connection.
        const bool changed = c.Changes() > 0;
        if (changed) {
            // Only noted here. The rank index changes after the commit, so a rolled-back write
            // never shows in it.
            jobChanges_.push_back(
                {RankIndex::Change::Kind::Set, env, board, entry.playerId, entry.score, entry.updatedMs});
            return true;
        }
        // The better entry stays; read in the same transaction, so no other write comes between.
        auto stmt = c.Prepare(
            "SELECT player_name, score, metadata, updated_ms FROM lb_entries "
            "WHERE env = ? AND board = ? AND version = '' AND player_id = ?");
        stmt.Bind(1, env).Bind(2, board).Bind(3, entry.playerId);
        if (stmt.Step()) stored = {entry.playerId, stmt.Text(0), 0, stmt.Real(1), stmt.Text(2), stmt.Int(3)};
        return true;
    });
    // Asked after Write has returned, when the index already contains this commit and perhaps
    // later ones.
    stored.rank = ranks_.Ahead(env, board, stored.playerId, stored.score, stored.updatedMs);
    return stored;
}

std::vector<LeaderboardEntryRow> SqliteStore::GetScores(const std::string& env, const std::string& board,
                                                        const std::string& version, int64_t offset, int64_t limit) {
    // Static because Prepare remembers statements by address: a string built on each call would
    // fill the cache with stale pointers.
    static const std::string sql =
        std::string("SELECT player_id, player_name, score, metadata, updated_ms FROM lb_entries "
                    "WHERE env = ? AND board = ? AND version = ? ORDER BY ") + kRankOrder + " LIMIT ? OFFSET ?";
    std::vector<LeaderboardEntryRow> out;
    Read([&](Connection& c) {
        auto stmt = c.Prepare(sql.c_str());
        stmt.Bind(1, env).Bind(2, board).Bind(3, version).Bind(4, limit).Bind(5, offset);
        // Ranks count from 0 and follow from the position in the ordering, so a page at offset 20
        // starts with rank 20. This holds because the query sorts by the full rank order, with the
        // player id settling the last ties.
        int64_t rank = offset;
        while (stmt.Step()) {
            out.push_back({stmt.Text(0), stmt.Text(1), rank++, stmt.Real(2), stmt.Text(3), stmt.Int(4)});
        }
    });
    return out;
}

int64_t SqliteStore::CountScores(const std::string& env, const std::string& board, const std::string& version) {
    // Live boards are answered from the rank index without touching the database; archived
    // versions are not in the index and are counted there.
    if (version.empty()) return ranks_.Count(env, board);
    int64_t count = 0;
    Read([&](Connection& c) {
        auto stmt = c.Prepare("SELECT COUNT(*) FROM lb_entries WHERE env = ? AND board = ? AND version = ?");
        stmt.Bind(1, env).Bind(2, board).Bind(3, version);
        if (stmt.Step()) count = stmt.Int(0);
    });
    return count;
}

// Finds one player's entry and its rank. An empty version means the live board, ranked from memory
// after the read; any other version is ranked inside the same read transaction as the row.
std::optional<LeaderboardEntryRow> SqliteStore::GetEntry(const std::string& env, const std::string& board,
                                                         const std::string& version, const std::string& playerId) {
    std::optional<LeaderboardEntryRow> out;
    Read([&](Connection& c) {
        LeaderboardEntryRow row;
        {
            auto stmt = c.Prepare(
                "SELECT player_id, player_name, score, metadata, updated_ms FROM lb_entries "
                "WHERE env = ? AND board = ? AND version = ? AND player_id = ?");
            stmt.Bind(1, env).Bind(2, board).Bind(3, version).Bind(4, playerId);
            if (!stmt.Step()) return;
            row = {stmt.Text(0), stmt.Text(1), 0, stmt.Real(2), stmt.Text(3), stmt.Int(4)};
        }
        // Leaves with rank 0 for now; the real rank is filled in once the connection is back in
        // the pool.
        if (version.empty()) {
            out = row;
            return;
        }
        // Archived versions are ranked in the database: three ranges of the lb_rank index rather
        // than one condition the index cannot narrow.
        auto rank = c.Prepare(
            "SELECT (SELECT COUNT(*) FROM lb_entries WHERE env = ?1 AND board = ?2 AND version = ?3 AND score > ?4)"
            " + (SELECT COUNT(*) FROM lb_entries WHERE env = ?1 AND board = ?2 AND version = ?3 AND score = ?4"
            " AND updated_ms < ?5)"
            " + (SELECT COUNT(*) FROM lb_entries WHERE env = ?1 AND board = ?2 AND version = ?3 AND score = ?4"
            " AND updated_ms = ?5 AND player_id < ?6)");
        // Adds up higher scores, equal scores made earlier, and equal scores and times with a
        // smaller player id. For player b with 150 at time 2000, against 180, 150 at 1000, 150 at
        // 2000 by player a and 90, that is 1 + 1 + 1, so rank 3.
        rank.Bind(1, env).Bind(2, board).Bind(3, version).Bind(4, row.score).Bind(5, row.updatedMs).Bind(6, row.playerId);
        row.rank = rank.Step() ? rank.Int(0) : 0;
        out = row;
    });
    if (out && version.empty()) out->rank = ranks_.Ahead(env, board, out->playerId, out->score, out->updatedMs);
    return out;
}

// Removes the live entry only; archived versions keep theirs. Returns false when there was none,
// and then the rank index is left alone too.
bool SqliteStore::DeleteEntry(const std::string& env, const std::string& board, const std::string& playerId) {
    bool deleted = false;
    Write([&](Connection& c) {
        c.Prepare("DELETE FROM lb_entries WHERE env = ? AND board = ? AND version = '' AND player_id = ?")
            .Bind(1, env).Bind(2, board).Bind(3, playerId).Run();
        deleted = c.Changes() > 0;
        if (deleted) jobChanges_.push_back({RankIndex::Change::Kind::Remove, env, board, playerId, 0, 0});
        return true;
    });
    return deleted;
}

// Moves a board's live entries into an archived version and leaves the live board empty. It must
// run inside a Write callback, because its steps only make sense together and it adds to
// jobChanges_.
void SqliteStore::ArchiveLocked(Connection& c, const std::string& env, const std::string& board,
                                const LeaderboardVersionRow& version) {
    int64_t live = 0;
    {
        auto count = c.Prepare("SELECT COUNT(*) FROM lb_entries WHERE env = ? AND board = ? AND version = ''");
        count.Bind(1, env).Bind(2, board);
        if (count.Step()) live = count.Int(0);
    }
    // An empty board leaves no trace, so the version list has no entry for a period in which
    // nobody scored.
    if (live == 0) return;
    c.Prepare("INSERT OR IGNORE INTO lb_versions(env, board, id, start_ms, end_ms) VALUES(?, ?, ?, ?, ?)")
        .Bind(1, env).Bind(2, board).Bind(3, version.id).Bind(4, version.startMs).Bind(5, version.endMs).Run();
    // An archive of the same id (two resets within one millisecond) keeps the better entry.
    c.Prepare("DELETE FROM lb_entries WHERE env = ?1 AND board = ?2 AND version = ?3 AND player_id IN "
              "(SELECT player_id FROM lb_entries WHERE env = ?1 AND board = ?2 AND version = '')")
        .Bind(1, env).Bind(2, board).Bind(3, version.id).Run();
    // Archiving relabels the rows rather than copying them. The player id is part of the primary
    // key together with the version, so this would fail for a player who still had a row under the
    // target id; the statement before it removes such rows.
    c.Prepare("UPDATE lb_entries SET version = ? WHERE env = ? AND board = ? AND version = ''")
        .Bind(1, version.id).Bind(2, env).Bind(3, board).Run();
    // Empties the board in the rank index once this write commits, to match the live rows that are
    // now gone.
    jobChanges_.push_back({RankIndex::Change::Kind::Clear, env, board, "", 0, 0});
}

// Archives on demand. The stored period is not touched, so the next RollOverPeriod still happens
// at its usual time.
void SqliteStore::ArchiveBoard(const std::string& env, const std::string& board, const LeaderboardVersionRow& version) {
    Write([&](Connection& c) {
        ArchiveLocked(c, env, board, version);
        return true;
    });
}

// Latest end first; versions ending at the same time are ordered by id so the list is stable.
std::vector<LeaderboardVersionRow> SqliteStore::ListVersions(const std::string& env, const std::string& board) {
    std::vector<LeaderboardVersionRow> out;
    Read([&](Connection& c) {
        auto stmt = c.Prepare("SELECT id, start_ms, end_ms FROM lb_versions WHERE env = ? AND board = ? "
                              "ORDER BY end_ms DESC, id DESC");
        stmt.Bind(1, env).Bind(2, board);
        while (stmt.Step()) out.push_back({stmt.Text(0), stmt.Int(1), stmt.Int(2)});
    });
    return out;
}

// Archives the live board when a new period has begun, and does so once however many callers
// notice it. It checks three times, from cheap to certain: the remembered start, the stored start
// in a read, and the stored start again inside the write. Only the last check decides. A start
// older than the stored one does nothing.
void SqliteStore::RollOverPeriod(const std::string& env, const std::string& board, int64_t periodStartMs,
                                 int64_t periodLengthMs) {
    // Nearly every call finds the period current: answered from memory once the period is known,
    // without a read or a queued write. Periods only move forward, and only here.
    const std::pair<std::string, std::string> id{env, board};
    const auto remember = [&](int64_t start) {
        std::lock_guard lock(periodMutex_);
        int64_t& known = periodStarts_[id];
        // Taking the larger value keeps a slow caller with an older start from moving the
        // remembered period back.
        known = std::max(known, start);
    };
    {
        std::lock_guard lock(periodMutex_);
        const auto known = periodStarts_.find(id);
        if (known != periodStarts_.end() && known->second >= periodStartMs) return;
    }
    std::optional<int64_t> stored;
    Read([&](Connection& c) {
        auto stmt = c.Prepare("SELECT period_start_ms FROM lb_periods WHERE env = ? AND board = ?");
        stmt.Bind(1, env).Bind(2, board);
        if (stmt.Step()) stored = stmt.Int(0);
    });
    if (stored && *stored >= periodStartMs) {
        remember(*stored);
        return;
    }
    Write([&](Connection& c) {
        // Looked at again inside the write: another call may have rolled the period over meanwhile.
        stored.reset();
        {
            auto stmt = c.Prepare("SELECT period_start_ms FROM lb_periods WHERE env = ? AND board = ?");
            stmt.Bind(1, env).Bind(2, board);
            if (stmt.Step()) stored = stmt.Int(0);
        }
        // Returns true because there is nothing to undo. The caller that got here first has
        // already archived the board.
        if (stored && *stored >= periodStartMs) return true;
        // A board seen for the first time has no period yet: its start is recorded and its entries
        // stay live.
        if (stored) {
            // The archive is named after the period its entries were made in.
            const int64_t start = *stored;
            // Takes the end from the stored start, not from the new one. With a length of 1000, a
            // stored start of 5000 and a call for 8000, the archive covers 5000 to 6000 and the
            // stored period becomes 8000; the periods in between get no version.
            ArchiveLocked(c, env, board, {IsoUtc(start), start, start + periodLengthMs});
        }
        // Part of the same write as the archive, so a crash cannot leave the board archived with
        // the old period still stored, or the other way round.
        c.Prepare("INSERT INTO lb_periods(env, board, period_start_ms) VALUES(?, ?, ?) "
                  "ON CONFLICT(env, board) DO UPDATE SET period_start_ms = excluded.period_start_ms")
            .Bind(1, env).Bind(2, board).Bind(3, periodStartMs).Run();
        return true;
    });
    // Committed: the stored period is now this one or a later one.
    remember(periodStartMs);
}

std::optional<std::string> SqliteStore::GetDocument(const std::string& env, const std::string& collection,
                                                    const std::string& id) {
    std::optional<std::string> out;
    Read([&](Connection& c) {
        auto stmt = c.Prepare("SELECT body FROM documents WHERE env = ? AND collection = ? AND id = ?");
        stmt.Bind(1, env).Bind(2, collection).Bind(3, id);
        if (stmt.Step()) out = stmt.Text(0);
    });
    return out;
}

// Merges at the top level only and returns the whole resulting document. With {"a":1} stored,
// fields {"a":2} and defaults {"a":9,"b":3}, the result is {"a":2,"b":3}. A nested object in
// fields replaces the stored one as a whole. Reading and writing in one job keeps two merges from
// losing each other's members.
std::string SqliteStore::MergeDocument(const std::string& env, const std::string& collection, const std::string& id,
                                       const std::string& fieldsJson, const std::string& setIfAbsentJson,
                                       int64_t nowMs) {
    // Parsed before the write so that malformed input never reaches the writer's transaction.
    const auto fields = nlohmann::json::parse(fieldsJson);
    const auto ifAbsent = nlohmann::json::parse(setIfAbsentJson);
    std::string text;
    Write([&](Connection& c) {
        nlohmann::json body = nlohmann::json::object();
        {
            auto stmt = c.Prepare("SELECT body FROM documents WHERE env = ? AND collection = ? AND id = ?");
            stmt.Bind(1, env).Bind(2, collection).Bind(3, id);
            if (stmt.Step()) {
                // Too deep to merge safely: refuse rather than overwrite what is there.
                body = ParseStoredJson(stmt.Text(0), "document");
                // A stored body that is valid JSON but not an object has no members to merge into,
                // so it is replaced by an empty object.
                if (!body.is_object()) body = nlohmann::json::object();
            }
        }
        for (const auto& [name, value] : fields.items()) body[name] = value;
        // Runs after fields, so a default never overrides a member set a moment ago. A member
        // present with the value null counts as present, too.
        for (const auto& [name, value] : ifAbsent.items()) {
            if (!body.contains(name)) body[name] = value;
        }
        text = body.dump();
        c.Prepare("INSERT INTO documents(env, collection, id, body, modified_ms) VALUES(?, ?, ?, ?, ?) "
                  "ON CONFLICT(env, collection, id) DO UPDATE SET body = excluded.body, modified_ms = excluded.modified_ms")
            .Bind(1, env).Bind(2, collection).Bind(3, id).Bind(4, text).Bind(5, nowMs).Run();
        return true;
    });
    return text;
}

std::optional<std::string> SqliteStore::GetOperatorData(const std::string& env, const std::string& key) {
    std::optional<std::string> out;
    Read([&](Connection& c) {
        auto stmt = c.Prepare("SELECT value FROM operator_data WHERE env = ? AND key = ?");
        stmt.Bind(1, env).Bind(2, key);
        if (stmt.Step()) out = stmt.Text(0);
    });
    return out;
}

// Replaces the value as a whole and stores the text as given, without parsing it. Contrast
// MergeDocument, which combines members.
void SqliteStore::PutOperatorData(const std::string& env, const std::string& key, const std::string& valueJson,
                                  int64_t nowMs) {
    Write([&](Connection& c) {
        c.Prepare("INSERT INTO operator_data(env, key, value, modified_ms) VALUES(?, ?, ?, ?) "
                  "ON CONFLICT(env, key) DO UPDATE SET value = excluded.value, modified_ms = excluded.modified_ms")
            .Bind(1, env).Bind(2, key).Bind(3, valueJson).Bind(4, nowMs).Run();
        return true;
    });
}

// Stores the server's latest absolute count, replacing the previous one, so a repeated report does
// not add up. The time stored with it is what SumPlayerCounts uses to pass over servers that
// stopped reporting.
void SqliteStore::SetPlayerCount(const std::string& env, int64_t serverId, int64_t count, int64_t nowMs) {
    Write([&](Connection& c) {
        c.Prepare("INSERT INTO player_counts(env, server_id, count, updated_ms) VALUES(?, ?, ?, ?) "
                  "ON CONFLICT(env, server_id) DO UPDATE SET count = excluded.count, updated_ms = excluded.updated_ms")
            .Bind(1, env).Bind(2, serverId).Bind(3, count).Bind(4, nowMs).Run();
        return true;
    });
}

void SqliteStore::ResetPlayerCount(const std::string& env, int64_t serverId) {
    Write([&](Connection& c) {
        c.Prepare("DELETE FROM player_counts WHERE env = ? AND server_id = ?").Bind(1, env).Bind(2, serverId).Run();
        return true;
    });
}

int64_t SqliteStore::SumPlayerCounts(const std::string& env, int64_t updatedSinceMs) {
    int64_t sum = 0;
    Read([&](Connection& c) {
        // The lower bound is inclusive, and a server silent since before it drops out of the sum
        // without its row being deleted. SUM over no rows is NULL, which COALESCE turns into 0.
        auto stmt = c.Prepare("SELECT COALESCE(SUM(count), 0) FROM player_counts WHERE env = ? AND updated_ms >= ?");
        stmt.Bind(1, env).Bind(2, updatedSinceMs);
        if (stmt.Step()) sum = stmt.Int(0);
    });
    return sum;
}

// A plain insert: an id already used in the environment breaks the primary key and throws, so an
// existing notice is not overwritten.
void SqliteStore::AddNotice(const std::string& env, const NoticeRow& notice) {
    Write([&](Connection& c) {
        c.Prepare("INSERT INTO notices(env, id, player_id, case_id, message, project_id, type, created_ms) "
                  "VALUES(?, ?, ?, ?, ?, ?, ?, ?)")
            .Bind(1, env).Bind(2, notice.id).Bind(3, notice.playerId).Bind(4, notice.caseId).Bind(5, notice.message)
            .Bind(6, notice.projectId).Bind(7, notice.type).Bind(8, notice.createdMs).Run();
        return true;
    });
}

// Oldest first, with the id deciding between notices of the same millisecond, so the last element
// is the newest.
std::vector<NoticeRow> SqliteStore::ListNotices(const std::string& env, const std::string& playerId) {
    std::vector<NoticeRow> out;
    Read([&](Connection& c) {
        auto stmt = c.Prepare("SELECT id, player_id, case_id, message, project_id, type, created_ms FROM notices "
                              "WHERE env = ? AND player_id = ? ORDER BY created_ms, id");
        stmt.Bind(1, env).Bind(2, playerId);
        while (stmt.Step()) {
            out.push_back({stmt.Text(0), stmt.Text(1), stmt.Text(2), stmt.Text(3), stmt.Text(4), stmt.Text(5), stmt.Int(6)});
        }
    });
    return out;
}

}  // namespace bm::services
