// Server-side scripts: every script's answer shape, player counts from servers, operator data.
#include "BackendFixture.h"

namespace bm::services::testing {
namespace {

// Exercises the server-side scripts over HTTP, from request to stored result. Before each test the
// backend is started and three identities sign in: a player, a game server and an operator. Tests
// put operator data, player counts, hosted servers and matches in place through the same HTTP
// interface, then call scripts with one of the tokens and check the status and body. What a caller
// may do depends on its token and, for servers, on what they host at that moment. Time is the
// fixture's millisecond clock now_, which tests move forward by hand instead of waiting.
class ScriptTest : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        StartBackend();
        player_ = SignInPlayer("install-aaaaaaaaaaaaaaaa");
        server_ = SignInServer();
        admin_ = SignInAdmin();
    }

    // Registers a server of `map` for the session `token`; returns its id.
    std::string Host(const std::string& token, int map, uint16_t port) {
        const Answer a = Call("POST", "/v1/fleet/servers",
                              {{"queueName", "map-" + std::to_string(map)}, {"map", map}, {"address", "127.0.0.1"},
                               {"port", port}, {"capacity", 8}}, token);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used
        // in a function that returns a value.
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body.value("serverId", "");
    }
    // Matches `p` through the queue of `map`: the player gets a connect token for that server.
    void Match(const Player& p, int map) {
        // The queue name is built exactly as in Host, so Host(token, 1, port) and Match(p, 1) meet
        // in "map-1".
        const Answer t = Call("POST", "/v1/matchmaker/tickets", {{"queueName", "map-" + std::to_string(map)}}, p.token);
        ASSERT_EQ(t.status, 200) << t.body.dump();
        // The first look at the ticket must already say "Found"; nothing polls again. A server of
        // this map therefore has to be hosted before Match is called.
        ASSERT_EQ(Call("GET", "/v1/matchmaker/tickets/" + t.body["id"].get<std::string>(), nullptr, p.token).body["status"], "Found");
    }

    // A key may hold a slash: "serverConfig/1" addresses the settings of map 1. The ASSERT leaves
    // only this helper, so after a refused value the test is marked failed but its body runs on.
    void PutOperator(const std::string& key, const Json& value) {
        const Answer a = Call("PUT", "/v1/admin/operator/" + key, value, admin_);
        ASSERT_EQ(a.status, 200) << key << ": " << a.body.dump();
    }

    Player player_;
    std::string server_, admin_;
};

// True when every listed member is present with its type; members that are not listed are ignored.
// Number types are compared loosely, because the JSON parser picks them from the text.
bool HasMembers(const Json& j, std::initializer_list<std::pair<const char*, Json::value_t>> members) {
    for (const auto& [name, type] : members) {
        if (!j.contains(name)) return false;
        const Json::value_t t = j[name].type();
        // A whole number passes where a float is expected: 42 satisfies number_float.
        const bool number = type == Json::value_t::number_float &&
                            (t == Json::value_t::number_integer || t == Json::value_t::number_unsigned);
        // The parser stores 12 as number_unsigned and only negative whole numbers as
        // number_integer, so an expected integer accepts both. The reverse of the float rule does
        // not hold: 42.5 fails number_integer.
        const bool integer = type == Json::value_t::number_integer && t == Json::value_t::number_unsigned;
        if (t != type && !number && !integer) return false;
    }
    return true;
}

