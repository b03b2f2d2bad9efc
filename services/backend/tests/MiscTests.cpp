// Health, documents, persistence across a restart, telemetry, settings, schema and the local launcher.
#include "BackendFixture.h"

#include "services/backend/ServerLauncher.h"
#include "services/backend/TelemetrySink.h"

#include <fstream>
#include <thread>

namespace bm::services::testing {
namespace {

// Covers the smaller parts of the backend, first over HTTP and then as plain classes. The
// BackendTest cases sign players and admins in and follow data from one route to another, through
// a restart, or into the telemetry file. The others build a telemetry sink, settings, a SQLite
// store or a launcher directly, with no service around them. Those work on real files in the temp
// directory, named with the process id so that parallel runs do not collide, and remove them at
// the end.
class BackendTest : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        StartBackend();
    }
};

TEST_F(BackendTest, TokenDocumentKeepsItsFirstNotifiedTimeAndOtherFields) {
    const Player p = SignInPlayer("install-aaaaaaaaaaaaaaaa");
    const std::string path = "/v1/documents/userTokens/" + p.id;
    // Two kinds of write in one call: fields overwrite or add, while setIfAbsent writes only what
    // the document does not have yet.
    const Json first = Call("PUT", path, {{"fields", {{"token", "tok-1"}, {"userId", p.id}, {"lastActiveExpiration", "2025-01-29T12:01:00Z"}}},
                                          {"setIfAbsent", {{"lastNotified", "2025-01-29T12:00:00Z"}}}}, p.token).body;
    EXPECT_EQ(first["fields"]["lastNotified"], "2025-01-29T12:00:00Z");
    // Three from fields and lastNotified from setIfAbsent.
    EXPECT_EQ(first["fields"].size(), 4u);
    // A field written by someone else stays; lastNotified does not move; the token does.
    const Json later = Call("PUT", path, {{"fields", {{"token", "tok-2"}, {"extra", 1}}},
                                          {"setIfAbsent", {{"lastNotified", "2025-01-29T12:00:10Z"}}}}, p.token).body;
    EXPECT_EQ(later["fields"]["lastNotified"], "2025-01-29T12:00:00Z");
    EXPECT_EQ(later["fields"]["token"], "tok-2");
    EXPECT_EQ(later["fields"]["lastActiveExpiration"], "2025-01-29T12:01:00Z");
    // The answer to a PUT is the whole merged document, not just the fields that were sent, so a
    // later GET must equal it.
    EXPECT_EQ(Call("GET", path, nullptr, p.token).body, later);

    const Player other = SignInPlayer("install-bbbbbbbbbbbbbbbb");
    EXPECT_EQ(Call("GET", path, nullptr, other.token).status, 403);
    EXPECT_EQ(Call("PUT", path, {{"fields", {{"token", "stolen"}}}}, other.token).status, 403);
    // The path is the caller's own but the userId in the body is someone else's, so this is a bad
    // request and not the 403 above.
    EXPECT_EQ(Call("PUT", "/v1/documents/userTokens/" + other.id, {{"fields", {{"userId", p.id}}}}, other.token).status, 400);
    EXPECT_EQ(Call("PUT", "/v1/documents/secrets/" + p.id, {{"fields", {{"a", 1}}}}, p.token).status, 404);
    // The other player's document does not exist, which also shows that the refused PUT to it
    // stored nothing.
    EXPECT_EQ(Call("GET", "/v1/documents/userTokens/" + other.id, nullptr, other.token).status, 404);
}

