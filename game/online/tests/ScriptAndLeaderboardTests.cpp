// The server-script and leaderboard facades against a real backend: the arguments sent, the
// signed-out and failure fallbacks, the development gate, the entry metadata, and the match's
// services calls (player count, bot entries, live-board clean-up) through them.
#include "game/online/AuthenticationUtils.h"
#include "game/online/CloudCodeUtils.h"
#include "game/online/LeaderboardUtils.h"
#include "game/online/OnlineServerMatchServices.h"
#include "game/online/tests/OnlineFixture.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

namespace game {
namespace {

using testing::Json;
using testing::SentRequest;

// Calls the script, leaderboard and match-services facades against the fixture's backend, then
// checks the values handed to their callbacks and the requests the recording transport kept.
// Answers can arrive through the main-thread queue, so a test first issues its calls and then
// drains: RunUntil where it waits for one callback, Settle where a call has none or several are
// pending. The sign-in helpers empty the request record on success, so the counts in a test start
// after the sign-in. Callbacks write into locals of the test, and many of those are optionals
// whose being set ends the wait.
class ScriptAndLeaderboardTest : public testing::OnlineFixture {};

// Five reads with callbacks and three writes run without a session. The reads must still answer,
// with zero or an empty optional, so that a caller waiting for the callback is not left hanging.
TEST_F(ScriptAndLeaderboardTest, SignedOutNothingIsSentAndTheFallbacksComeBack) {
    Start();
    // Start initialises the client without signing in. Clearing the record here keeps anything
    // that step sent out of the empty check further down.
    transport_->Clear();
    bool popupShown = false;
    context_->hooks.SetLoginNotificationShown = [&](bool shown) { popupShown = shown; };
    int answers = 0;
    CloudCodeUtils::GetPlayerCount([&](int32_t count) {
        EXPECT_EQ(count, 0);
        ++answers;
    });
    CloudCodeUtils::GetServerGameConfig([&](auto config) {
        EXPECT_FALSE(config.has_value());
        ++answers;
    });
    LeaderboardUtils::GetScores("longestTimeInGame", [&](std::optional<LeaderboardUtils::Entries> entries) {
        EXPECT_FALSE(entries.has_value());
        ++answers;
    });
    LeaderboardUtils::GetPaginatedScores("longestTimeInGame", 0, 10, [&](std::optional<LeaderboardUtils::Entries> entries) {
        EXPECT_FALSE(entries.has_value());
        ++answers;
    });
    LeaderboardUtils::GetScoresByPlayerIds("InGameLiveLeaderboard", {"p"}, [&](int found) {
        EXPECT_EQ(found, 0);
        ++answers;
    });
    CloudCodeUtils::SetPlayerCount(3, 1);
    LeaderboardUtils::AddScore_WithMeta("longestTimeInGame", 12.0, LeaderboardUtils::KillsMetadata(2));
    // The capture begins after the other calls, so lines they logged cannot fail the check on this
    // one.
    bm::LogCapture log;
    LeaderboardUtils::SubmitLeaderboardEntry("longestTimeInGame", "bot-1", 5.0, {});
    EXPECT_TRUE(log.Lines().empty());  // no line of its own
    Settle();
    // One answer for each of the five reads: a lower number means a callback was dropped, a higher
    // one that it ran twice.
    EXPECT_EQ(answers, 5);
    EXPECT_TRUE(popupShown);
    EXPECT_TRUE(transport_->Sent().empty());

    // A guest session is enough for the sign-in check to call the same hook with false, which
    // takes the popup down again.
    SignInGuestOnly();
    AuthenticationUtils::isSignedInWithAccount();
    EXPECT_FALSE(popupShown);
}

TEST_F(ScriptAndLeaderboardTest, PlayerCountGoesOutWithExactlyItsArguments) {
    SignInServerOnly();
    // The count comes first and the server id second, as the body below shows: newCount 12,
    // serverID 3. Swapping two integers would still compile, so the test uses different values.
    CloudCodeUtils::SetPlayerCount(12, 3);
    Settle();
    const auto sent = SentTo("/v1/scripts/TotalPlayerCount");
    ASSERT_EQ(sent.size(), 1u);
    // Whole bodies are compared, so an extra field fails the test just as a missing one does.
    EXPECT_EQ(sent[0].body, (Json{{"action", "set"}, {"serverID", 3}, {"newCount", 12}}));
    std::optional<int32_t> count;
    CloudCodeUtils::GetPlayerCount([&](int32_t c) { count = c; });
    ASSERT_TRUE(RunUntil([&] { return count.has_value(); }));
    EXPECT_EQ(*count, 12);
}

TEST_F(ScriptAndLeaderboardTest, ScriptAnswersAndFailures) {
    SignInGuestOnly();
    bm::LogCapture log;
    // Not configured: the script answers with an error.
    std::optional<std::optional<CloudCodeUtils::CloudCodeResponse_GameVersionInfo>> version;
    // The outer optional tells that the callback has run, the inner one whether it brought a
    // value. A failed call therefore ends the wait with the outer set and the inner empty.
    CloudCodeUtils::GetLatestGameVersionInfo([&](auto info) { version = info; });
    ASSERT_TRUE(RunUntil([&] { return version.has_value(); }));
    EXPECT_FALSE(version->has_value());
    EXPECT_TRUE(log.Contains("Failed to get game version info: "));

    PutOperator("gameVersion", {{"latestGameVersion", "1.4.0"}, {"downtimeMessage", "Sunday"}, {"isDowntimeScheduled", true},
                                {"isForceUpdateRequired", false}});
    // Without this reset the outer optional would still be set from the first call, and RunUntil
    // would return before the second answer is in.
    version.reset();
    CloudCodeUtils::GetLatestGameVersionInfo([&](auto info) { version = info; });
    ASSERT_TRUE(RunUntil([&] { return version.has_value(); }));
    ASSERT_TRUE(version->has_value());
    EXPECT_EQ((*version)->latestGameVersion, "1.4.0");
    EXPECT_TRUE((*version)->isDowntimeScheduled);

    // A dropped connection is a failure too, never an answer.
    transport_->FailWhen([](const SentRequest& r) { return r.path.find("DayNightCycleManagement") != std::string::npos; });
    std::optional<std::optional<CloudCodeUtils::CloudCodeResponse_DayNightCycleInfo>> clock;
    // The filter looks for a part of the path, so other requests would still pass. The matching
    // one gets an error from the transport and does not reach the backend.
    CloudCodeUtils::GetDayNightCycleInfo([&](auto info) { clock = info; });
    ASSERT_TRUE(RunUntil([&] { return clock.has_value(); }));
    EXPECT_FALSE(clock->has_value());
}

// The parser is called directly, so no sign-in is needed. The separate flag lets a caller tell a
// missing cap from a cap that was sent, which the number alone could not do.
TEST_F(ScriptAndLeaderboardTest, AServerConfigurationWithoutAPlayerCapSaysSo) {
    const auto full = CloudCodeUtils::ParseServerGameConfig(
        Json{{"delayBetweenPlayers", 2}, {"maxPlayerAllowed", 40}, {"maxBotCount", 3}, {"botConfig", {{{"botName", "B"}, {"botID", "b1"}}}}});
    ASSERT_TRUE(full.has_value());
    EXPECT_TRUE(full->hasMaxPlayerAllowed);
    EXPECT_EQ(full->maxPlayerAllowed, 40);
    ASSERT_EQ(full->botConfig.size(), 1u);
    EXPECT_EQ(full->botConfig[0].botID, "b1");
    const auto capless = CloudCodeUtils::ParseServerGameConfig(Json{{"delayBetweenPlayers", 2}, {"maxBotCount", 3}});
    ASSERT_TRUE(capless.has_value());
    EXPECT_FALSE(capless->hasMaxPlayerAllowed);
    // A missing field still yields a configuration, but JSON that is not an object yields none.
    EXPECT_FALSE(CloudCodeUtils::ParseServerGameConfig(Json::array()).has_value());
}

TEST_F(ScriptAndLeaderboardTest, TheDevelopmentGateKeepsLocalHostWritesOff) {
    // Signing in first matters: without a session nothing would be sent either, and the empty
    // record would prove nothing about the gate.
    SignInServerOnly();
    // The values are, in order: development run, testing flag, game mode, client only. This run
    // has neither flag set and is not in matchmaker mode, so both kinds of write are held back
    // silently.
    context_->development = {true, false, GameMode::LocalHost, false};
    bm::LogCapture log;
    CloudCodeUtils::SetPlayerCount(1, 1);
    LeaderboardUtils::SubmitLeaderboardEntry("longestTimeInGame", "bot-1", 5.0, LeaderboardUtils::KillsMetadata(1));
    Settle();
    EXPECT_TRUE(transport_->Sent().empty());
    EXPECT_TRUE(log.Lines().empty());

    struct Case {
        DevelopmentRun run;
        bool scripts, posts;
    };
    // The last two rows each meet half of the third row's condition. Matchmaker mode without
    // client only, or client only on a local host, is refused, so both are needed together.
    const Case cases[] = {
        {{false, false, GameMode::LocalHost, false}, true, true},  // not a development run
        {{true, true, GameMode::LocalHost, false}, true, true},    // testing flag
        {{true, false, GameMode::MatchMaker, true}, true, true},   // client only, matchmaker
        {{true, false, GameMode::MatchMaker, false}, false, false},
        {{true, false, GameMode::LocalHost, true}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run.AllowsScriptWrite(), c.scripts);
        EXPECT_EQ(c.run.AllowsLeaderboardPost(), c.posts);
    }
}

TEST_F(ScriptAndLeaderboardTest, LeaderboardReadsAndTheirFallbacks) {
    const std::string me = SignInGuestOnly();
    bm::LogCapture log;
    std::optional<std::optional<bm::LeaderboardEntry>> mine;
    LeaderboardUtils::GetPlayerScore("longestTimeInGame", [&](auto entry) { mine = entry; });
    ASSERT_TRUE(RunUntil([&] { return mine.has_value(); }));
    EXPECT_FALSE(mine->has_value());  // no entry yet

    // The backend's clock counts milliseconds, so this moves it 120 s on from the sign-in, and the
    // 42.5 s score posted next fits into the session.
    now_ += 120'000;  // a survival time fits in the session it was played in
    bool posted = false;
    LeaderboardUtils::AddScore_WithMeta("longestTimeInGame", 42.5, LeaderboardUtils::KillsMetadata(6), [&] { posted = true; });
    // The page is requested after the post has completed; asking earlier could find the board
    // still empty.
    ASSERT_TRUE(RunUntil([&] { return posted; }));
    std::optional<std::optional<LeaderboardUtils::Entries>> page;
    LeaderboardUtils::GetScores("longestTimeInGame", [&](auto entries) { page = entries; });
    ASSERT_TRUE(RunUntil([&] { return page.has_value(); }));
    ASSERT_TRUE(page->has_value());
    ASSERT_EQ((*page)->size(), 1u);
    EXPECT_EQ((*page)->front().playerId, me);
    EXPECT_EQ(LeaderboardUtils::KillsFromMetadata((*page)->front().metadata), 6);
    EXPECT_TRUE(log.Contains("GetScores : longestTimeInGame => "));

    // A failed call is an empty list, never none.
    transport_->FailWhen([](const SentRequest& r) { return r.path.find("/v1/leaderboards/") == 0; });
    for (const bool paginated : {false, true}) {
        page.reset();
        // Both reads share this callback, and the reset above makes each pass wait for its own
        // answer.
        const auto done = [&](std::optional<LeaderboardUtils::Entries> entries) { page = entries; };
        if (paginated) LeaderboardUtils::GetPaginatedScores("longestTimeInGame", 10, 10, done);
        else LeaderboardUtils::GetScores("longestTimeInGame", done);
        ASSERT_TRUE(RunUntil([&] { return page.has_value(); }));
        // A set optional holding an empty list means the call was made and failed. Signed out, the
        // same reads give an empty optional instead.
        ASSERT_TRUE(page->has_value());
        EXPECT_TRUE((*page)->empty());
    }
    std::optional<int> found;
    LeaderboardUtils::GetScoresByPlayerIds("longestTimeInGame", {me}, [&](int n) { found = n; });
    ASSERT_TRUE(RunUntil([&] { return found.has_value(); }));
    // The player does have an entry on this board by now, so the zero comes from the dropped
    // request and not from an empty board.
    EXPECT_EQ(*found, 0);
    // An empty function switches the dropping off, because the transport tests it before calling
    // it. The versions request below therefore does reach the backend.
    transport_->FailWhen({});

    LeaderboardUtils::GetVersions("longestTimeInGame");
    Settle();
    EXPECT_TRUE(log.Contains("Error getting versions from leaderboard longestTimeInGame: "));
}

// The whole value has to be a number: "12" gives 12, while "7x" gives 0 and not 7. Text of the
// wrong shape counts as zero kills, so one odd entry does not spoil a list.
TEST_F(ScriptAndLeaderboardTest, KillsMetadataIsReadLeniently) {
    const std::pair<std::string, int> cases[] = {
        {R"({"Kills":"5"})", 5},
        {R"({\"Kills\":\"12\"})", 12},  // backslashes before the quotation marks
        {"", 0},
        {"not json", 0},
        {R"({"Other":"3"})", 0},
        {R"({"Kills":"many"})", 0},
        {R"({"Kills":"7x"})", 0},
        {R"(["Kills"])", 0},
    };
    for (const auto& [text, kills] : cases) EXPECT_EQ(LeaderboardUtils::KillsFromMetadata(text), kills) << text;
}

TEST_F(ScriptAndLeaderboardTest, TheMatchServicesCallsGoThroughTheFacades) {
    // A server of map 0 whose configuration names bot-7.
    PutOperator("serverConfig/0", {{"delayBetweenPlayers", 0}, {"maxPlayerAllowed", 20}, {"maxBotCount", 1},
                                   {"botConfig", {{{"botName", "Robo"}, {"botID", "bot-7"}}}}});
    SignInServerOnly();
    ASSERT_TRUE(Await(services_->RegisterServer({"BigCityMap", 0, "127.0.0.1", 7979, 20, ""})).Ok());
    transport_->Clear();

    OnlineServerMatchServices match;
    match.SetPlayerCount(7, 2);
    match.QueueBotLeaderboardEntry("Daily_longestTimeInGame", "bot-7", 61.5f, 3);
    // Same board and same bot as the entry still waiting, so it is not queued again: the count
    // stays at 1 and the score sent is 61.5, not 99.
    match.QueueBotLeaderboardEntry("Daily_longestTimeInGame", "bot-7", 99.0f, 4);  // already on its way
    EXPECT_EQ(match.QueuedBotEntryCount(), 1u);
    match.SendTheStopWatchTimerValueForBot("InGameLiveLeaderboard", "bot-7", 20.0f, 1);
    Settle();
    EXPECT_EQ(match.QueuedBotEntryCount(), 0u);
    const auto bots = SentTo("/v1/scripts/AddLeaderboardEntry");
    // One request is the daily entry and the other the live-board value; the repeated daily entry
    // added none.
    ASSERT_EQ(bots.size(), 2u);
    // The score 61.5 has an exact float form, so it equals the JSON number after widening. The
    // kills travel as the string "3", not as a number.
    EXPECT_EQ(bots[0].body, (Json{{"leaderboardId", "Daily_longestTimeInGame"},
                                 {"PlayerIdRef", "bot-7"},
                                 {"score", 61.5},
                                 {"metadata", {{"Kills", "3"}}}}));
    // This read goes straight to the backend with the admin token, past the facades, so it shows
    // what was really stored.
    const auto daily = Call("GET", "/v1/leaderboards/Daily_longestTimeInGame/scores", nullptr, adminToken_);
    ASSERT_EQ(daily.body["results"].size(), 1u) << daily.body.dump();
    EXPECT_EQ(LeaderboardUtils::KillsFromMetadata(daily.body["results"][0].value("metadata", "")), 3);

    // The bot leaves: its live entry is found and deleted; an empty id sends nothing.
    match.HandlePlayerCountAndInGameLeaderboard("bot-7");
    match.HandlePlayerCountAndInGameLeaderboard("");
    Settle();
    EXPECT_EQ(SentTo("/v1/scripts/DeleteLeaderboardEntry").size(), 1u);
    const auto live = Call("GET", "/v1/leaderboards/InGameLiveLeaderboard/scores", nullptr, adminToken_);
    EXPECT_TRUE(live.body["results"].empty()) << live.body.dump();
    // The delete is sent only when the lookup finds an entry, so this repeated call leaves the
    // count of delete requests at 1.
    match.HandlePlayerCountAndInGameLeaderboard("bot-7");  // nothing left to delete
    Settle();
    EXPECT_EQ(SentTo("/v1/scripts/DeleteLeaderboardEntry").size(), 1u);
}

}  // namespace
}  // namespace game