TEST_F(ScriptTest, EveryScriptAnswersInItsShape) {
    using T = Json::value_t;
    // Without stored data some of the gets below would have no members to check: an unset
    // gameVersion answers 404 and an unset dataReset answers null.
    PutOperator("gameVersion", {{"latestGameVersion", "1.4.0"}, {"downtimeMessage", "Sunday 02:00"},
                                {"isDowntimeScheduled", true}, {"isForceUpdateRequired", false}});
    PutOperator("dayNightCycle", {{"startTime", 600.0}, {"minuteDuration", 30.0}});
    // The extra pair of braces makes botConfig an array holding one object. With one pair fewer
    // the JSON library would read botName and botID as members of a single object.
    PutOperator("serverConfig/1", {{"delayBetweenPlayers", 2}, {"maxPlayerAllowed", 40}, {"maxBotCount", 10},
                                   {"botConfig", {{{"botName", "Rook"}, {"botID", "bot-rook"}}}}});
    PutOperator("missions", {{"MissionConfigData", {{{"level", 1}, {"missions", {{"Kills", 3}}}, {"rewards", {{"Character", 0}}}}}}});
    PutOperator("dataReset", {{"KeysToReset", {"MyStats"}}, {"ResetTimestamp", "2025-01-20T00:00:00Z"}});
    ASSERT_EQ(Script("TotalPlayerCount", {{"action", "set"}, {"serverID", 1}, {"newCount", 12}}, server_).status, 200);
    ASSERT_EQ(Call("POST", "/v1/cloudsave/items", {{"items", {{{"key", "playerName"}, {"value", "Nova"}}}}}, player_.token).status, 200);
    // Ten seconds pass before the player posts 10.0 through the player route, which caps scores.
    // Scores that servers post through the script need no such step.
    now_ += 10'000;
    ASSERT_EQ(Call("POST", "/v1/leaderboards/InGameLiveLeaderboard/scores", {{"score", 10.0}}, player_.token).status, 200);
    // Without a hosted map 1, server_ would get 403 when it posts for the bot below.
    Host(server_, 1, 7001);  // map 1 runs bot-rook

    struct Case {
        const char* script;
        Json args;
        std::string token;
        // Refers to an array that lives as long as `cases` itself, since the rows are
        // brace-initialised in place. A Case copied out of this scope would be left with a
        // dangling list.
        std::initializer_list<std::pair<const char*, Json::value_t>> members;
    };
    // The rows run in order against one backend: the bot's entry is added, then the player's entry
    // from the setup is deleted, and the reset comes last. With the reset earlier, the delete
    // would find no entry.
    const Case cases[] = {
        {"TotalPlayerCount", {{"action", "get"}}, player_.token, {{"playerCount", T::number_integer}}},
        {"GameVersionManagement", {{"action", "get"}}, player_.token,
         {{"latestGameVersion", T::string}, {"downtimeMessage", T::string}, {"isDowntimeScheduled", T::boolean},
          {"isForceUpdateRequired", T::boolean}}},
        {"DayNightCycleManagement", {{"action", "get"}}, server_, {{"startTime", T::number_float}, {"minuteDuration", T::number_float}}},
        {"NewServerGameConfig", {{"action", "get"}, {"serverIDValue", 1}}, server_,
         {{"delayBetweenPlayers", T::number_integer}, {"maxPlayerAllowed", T::number_integer},
          {"maxBotCount", T::number_integer}, {"botConfig", T::array}}},
        {"Missions_DataManagement", {{"action", "get"}}, player_.token, {{"MissionConfigData", T::array}}},
        {"PlayerDataUpdate_Management", {{"action", "get"}}, player_.token, {{"KeysToReset", T::array}, {"ResetTimestamp", T::string}}},
        {"uniqueUserName", {{"playerName", "Nova"}}, player_.token, {{"results", T::array}}},
        {"AddLeaderboardEntry", {{"leaderboardId", "InGameLiveLeaderboard"}, {"PlayerIdRef", "bot-rook"}, {"score", 42.5},
                                 {"metadata", {{"Kills", "2"}}}}, server_,
         {{"playerId", T::string}, {"playerName", T::string}, {"rank", T::number_integer}, {"score", T::number_float}, {"metadata", T::string}}},
        {"DeleteLeaderboardEntry", {{"leaderboardId", "InGameLiveLeaderboard"}, {"PlayerIdRef", player_.id}}, player_.token,
         {{"success", T::boolean}, {"error", T::string}}},
        {"ResetLeaderboard", {{"leaderboardId", "InGameLiveLeaderboard"}}, admin_, {{"success", T::boolean}}},
    };
    // EXPECT keeps the loop going, so one broken script does not hide the results of the others.
    for (const Case& c : cases) {
        const Answer a = Script(c.script, c.args, c.token);
        EXPECT_EQ(a.status, 200) << c.script << ": " << a.body.dump();
        EXPECT_TRUE(HasMembers(a.body, c.members)) << c.script << ": " << a.body.dump();
    }
}

