// Leaderboards: order, keep-best, pages, own entry, ids, range, validation and periodic resets.
#include "BackendFixture.h"

namespace bm::services::testing {
namespace {

// Drives the leaderboard routes over HTTP against a real backend, on a clock the tests move by
// hand. SetUp signs five players in an hour before the start time, then each test posts scores and
// compares whole answers: order, ranks, pages, archived versions. Ranks count from zero, and a
// player's post is limited by how long its session has run. Tests therefore move now_ forward both
// to earn a larger score and to cross a day or week boundary. The helpers build the routes, so a
// test states just its players, boards and numbers.
class LeaderboardTest : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        // Must be set before StartBackend. The weekly test moves four and a half days on and still
        // uses the tokens from SetUp, so a short session life would end them halfway.
        settings_.sessionTtlSeconds = 200 * 24 * 3600;  // the tests move the clock by days
        StartBackend();
        // Signed in an hour before the tests' start: a player's own post is at most its session's age.
        now_ = kStartMs - kHourMs;
        // The digit at the end gives each player its own install id; signing in again with the
        // same id would return the same player.
        for (int i = 0; i < 5; ++i) players_.push_back(SignInPlayer("install-player-000000000" + std::to_string(i)));
        now_ = kStartMs;
    }

    // A null metadata leaves the field out of the body altogether instead of sending a JSON null.
    Answer Post(const Player& p, const std::string& board, double score, const Json& metadata = nullptr) {
        Json body = {{"score", score}};
        if (!metadata.is_null()) body["metadata"] = metadata;
        return Call("POST", "/v1/leaderboards/" + board + "/scores", body, p.token);
    }
    // Reads the live board when version is empty and that archived version otherwise, always with
    // the first player's token. The status is dropped, so a refused call shows up as missing
    // fields in the body.
    Json Page(const std::string& board, int offset, int limit, const std::string& version = "") {
        const std::string base = version.empty() ? "/v1/leaderboards/" + board : "/v1/leaderboards/" + board + "/versions/" + version;
        return Call("GET", base + "/scores?offset=" + std::to_string(offset) + "&limit=" + std::to_string(limit), nullptr,
                    players_[0].token).body;
    }
    // Keeps the order of the results, so comparing the vector checks ranking as well as
    // membership.
    std::vector<std::string> Ids(const Json& results) {
        std::vector<std::string> ids;
        for (const Json& e : results) ids.push_back(e["playerId"]);
        return ids;
    }

    std::vector<Player> players_;
};

TEST_F(LeaderboardTest, OrdersByScoreKeepsTheBestAndPages) {
    const std::string board = "longestTimeInGame";
    const double scores[] = {30, 90, 60, 90, 10};
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(Post(players_[i], board, scores[i], {{"Kills", std::to_string(i)}}).status, 200);
        now_ += 1000;  // equal scores rank by who got there first
    }
    // A lower score does not replace the best; a higher one does.
    EXPECT_EQ(Post(players_[1], board, 5).body["score"], 90.0);
    // The board now stands at 90, 90, 70, 60, 30, so two entries are ahead of the 70 and its
    // zero-based rank is 2.
    EXPECT_EQ(Post(players_[4], board, 70).body["rank"], 2);

    const Json first = Page(board, 0, 3);
    EXPECT_EQ(first["total"], 5);
    EXPECT_EQ(Ids(first["results"]), (std::vector<std::string>{players_[1].id, players_[3].id, players_[4].id}));
    EXPECT_EQ(first["results"][2]["rank"], 2);
    // Metadata comes back as a JSON string, not an object. It is still that of the winning post;
    // the losing 5 carried none and did not clear it.
    EXPECT_EQ(first["results"][0]["metadata"], R"({"Kills":"1"})");
    const Json second = Page(board, 3, 3);
    EXPECT_EQ(Ids(second["results"]), (std::vector<std::string>{players_[2].id, players_[0].id}));
    // The rank is the place on the whole board, not on the page: the first row at offset 3 has
    // rank 3.
    EXPECT_EQ(second["results"][0]["rank"], 3);
    // An offset past the last of the five entries gives an empty page, not an error.
    EXPECT_TRUE(Page(board, 10, 3)["results"].empty());

    const Json me = Call("GET", "/v1/leaderboards/" + board + "/scores/me", nullptr, players_[2].token).body;
    EXPECT_EQ(me["rank"], 3);
    EXPECT_EQ(me["score"], 60.0);
    // The answer is sorted by rank whatever the order asked for, and an id without an entry is
    // left out rather than failing the call.
    const Json byIds = Call("POST", "/v1/leaderboards/" + board + "/scores/by-player-ids",
                            {{"playerIds", {players_[0].id, players_[3].id, "nobody"}}}, players_[0].token).body;
    EXPECT_EQ(Ids(byIds["results"]), (std::vector<std::string>{players_[3].id, players_[0].id}));
    // A rangeLimit of 1 takes one neighbour on each side: the 70 comes back between the 90 just
    // above it and the 60 just below.
    const Json range = Call("GET", "/v1/leaderboards/" + board + "/scores/me/range?rangeLimit=1", nullptr, players_[4].token).body;
    EXPECT_EQ(Ids(range["results"]), (std::vector<std::string>{players_[3].id, players_[4].id, players_[2].id}));
}

