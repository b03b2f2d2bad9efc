// Deeply nested JSON: refused with 400 on every route before it is parsed, and a stored value
// nested too deep fails its call with 500 instead of taking the service down.
#include "BackendFixture.h"

#include "engine/core/JsonNesting.h"
#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"

namespace bm::services::testing {
namespace {

// Builds JSON text with very many open brackets and checks that the backend turns it away without
// harm to itself. Nested(3), for instance, is three opening brackets followed by three closing
// ones. One test sends such bodies to a list of routes, one puts them straight into the database
// behind the routes, and the last calls the nesting check directly. The text goes out through Raw
// unparsed, since the test must not need a parsed form of what the service refuses to parse.
std::string Nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class NestingTest : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        StartBackend();
        player_ = SignInPlayer("install-aaaaaaaaaaaaaaaa");
        server_ = SignInServer();
        admin_ = SignInAdmin();
    }

    // Sends the body exactly as given, with a new client for each call. An empty token means no
    // Authorization header at all, as the sign-in routes need. The result is empty if the
    // connection fails, so callers check it before they read it.
    httplib::Result Raw(const std::string& method, const std::string& path, const std::string& body,
                        const std::string& token) {
        httplib::Client raw("127.0.0.1", port_);
        raw.set_read_timeout(10, 0);
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        if (method == "GET") return raw.Get(path, headers);  // a GET's body is not sent by the client
        if (method == "PUT") return raw.Put(path, headers, body, "application/json");
        if (method == "DELETE") return raw.Delete(path, headers, body, "application/json");
        return raw.Post(path, headers, body, "application/json");
    }

    Player player_;
    std::string server_, admin_;
};

TEST_F(NestingTest, EveryRouteRefusesADeeplyNestedBody) {
    struct Route {
        const char* method;
        std::string path;
        std::string token;
    };
    const std::string lb = "/v1/leaderboards/longestTimeInGame";
    // Each row has the token its route calls for, so a missing right is not what refuses the call.
    // Ids such as abc belong to nothing, yet 400 is expected and not 404: the body is judged
    // before anything is looked up. The DELETE and signout rows are there because a body can
    // arrive on those routes too.
    const Route routes[] = {
        {"POST", "/v1/auth/anonymous", ""},
        {"POST", "/v1/auth/platform", ""},
        {"POST", "/v1/auth/server", ""},
        {"POST", "/v1/auth/admin", ""},
        {"POST", "/v1/auth/signout", player_.token},
        {"PUT", "/v1/players/me/name", player_.token},
        {"POST", "/v1/cloudsave/items", player_.token},
        {"POST", "/v1/scripts/TotalPlayerCount", player_.token},
        {"POST", "/v1/scripts/AddLeaderboardEntry", server_},
        {"POST", lb + "/scores", player_.token},
        {"POST", lb + "/scores/by-player-ids", player_.token},
        {"PUT", "/v1/documents/userTokens/" + player_.id, player_.token},
        {"POST", "/v1/fleet/servers", server_},
        {"POST", "/v1/fleet/servers/abc/heartbeat", server_},
        {"DELETE", "/v1/fleet/servers/abc", server_},
        {"POST", "/v1/matchmaker/tickets", player_.token},
        {"DELETE", "/v1/matchmaker/tickets/abc", player_.token},
        {"POST", "/v1/telemetry/crash", player_.token},
        {"POST", "/v1/telemetry/events", player_.token},
        {"PUT", "/v1/admin/operator/missions", admin_},
        {"PUT", "/v1/admin/operator/serverConfig/1", admin_},
        {"POST", "/v1/admin/notices", admin_},
        {"POST", "/v1/admin/leaderboards/longestTimeInGame/reset", admin_},
    };
    // Just past the bound, and as deep as the body size limit allows.
    const std::string bodies[] = {"{\"a\":" + Nested(kMaxJsonNesting) + "}",
                                  "{\"events\":" + Nested(settings_.maxBodyBytes / 2 - 16) + "}"};
    // The outer object counts as a level, so the first body is 65 deep where 64 is allowed. The
    // second stays some twenty bytes below maxBodyBytes, so it is the nesting and not the size
    // that gets it refused.
    for (const Route& r : routes) {
        for (const std::string& body : bodies) {
            const auto res = Raw(r.method, r.path, body, r.token);
            // An empty result would mean that the connection broke, as it does when the service
            // goes down on the body.
            ASSERT_TRUE(res) << r.method << " " << r.path;
            EXPECT_EQ(res->status, 400) << r.method << " " << r.path << " depth " << body.size() / 2;
            EXPECT_NE(res->body.find("nests deeper than 64"), std::string::npos) << r.path << ": " << res->body;
        }
    }
    // At the bound the body is read as usual.
    const auto atLimit = Raw("POST", "/v1/telemetry/crash", "{\"a\":" + Nested(kMaxJsonNesting - 1) + "}", player_.token);
    ASSERT_TRUE(atLimit);
    // 63 arrays inside one object make exactly 64 levels, which is still allowed.
    EXPECT_EQ(atLimit->status, 202) << atLimit->body;
}