TEST_F(ScriptTest, AnswersCarryTheStoredValues) {
    PutOperator("serverConfig/1", {{"delayBetweenPlayers", 2}, {"maxPlayerAllowed", 40}, {"maxBotCount", 10},
                                   {"botConfig", {{{"botName", "Rook"}, {"botID", "bot-rook"}}}}});
    EXPECT_EQ(Script("NewServerGameConfig", {{"action", "get"}, {"serverIDValue", 1}}, server_).body["maxPlayerAllowed"], 40);
    // Map 2 is a valid id with nothing stored, hence 404; an id such as 9 is a bad argument and
    // gets 400.
    EXPECT_EQ(Script("NewServerGameConfig", {{"action", "get"}, {"serverIDValue", 2}}, server_).status, 404);
    // Nothing configured: the clock the game falls back to, and no announced reset.
    const Json clock = Script("DayNightCycleManagement", {{"action", "get"}}, player_.token).body;
    // Comparing the whole object also rules out extra members. Numbers compare by value, so 1620
    // and 1620.0 would both match.
    EXPECT_EQ(clock, Json({{"startTime", 1620.0}, {"minuteDuration", 60.0}}));
    // Unset operator data has no single answer: the clock gets defaults, the reset a null body and
    // the game version a 404.
    EXPECT_TRUE(Script("PlayerDataUpdate_Management", {{"action", "get"}}, player_.token).body.is_null());
    EXPECT_EQ(Script("GameVersionManagement", {{"action", "get"}}, player_.token).status, 404);
    // A bot entry takes the bot's configured name with a discriminator.
    Host(server_, 1, 7001);
    const Json entry = Script("AddLeaderboardEntry", {{"leaderboardId", "InGameLiveLeaderboard"}, {"PlayerIdRef", "bot-rook"},
                                                      {"score", 3.0}, {"metadata", {{"Kills", "1"}}}}, server_).body;
    // Only the prefix is checked, since the part after '#' is not configured anywhere.
    EXPECT_TRUE(entry["playerName"].get<std::string>().starts_with("Rook#")) << entry.dump();
    // The metadata went in as an object but comes back as a string holding compact JSON, so it is
    // compared as text.
    EXPECT_EQ(entry["metadata"], R"({"Kills":"1"})");
}

TEST_F(ScriptTest, PlayerCountSumsFreshServerReports) {
    // One token reports for servers 1 and 3: counts are kept by the serverID argument, not by the
    // sender.
    ASSERT_EQ(Script("TotalPlayerCount", {{"action", "set"}, {"serverID", 1}, {"newCount", 12}}, server_).status, 200);
    ASSERT_EQ(Script("TotalPlayerCount", {{"action", "set"}, {"serverID", 3}, {"newCount", 5}}, server_).status, 200);
    ASSERT_EQ(Script("TotalPlayerCount", {{"action", "set"}, {"serverID", 3}, {"newCount", 7}}, server_).status, 200);
    // A later report replaces the earlier one of the same server: 12 + 7 = 19, where adding up
    // every report would give 24.
    EXPECT_EQ(Script("TotalPlayerCount", {{"action", "get"}}, player_.token).body["playerCount"], 19);
    ASSERT_EQ(Script("TotalPlayerCount", {{"action", "reset"}, {"serverID", 1}}, server_).status, 200);
    EXPECT_EQ(Script("TotalPlayerCount", {{"action", "get"}}, player_.token).body["playerCount"], 7);
    // A server that stopped reporting stops counting.
    now_ += (settings_.playerCountStaleSeconds + 1) * 1000;
    // The clock now stands one second past the limit, so the 7 that server 3 last reported drops
    // out without any reset.
    EXPECT_EQ(Script("TotalPlayerCount", {{"action", "get"}}, player_.token).body["playerCount"], 0);
}

