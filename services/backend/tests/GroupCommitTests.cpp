// Writes from many threads share commits, and each is answered only once its commit is done:
// another connection sees it the moment the call returns; a refused save in a shared commit
// leaves nothing behind and takes nothing of the others with it.
#include "services/backend/SqliteStore.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bm::services::testing {
namespace {

class GroupCommitTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (std::filesystem::temp_directory_path() / ("bm-group-" + std::to_string(::getpid()) + ".db")).string();
        store_.emplace(path_);
    }
    void TearDown() override {
        store_.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_ + suffix);
    }

    // The write lock of a record as a connection of its own reads it; "" when there is none.
    static std::string LockSeenBy(sqlite3* db, const std::string& player, const std::string& key) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT write_lock FROM records WHERE env = 'qa' AND player_id = ? AND key = ?", -1, &stmt,
                           nullptr);
        sqlite3_bind_text(stmt, 1, player.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, key.c_str(), -1, SQLITE_TRANSIENT);
        std::string lock;
        if (sqlite3_step(stmt) == SQLITE_ROW) lock = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return lock;
    }

    std::string path_;
    std::optional<SqliteStore> store_;
};

TEST_F(GroupCommitTest, AWriteIsCommittedWhenItReturnsAndWritesShareCommits) {
    constexpr int kThreads = 32;
    constexpr int kWritesEach = 20;
    std::atomic<int> unseen{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            sqlite3* observer = nullptr;
            sqlite3_open(path_.c_str(), &observer);
            sqlite3_busy_timeout(observer, 5000);
            const std::string player = "player-" + std::to_string(t);
            std::string lock;
            for (int i = 0; i < kWritesEach; ++i) {
                const SaveOutcome outcome =
                    store_->SaveRecords("qa", player, {{"MyStats", "{\"n\":" + std::to_string(i) + "}", lock}}, i);
                if (!outcome.ok) {
                    unseen += 1;
                    continue;
                }
                lock = outcome.newLocks.at("MyStats");
                // Acknowledged means committed: a connection that is not the writer sees it now.
                if (LockSeenBy(observer, player, "MyStats") != lock) unseen += 1;
            }
            sqlite3_close(observer);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(unseen.load(), 0);
    const SqliteStore::WriteStats stats = store_->Stats();
    EXPECT_EQ(stats.writes, kThreads * kWritesEach);
    EXPECT_LT(stats.commits, stats.writes) << "concurrent writes were committed one by one";
    // And they are on the disk: a store opened afresh has every last write.
    store_.reset();
    SqliteStore reopened(path_);
    for (int t = 0; t < kThreads; ++t) {
        const auto rows = reopened.LoadRecords("qa", "player-" + std::to_string(t), {"MyStats"});
        ASSERT_EQ(rows.count("MyStats"), 1u);
        EXPECT_EQ(rows.at("MyStats").value, "{\"n\":" + std::to_string(kWritesEach - 1) + "}");
    }
}

TEST_F(GroupCommitTest, ARefusedSaveInASharedCommitKeepsNothingOfItselfAndSparesTheOthers) {
    ASSERT_TRUE(store_->SaveRecords("qa", "victim", {{"UserSkillData", "{\"v\":1}", std::nullopt}}, 1).ok);
    std::atomic<bool> stop{false};
    std::vector<std::thread> flood;
    std::atomic<int> floodFailures{0};
    for (int t = 0; t < 16; ++t) {
        flood.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                const std::string value = "{\"i\":" + std::to_string(i) + "}";
                if (!store_->SaveRecords("qa", "flood-" + std::to_string(t), {{"MyStats", value, std::nullopt}}, i).ok) {
                    floodFailures += 1;
                }
            }
        });
    }
    for (int round = 0; round < 50; ++round) {
        // The first item would be new; the second's lock is stale: all of it is refused.
        const SaveOutcome outcome = store_->SaveRecords(
            "qa", "victim", {{"UserSettingsData", "{\"s\":1}", std::nullopt}, {"UserSkillData", "{\"v\":2}", "stale"}}, 2);
        ASSERT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.conflictKey, "UserSkillData");
        EXPECT_TRUE(outcome.newLocks.empty());
    }
    stop = true;
    for (std::thread& thread : flood) thread.join();
    EXPECT_EQ(floodFailures.load(), 0);
    const auto victim = store_->LoadRecords("qa", "victim", {"UserSettingsData", "UserSkillData"});
    EXPECT_EQ(victim.count("UserSettingsData"), 0u);
    EXPECT_EQ(victim.at("UserSkillData").value, "{\"v\":1}");
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(store_->LoadRecords("qa", "flood-" + std::to_string(t), {"MyStats"}).count("MyStats"), 1u) << t;
    }
}

TEST(SqliteStoreInMemory, ReadsWhatItWrote) {
    SqliteStore store(":memory:");  // one connection's own database: reads cannot use other connections
    ASSERT_TRUE(store.SaveRecords("qa", "p", {{"MyStats", "{\"n\":1}", std::nullopt}}, 1).ok);
    store.InsertSession({"hash", "qa", "p", Role::Player, 100, 1});
    EXPECT_EQ(store.LoadRecords("qa", "p", {"MyStats"}).at("MyStats").value, "{\"n\":1}");
    ASSERT_TRUE(store.FindSession("hash"));
    EXPECT_EQ(store.FindSession("hash")->subjectId, "p");
    EXPECT_EQ(store.SchemaVersion(), SqliteStore::kSchemaVersion);
}

}  // namespace
}  // namespace bm::services::testing