TEST_F(NestingTest, StoredValuesNestedTooDeepFailTheirCallOnly) {
    // Values as an older program or a hand edit could have left them: far deeper than any stack.
    const std::string deep = "{\"myStatsRecords\":" + Nested(1'000'000) + "}";
    {
        // Opens the same database file as the running backend and writes to it directly, because
        // the routes would refuse this value.
        SqliteStore store(settings_.databasePath);
        ASSERT_TRUE(store.SaveRecords("qa", player_.id, {{"MyStats", deep, std::nullopt}}, now_).ok);
        store.PutOperatorData("qa", "serverConfig/1", deep, now_);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(settings_.databasePath.c_str(), &db), SQLITE_OK);
        // The backend and the store have the file open too. With a timeout, this connection waits
        // up to five seconds for a lock instead of failing at once.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO documents(env, collection, id, body, modified_ms) VALUES('qa', 'userTokens', ?, ?, 0)",
                                     -1, &stmt, nullptr), SQLITE_OK);
        sqlite3_bind_text(stmt, 1, player_.id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, deep.c_str(), static_cast<int>(deep.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        // The statement has to be finalized first; sqlite3_close refuses to close a connection
        // that still has one open.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    // Has to exist before the calls below, so that it catches what they log.
    LogCapture log;
    EXPECT_EQ(Call("GET", "/v1/cloudsave/items?keys=MyStats", nullptr, player_.token).status, 500);
    EXPECT_EQ(Call("GET", "/v1/documents/userTokens/" + player_.id, nullptr, player_.token).status, 500);
    // This body is harmless, but a PUT merges into the stored document and so has to read it
    // first. The call fails and must not replace the old value, which the size check at the end
    // confirms.
    EXPECT_EQ(Call("PUT", "/v1/documents/userTokens/" + player_.id, {{"fields", {{"token", "t"}}}}, player_.token).status, 500);
    EXPECT_EQ(Script("NewServerGameConfig", {{"action", "get"}, {"serverIDValue", 1}}, server_).status, 500);
    EXPECT_EQ(Call("GET", "/v1/admin/operator/serverConfig/1", nullptr, admin_).status, 500);
    EXPECT_TRUE(log.Contains("nests deeper than 64 levels"));
    // The service is still up, and the stored values are kept for the operator.
    EXPECT_EQ(Call("GET", "/v1/players/me", nullptr, player_.token).status, 200);
    SqliteStore store(settings_.databasePath);
    // The store hands values back as text without parsing them, so they can be measured here:
    // about two million bytes, unchanged.
    EXPECT_EQ(store.LoadRecords("qa", player_.id, {"MyStats"}).at("MyStats").value.size(), deep.size());
    EXPECT_EQ(store.GetDocument("qa", "userTokens", player_.id)->size(), deep.size());
}

TEST(JsonNesting, CountsBracketsOutsideStringsOnly) {
    EXPECT_TRUE(IsJsonNestingWithin(Nested(64)));
    EXPECT_FALSE(IsJsonNestingWithin(Nested(65)));
    EXPECT_TRUE(IsJsonNestingWithin("]]]]" + Nested(64)));  // stray closers do not buy depth
    // The second argument replaces the default bound: three levels do not fit in two.
    EXPECT_FALSE(IsJsonNestingWithin(Nested(3), 2));
    // The 200 brackets are inside a string and do not count, so the depth is 1.
    EXPECT_TRUE(IsJsonNestingWithin("{\"a\":\"" + std::string(200, '[') + "\"}"));
    EXPECT_TRUE(IsJsonNestingWithin("[\"\\\"" + std::string(200, '[') + "\"]"));  // escaped quote stays in the string
    // The text holds two backslashes and then a quote, so the quote closes the string. The 65
    // brackets after it count on top of the first one, which makes 66. None of them is closed: the
    // check only scans and does not ask for complete JSON.
    EXPECT_FALSE(IsJsonNestingWithin("[\"\\\\\"" + std::string(65, '[')));      // escaped backslash ends it
}

}  // namespace
}  // namespace bm::services::testing