TEST_F(ScriptTest, RefusesBadArgumentsAndUnknownScripts) {
    struct Case {
        const char* script;
        Json args;
        int status;
    };
    // All rows use the server's token, although it hosts nothing here. The negative score still
    // answers 400 and the unknown board 404, not the 403 due to a server posting for a stranger,
    // so those checks come before the permission check.
    const Case cases[] = {
        {"TotalPlayerCount", Json::object(), 400},
        {"TotalPlayerCount", {{"action", "set"}, {"serverID", 1}, {"newCount", -1}}, 400},
        {"TotalPlayerCount", {{"action", "set"}, {"serverID", "one"}, {"newCount", 1}}, 400},
        {"TotalPlayerCount", {{"action", "drop"}}, 400},
        {"NewServerGameConfig", {{"action", "get"}, {"serverIDValue", 9}}, 400},
        {"DeleteLeaderboardEntry", {{"leaderboardId", "InGameLiveLeaderboard"}}, 400},
        {"AddLeaderboardEntry", {{"leaderboardId", "InGameLiveLeaderboard"}, {"PlayerIdRef", "b"}, {"score", -4.0}}, 400},
        {"AddLeaderboardEntry", {{"leaderboardId", "NoSuchBoard"}, {"PlayerIdRef", "b"}, {"score", 4.0}}, 404},
        {"LaunchMissiles", {{"action", "get"}}, 404},
    };
    for (const Case& c : cases) EXPECT_EQ(Script(c.script, c.args, server_).status, c.status) << c.script << c.args.dump();
    // Operator data is checked before it is stored.
    EXPECT_EQ(Call("PUT", "/v1/admin/operator/dataReset", {{"KeysToReset", {"MyStats"}}, {"ResetTimestamp", "soon"}}, admin_).status, 400);
    EXPECT_EQ(Call("PUT", "/v1/admin/operator/serverConfig/9", {{"delayBetweenPlayers", 1}}, admin_).status, 400);
    // An incomplete record is refused outright instead of being stored with gaps or defaults.
    EXPECT_EQ(Call("PUT", "/v1/admin/operator/gameVersion", {{"latestGameVersion", "1"}}, admin_).status, 400);
}

TEST_F(ScriptTest, PlayersDeleteOnlyTheirOwnEntryServersOnlyTheirPlayers) {
    const Player other = SignInPlayer("install-bbbbbbbbbbbbbbbb");
    now_ += 10'000;
    ASSERT_EQ(Call("POST", "/v1/leaderboards/InGameLiveLeaderboard/scores", {{"score", 10.0}}, other.token).status, 200);
    const Json args = {{"leaderboardId", "InGameLiveLeaderboard"}, {"PlayerIdRef", other.id}};
    EXPECT_EQ(Script("DeleteLeaderboardEntry", args, player_.token).status, 403);
    EXPECT_EQ(Script("DeleteLeaderboardEntry", args, server_).status, 403) << "not on this server";
    Host(server_, 1, 7001);
    // The match is what ties `other` to this server; the arguments stay the same, and the call
    // that was just refused now succeeds.
    Match(other, 1);
    const Answer byServer = Script("DeleteLeaderboardEntry", args, server_);
    EXPECT_EQ(byServer.body["success"], true);
    // Deleting an entry that is already gone is answered with success false.
    EXPECT_EQ(Script("DeleteLeaderboardEntry", args, server_).body["success"], false);
}