// Having no entry is a 404 for both the single and the range form, not an empty answer with 200. A
// board name that is not known gets the same status.
TEST_F(LeaderboardTest, OwnEntryIsAbsentUntilPosted) {
    const Answer none = Call("GET", "/v1/leaderboards/longestTimeInGame/scores/me", nullptr, players_[0].token);
    EXPECT_EQ(none.status, 404);
    EXPECT_EQ(Call("GET", "/v1/leaderboards/longestTimeInGame/scores/me/range", nullptr, players_[0].token).status, 404);
    EXPECT_EQ(Call("GET", "/v1/leaderboards/Unknown/scores", nullptr, players_[0].token).status, 404);
}

TEST_F(LeaderboardTest, ValidatesScoresMetadataAndPaging) {
    now_ += static_cast<int64_t>(settings_.maxScore) * 1000;  // old enough a session for the largest score
    struct Case {
        Json body;
        int status;
    };
    // Each refused body breaks one rule: negative, above the maximum, text, no score, a metadata
    // value that is not a string, metadata too large, and metadata that is not an object. In the
    // size case the value alone fills maxMetadataBytes, so its key and quotes push it over. The
    // last two cases show that both ends of the score range, 0 and maxScore, are accepted.
    const Case cases[] = {
        {{{"score", -1.0}}, 400},
        {{{"score", settings_.maxScore * 2}}, 400},
        {{{"score", "12"}}, 400},
        {Json::object(), 400},
        {{{"score", 1.0}, {"metadata", {{"Kills", 3}}}}, 400},
        {{{"score", 1.0}, {"metadata", {{"Kills", std::string(settings_.maxMetadataBytes, '9')}}}}, 400},
        {{{"score", 1.0}, {"metadata", "Kills"}}, 400},
        {{{"score", 0.0}}, 200},
        {{{"score", settings_.maxScore}, {"metadata", {{"Kills", "3"}}}}, 200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("POST", "/v1/leaderboards/longestTimeInGame/scores", c.body, players_[0].token).status, c.status)
            << c.body.dump();
    }
    // A non-finite score cannot even be written as JSON; the text form is refused by the parser.
    httplib::Client raw("127.0.0.1", port_);
    const auto nan = raw.Post("/v1/leaderboards/longestTimeInGame/scores",
                              {{"Authorization", "Bearer " + players_[0].token}}, R"({"score": NaN})", "application/json");
    EXPECT_EQ(nan->status, 400);
    // Paging values out of range or not numeric are refused, not clamped to the nearest good one.
    for (const char* query : {"?limit=0", "?limit=101", "?offset=-1", "?offset=x"}) {
        EXPECT_EQ(Call("GET", std::string("/v1/leaderboards/longestTimeInGame/scores") + query, nullptr, players_[0].token).status, 400)
            << query;
    }
}

// An entry carries the name the player has when the post lands, whether or not the score wins.
TEST_F(LeaderboardTest, PostedEntryCarriesThePlayersCurrentName) {
    const std::string board = "longestTimeInGame";
    const Answer first = Post(players_[0], board, 40);
    ASSERT_EQ(first.status, 200);
    const Json me = Call("GET", "/v1/players/me", nullptr, players_[0].token).body;
    EXPECT_EQ(first.body["playerName"], me["playerName"]);
    const Answer renamed = Call("PUT", "/v1/players/me/name", {{"name", "Nova"}}, players_[0].token);
    ASSERT_EQ(renamed.status, 200);
    // 10 loses to the stored 40, yet the answer has the new name, so the name is refreshed apart
    // from the score. The comparison uses the name the rename call returned, so it holds whatever
    // form the service gives it.
    EXPECT_EQ(Post(players_[0], board, 10).body["playerName"], renamed.body["playerName"]) << "kept score";
    const Answer better = Post(players_[0], board, 50);
    EXPECT_EQ(better.body["playerName"], renamed.body["playerName"]);
    EXPECT_EQ(better.body["score"], 50.0);
}