TEST_F(BackendTest, HealthAnswersWithoutAToken) {
    const Answer health = Call("GET", "/v1/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, Json({{"status", "ok"}}));
}

TEST_F(BackendTest, DataOutlivesARestart) {
    const Player p = SignInPlayer("install-aaaaaaaaaaaaaaaa");
    // From here to the restart, one write goes to each of four places: cloud save, a leaderboard,
    // a document and operator data. Each is read back afterwards.
    ASSERT_EQ(Call("POST", "/v1/cloudsave/items", {{"items", {{{"key", "UserSkillData"}, {"value", {{"currentLevel", 3}}}}}}}, p.token).status, 200);
    now_ += 80'000;  // a life of 77 s fits in the session
    ASSERT_EQ(Call("POST", "/v1/leaderboards/longestTimeInGame/scores", {{"score", 77.0}}, p.token).status, 200);
    ASSERT_EQ(Call("PUT", "/v1/documents/userTokens/" + p.id, {{"fields", {{"token", "t"}}}}, p.token).status, 200);
    const std::string admin = SignInAdmin();
    ASSERT_EQ(Call("PUT", "/v1/admin/operator/dayNightCycle", {{"startTime", 5.0}, {"minuteDuration", 7.0}}, admin).status, 200);

    RestartBackend();
    EXPECT_EQ(Call("GET", "/v1/cloudsave/items?keys=UserSkillData", nullptr, p.token).body["results"]["UserSkillData"]["value"]["currentLevel"], 3)
        << "the session token is still valid after the restart";
    EXPECT_EQ(Call("GET", "/v1/leaderboards/longestTimeInGame/scores/me", nullptr, p.token).body["score"], 77.0);
    EXPECT_EQ(Call("GET", "/v1/documents/userTokens/" + p.id, nullptr, p.token).body["fields"]["token"], "t");
    // Written through the admin route and read through a script with a player's token, so both use
    // the same stored value.
    EXPECT_EQ(Script("DayNightCycleManagement", {{"action", "get"}}, p.token).body["startTime"], 5.0);
    // The link from install id to player is stored too; otherwise this sign-in would create a new
    // player and the old data would seem lost.
    EXPECT_EQ(SignInPlayer("install-aaaaaaaaaaaaaaaa").id, p.id);
}

TEST_F(BackendTest, NoticesComeWithTheirDateAtSignIn) {
    const Player p = SignInPlayer("install-aaaaaaaaaaaaaaaa");
    const std::string admin = SignInAdmin();
    ASSERT_EQ(Call("POST", "/v1/admin/notices", {{"playerId", p.id}, {"caseId", "C-1"}, {"message", "m1"}}, admin).status, 200);
    // One second apart, so the two notices have different dates and the sign-in answer can be
    // matched to the newer one.
    now_ += 1000;
    ASSERT_EQ(Call("POST", "/v1/admin/notices", {{"playerId", p.id}, {"caseId", "C-2"}, {"message", "m2"}}, admin).status, 200);
    const Answer signIn = Call("POST", "/v1/auth/anonymous", {{"environment", "qa"}, {"installId", "install-aaaaaaaaaaaaaaaa"}});
    // The date of the newest notice, as milliseconds in a string, not as a number.
    EXPECT_EQ(signIn.body["lastNotificationDate"], std::to_string(now_.load()));
    const Json notices = Call("GET", "/v1/players/me/notices", nullptr, p.token).body["notices"];
    ASSERT_EQ(notices.size(), 2u);
    // Notices are listed oldest first: C-1, then C-2.
    EXPECT_EQ(notices[0]["caseId"], "C-1");
    EXPECT_EQ(notices[1]["createdAt"], std::to_string(now_.load()));
}

TEST_F(BackendTest, TelemetryLinesLandInTheSink) {
    const Player p = SignInPlayer("install-aaaaaaaaaaaaaaaa");
    // The stack contains a line break. The sink keeps one record per line, so the break must be
    // written escaped or the parse below would fail on half a record.
    EXPECT_EQ(Call("POST", "/v1/telemetry/crash", {{"message", "boom"}, {"stack", "a\nb"}}, p.token).status, 202);
    EXPECT_EQ(Call("POST", "/v1/telemetry/events", {{"events", {{{"name", "match_end"}}}}}, p.token).status, 202);
    EXPECT_EQ(Call("POST", "/v1/telemetry/events", {{"events", "x"}}, p.token).status, 400);
    // The file is read straight after the answers, so a 202 has to mean that the line is already
    // written.
    std::ifstream in(settings_.telemetryPath);
    std::string line;
    std::vector<Json> lines;
    while (std::getline(in, line)) lines.push_back(Json::parse(line));
    // Three posts but two lines: the one answered with 400 leaves nothing in the file.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["kind"], "crash");
    EXPECT_EQ(lines[0]["from"], p.id);
    EXPECT_EQ(lines[0]["body"]["message"], "boom");
    EXPECT_EQ(lines[1]["body"]["events"][0]["name"], "match_end");
}

TEST(TelemetrySink, RotatesBySizeAndKeepsTheNewestFiles) {
    const auto dir = std::filesystem::temp_directory_path() / ("bm-telemetry-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "t.jsonl").string();
    {
        // Each record is at least 46 bytes as JSON, so no more than two fit into 100 and ten
        // records need at least five files. Only the current one and two older ones may remain.
        // The inner block destroys the sink before the files are looked at.
        TelemetrySink sink(path, 100, 2, "");
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(sink.Write({{"i", i}, {"pad", std::string(30, 'x')}}));
    }
    EXPECT_TRUE(std::filesystem::exists(path + ".1"));
    EXPECT_TRUE(std::filesystem::exists(path + ".2"));
    EXPECT_FALSE(std::filesystem::exists(path + ".3"));
    for (const std::string& f : {path, path + ".1", path + ".2"}) EXPECT_LE(std::filesystem::file_size(f), 100u) << f;
    std::ifstream in(path);
    std::string last;
    // Runs to the end and keeps the last line; the newest record must be in the file without a
    // suffix.
    for (std::string line; std::getline(in, line);) last = line;
    EXPECT_EQ(nlohmann::json::parse(last)["i"], 9);
    std::filesystem::remove_all(dir);
}

TEST(ServicesSettings, FileThenEnvironmentWithClearErrors) {
    const auto path = std::filesystem::temp_directory_path() / ("bm-settings-" + std::to_string(::getpid()) + ".json");
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // the file is loaded.
    std::ofstream(path) << R"({"port": 9001, "adminCredential": "from-file", "environments": ["qa"]})";
    ServicesSettings settings;
    LoadSettingsFile(path.string(), settings);
    EXPECT_EQ(settings.port, 9001);
    EXPECT_EQ(settings.environments, std::vector<std::string>{"qa"});
    const std::map<std::string, std::string> env = {{"BRACKMOOR_SERVICES_ADMIN_CREDENTIAL", "from-env"},
                                                    {"BRACKMOOR_SERVICES_LAUNCHER_ENABLED", "false"},
                                                    {"BRACKMOOR_SERVICES_PORT", "9002"}};
    // The lookup is passed in as a function, so the test uses a map and leaves the process
    // environment alone. Null means not set, and such a setting keeps its value. The pointers stay
    // good because env outlives the call.
    ApplyEnvironment([&](const char* name) { auto it = env.find(name); return it == env.end() ? nullptr : it->second.c_str(); },
                     settings);
    // The environment is applied after the file and wins: from-env replaces from-file, and 9002
    // replaces 9001.
    EXPECT_EQ(settings.adminCredential, "from-env");
    EXPECT_FALSE(settings.launcherEnabled);
    EXPECT_EQ(settings.port, 9002);

    // Opening the file again empties it first, so the misspelled key is all it holds. An unknown
    // key is an error; if it were skipped, the operator's value would be lost without a word.
    std::ofstream(path) << R"({"adminCredentail": "typo"})";
    EXPECT_THROW(LoadSettingsFile(path.string(), settings), std::runtime_error);
    std::ofstream(path) << R"({"port": "high"})";
    EXPECT_THROW(LoadSettingsFile(path.string(), settings), std::runtime_error);
    // The text is a number but does not fit a 16-bit port, whose largest value is 65535.
    const std::map<std::string, std::string> badEnv = {{"BRACKMOOR_SERVICES_PORT", "99999"}};
    EXPECT_THROW(ApplyEnvironment([&](const char* n) { auto it = badEnv.find(n); return it == badEnv.end() ? nullptr : it->second.c_str(); },
                                  settings), std::runtime_error);
    std::filesystem::remove(path);
}

TEST(SqliteStore, MigratesOnceAndRefusesANewerSchema) {
    const auto path = std::filesystem::temp_directory_path() / ("bm-schema-" + std::to_string(::getpid()) + ".db");
    {
        // The first opening creates the schema at the current version. Each block closes its store
        // before the next one opens the file.
        SqliteStore store(path.string());
        EXPECT_EQ(store.SchemaVersion(), SqliteStore::kSchemaVersion);
        store.PutOperatorData("qa", "k", "{}", 1);
    }
    {
        SqliteStore store(path.string());  // opening again keeps the data
        EXPECT_EQ(store.GetOperatorData("qa", "k"), "{}");
    }
    {
        // Stand in for a later program's migration.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
        // SQLite keeps user_version in the database file for the program's own use, so the next
        // opening sees 99.
        sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // The constructor itself must throw, so that no store exists that could write to a schema it
    // does not know.
    EXPECT_THROW(SqliteStore store(path.string()), std::runtime_error);
    std::filesystem::remove(path);
    // In WAL mode SQLite keeps two more files beside the database, which can be left behind.
    std::filesystem::remove(path.string() + "-wal");
    std::filesystem::remove(path.string() + "-shm");
}

// An acknowledged write must survive a power loss: WAL with synchronous=FULL syncs every commit.
TEST(SqliteStore, CommitsReachTheDiskBeforeTheyReturn) {
    const auto path = std::filesystem::temp_directory_path() / ("bm-durable-" + std::to_string(::getpid()) + ".db");
    {
        SqliteStore store(path.string());
        // The synchronous mode belongs to a connection and is not kept in the file, so the store
        // has to be asked; a second connection would report its own value.
        const SqliteStore::Durability durability = store.DurabilitySettings();
        EXPECT_EQ(durability.journalMode, "wal");
        EXPECT_EQ(durability.synchronous, 2) << "2 is FULL; NORMAL (1) in WAL mode can lose the last commits";
    }
    // Removing a file that does not exist is no error here, so it does not matter which of the
    // side files are left.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
}

TEST(LocalServerLauncher, StartsWithAnArgumentVectorAndStopsIdleServers) {
    const auto dir = std::filesystem::temp_directory_path() / ("bm-launch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto script = dir / "fake server";  // a blank in the path must not matter: no shell parses it
    const auto args = dir / "args.txt";
    // The script writes its arguments one per line and then becomes sleep. Because of exec the
    // process id stays the same, so stopping the launched process stops the sleep and leaves no
    // child behind.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args.string() << "'\nexec sleep 30\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    // With room for one process, a second queue cannot get its own. Times are passed into the
    // calls below, so the idle limit of 5,000 ms needs no real waiting.
    LocalServerLauncher launcher({script.string(), 7979, 1, 1'000, 5'000});
    EXPECT_TRUE(launcher.EnsureStarting("beach-queue", 0));
    // A repeated request for a queue that is already starting counts as success and starts no
    // second process.
    EXPECT_TRUE(launcher.EnsureStarting("beach-queue", 10)) << "already starting";
    EXPECT_FALSE(launcher.EnsureStarting("city-queue", 10)) << "at the process limit";
    // Waits for the real process, for at most 100 times 20 ms, or two seconds.
    for (int i = 0; i < 100 && !std::filesystem::exists(args); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The shell creates the file before printf fills it, so its existence alone does not mean the
    // arguments are there yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(args);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // Exactly two arguments, each passed on as its own word, with the port as plain digits.
    EXPECT_EQ(all, "-port\n7979\n");

    launcher.NoteServer(7979, 3, 100);
    // Players were last seen at 100, which is 3,900 ms ago and within the limit. The next tick, at
    // 6,000, makes it 5,900 ms and the server is stopped.
    launcher.Tick(4'000);
    EXPECT_EQ(launcher.RunningCount(), 1u) << "busy recently";
    launcher.Tick(6'000);
    EXPECT_EQ(launcher.RunningCount(), 0u) << "idle past the limit";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bm::services::testing