// Survival scores come from the server that timed the life: a server posts for the players the
// matchmaker sent to it and the bots of its map, and for no one else.
TEST_F(ScriptTest, ServersPostOnlyForPlayersAndBotsOnThemselves) {
    PutOperator("serverConfig/1", {{"delayBetweenPlayers", 2}, {"maxPlayerAllowed", 40}, {"maxBotCount", 10},
                                   {"botConfig", {{{"botName", "Rook"}, {"botID", "bot-rook"}}}}});
    // A second server identity, signed in with the same credential under another name, so that
    // hosting is what tells the two servers apart.
    const Answer otherSignIn = Call("POST", "/v1/auth/server",
                                    {{"environment", "qa"}, {"credential", settings_.serverCredential}, {"name", "fleet-2"}});
    const std::string otherServer = otherSignIn.body["token"];
    const std::string mine = Host(server_, 1, 7001);
    Host(otherServer, 2, 7002);
    Match(player_, 1);

    // Only the subject and the token vary between calls. The score stays at 4000.0, so a repeated
    // post that improves nothing must still answer 200.
    auto post = [&](const std::string& who, const std::string& token) {
        return Script("AddLeaderboardEntry", {{"leaderboardId", "longestTimeInGame"}, {"PlayerIdRef", who}, {"score", 4000.0}}, token).status;
    };
    EXPECT_EQ(post(player_.id, server_), 200) << "a player this server hosts";
    EXPECT_EQ(post("bot-rook", server_), 200) << "a bot of this server's map";
    EXPECT_EQ(post(player_.id, otherServer), 403) << "a player on another server";
    // The bot is listed only in the settings of map 1, while this server hosts map 2.
    EXPECT_EQ(post("bot-rook", otherServer), 403) << "a bot of another map";
    EXPECT_EQ(post("someone", server_), 403) << "no one the fleet knows";
    EXPECT_EQ(post("someone", admin_), 200) << "operators may";
    EXPECT_EQ(Script("AddLeaderboardEntry", {{"leaderboardId", "longestTimeInGame"}, {"PlayerIdRef", player_.id}, {"score", 1.0}},
                     player_.token).status, 403) << "players post their own scores through the capped route only";

    // A server that leaves the fleet hosts no one; the player's next match moves it elsewhere.
    ASSERT_EQ(Call("DELETE", "/v1/fleet/servers/" + mine, nullptr, server_).status, 200);
    // The token is the one that worked above; the right to post went away with the registration.
    EXPECT_EQ(post(player_.id, server_), 403);
    EXPECT_EQ(post("bot-rook", server_), 403);
    Host(otherServer, 1, 7003);
    // The new server is now the only one for map 1, so this match moves the player to it. The bot
    // needs no such step: it follows the map.
    Match(player_, 1);
    EXPECT_EQ(post(player_.id, otherServer), 200);
    EXPECT_EQ(post("bot-rook", otherServer), 200);
}

TEST_F(ScriptTest, UniqueUserNameFindsTheOwnersOfAName) {
    const Player other = SignInPlayer("install-bbbbbbbbbbbbbbbb");
    // The element type is spelled out because &player_ and &other differ in constness, which would
    // defeat deduction.
    for (const Player* p : std::initializer_list<const Player*>{&player_, &other}) {
        ASSERT_EQ(Call("POST", "/v1/cloudsave/items", {{"items", {{{"key", "playerName"}, {"value", p == &other ? "Nova" : "Vega"}}}}}, p->token).status, 200);
    }
    const Json results = Script("uniqueUserName", {{"playerName", "Nova"}}, player_.token).body["results"];
    // ASSERT, because the lines below index results[0], which is undefined on an empty const
    // array. The one hit also shows that the owner of "Vega" is left out.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["id"], other.id);
    EXPECT_EQ(results[0]["data"][0]["key"], "playerName");
    EXPECT_EQ(results[0]["data"][0]["value"], "Nova");
    EXPECT_TRUE(results[0]["data"][0]["created"].contains("date"));
    // A name without an owner gives an empty array, not an error.
    EXPECT_TRUE(Script("uniqueUserName", {{"playerName", "Orion"}}, player_.token).body["results"].empty());
}

}  // namespace
}  // namespace bm::services::testing