// A player's own post is survival seconds it has seen: never more than the time since its sign-in.
TEST_F(LeaderboardTest, PlayerPostIsCappedBySessionAge) {
    const Player fresh = SignInPlayer("install-fresh-0000000000");
    // No time has passed since this sign-in, so the session is 0 seconds old and even 10 is too
    // much.
    const Answer early = Post(fresh, "longestTimeInGame", 10);
    EXPECT_EQ(early.status, 400);
    EXPECT_NE(early.body.value("message", "").find("longer than this session"), std::string::npos) << early.body.dump();
    now_ += 10'000;
    // After 10,000 ms the session is exactly 10 seconds old: 10 is accepted and 11 is not, so the
    // cap is inclusive.
    EXPECT_EQ(Post(fresh, "longestTimeInGame", 10).status, 200);
    EXPECT_EQ(Post(fresh, "longestTimeInGame", 11).status, 400);
    // A new sign-in starts a new session: its age counts from there.
    const Player again = SignInPlayer("install-fresh-0000000000");
    EXPECT_EQ(Post(again, "Daily_longestTimeInGame", 5).status, 400);
    // Same player, same moment, same score: the older token is 10 seconds old and passes where the
    // new one, at 0 seconds, failed. The age belongs to the session, not to the player.
    EXPECT_EQ(Post(fresh, "Daily_longestTimeInGame", 5).status, 200);
}

TEST_F(LeaderboardTest, DailyBoardArchivesAtMidnightUtc) {
    const std::string board = "Daily_longestTimeInGame";
    ASSERT_EQ(Post(players_[0], board, 50).status, 200);
    ASSERT_EQ(Post(players_[1], board, 20).status, 200);
    now_ += 11 * kHourMs + 59 * 60'000;  // 23:59 the same day: still the same board
    EXPECT_EQ(Page(board, 0, 10)["total"], 2);
    EXPECT_TRUE(Call("GET", "/v1/leaderboards/" + board + "/versions", nullptr, players_[0].token).body["results"].empty());

    now_ += 60'000;  // 00:00 UTC
    // Nobody posts between midnight and this read, so the board must show as empty without a new
    // score to set off the change.
    EXPECT_EQ(Page(board, 0, 10)["total"], 0);
    const Json versions = Call("GET", "/v1/leaderboards/" + board + "/versions", nullptr, players_[0].token).body["results"];
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0]["start"], "2025-01-29T00:00:00.000Z");
    // The end of a version is the first moment of the next period, not the last moment of its own.
    EXPECT_EQ(versions[0]["end"], "2025-01-30T00:00:00.000Z");
    const std::string id = versions[0]["id"];
    const Json archived = Page(board, 0, 10, id);
    EXPECT_EQ(Ids(archived["results"]), (std::vector<std::string>{players_[0].id, players_[1].id}));
    // Archived entries keep their ranks: 20 is second behind 50, so its zero-based rank is 1.
    const Json mine = Call("GET", "/v1/leaderboards/" + board + "/versions/" + id + "/scores/me", nullptr, players_[1].token).body;
    EXPECT_EQ(mine["rank"], 1);
    // The new day starts from nothing: a low score counts again. The all-time board is untouched.
    EXPECT_EQ(Post(players_[0], board, 5).body["score"], 5.0);
}

TEST_F(LeaderboardTest, WeeklyBoardArchivesOnMondayUtc) {
    const std::string board = "Weekly_longestTimeInGame";
    ASSERT_EQ(Post(players_[0], board, 50).status, 200);
    // The tests start on Wednesday 2025-01-29 at 12:00 UTC; 107 hours later it is Sunday
    // 2025-02-02, 23:00.
    now_ += (4 * 24 + 11) * kHourMs;  // Sunday 23:00
    EXPECT_EQ(Page(board, 0, 10)["total"], 1);
    now_ += kHourMs;  // Monday 00:00
    EXPECT_EQ(Page(board, 0, 10)["total"], 0);
    const Json versions = Call("GET", "/v1/leaderboards/" + board + "/versions", nullptr, players_[0].token).body["results"];
    ASSERT_EQ(versions.size(), 1u);
    // The version covers the calendar week from its Monday, although the first post came on the
    // Wednesday.
    EXPECT_EQ(versions[0]["start"], "2025-01-27T00:00:00.000Z");
    EXPECT_EQ(versions[0]["end"], "2025-02-03T00:00:00.000Z");
}

// A reset by an admin works like a periodic one: the entries move to a version and the live board
// starts again at zero.
TEST_F(LeaderboardTest, AdminResetArchivesAndEmptiesTheBoard) {
    ASSERT_EQ(Post(players_[0], "InGameLiveLeaderboard", 50).status, 200);
    const std::string admin = SignInAdmin();
    ASSERT_EQ(Call("POST", "/v1/admin/leaderboards/InGameLiveLeaderboard/reset", nullptr, admin).status, 200);
    EXPECT_EQ(Page("InGameLiveLeaderboard", 0, 10)["total"], 0);
    EXPECT_EQ(Call("GET", "/v1/leaderboards/InGameLiveLeaderboard/versions", nullptr, admin).body["results"].size(), 1u);
}

}  // namespace
}  // namespace bm::services::testing
