// Matchmaking against a scripted matchmaker: cool-down per map, retries on a full fleet, the
// failures, the wait before the join event, and a single sequence at a time.
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Settings.h"
#include "engine/core/Tasks.h"
#include "engine/services/ServerAssignment.h"
#include "game/online/ClientMatchmaker.h"
#include "game/online/LocalRoundTripTime.h"
#include "game/online/MatchMakingConnector.h"
#include "game/ui/MenuUIHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace game {
namespace {

namespace fs = std::filesystem;
using bm::AssignmentStatus;
using bm::ServiceResult;
using bm::TicketStatus;

// Runs matchmaking sequences from the call to the join event in simulated time, with a fake ticket
// service in place of the network. A test first sets the fake's scripts and any stored disconnect
// time, then starts a sequence and steps the clock. Stepping also drains the task queue, so waits
// of many seconds pass at once. Status texts and joins come back through callbacks and are kept
// with their engine time, view changes in order only, and the tests compare these records. The
// last two tests need no fixture and check plain functions.
ServiceResult<TicketStatus> Assignment(AssignmentStatus status, std::string message = {}, std::string ip = {},
                                       std::optional<uint16_t> port = std::nullopt) {
    bm::ServerAssignment a;
    a.status = status;
    a.message = std::move(message);
    a.ip = std::move(ip);
    a.port = port;
    TicketStatus s;
    s.assignment = a;
    s.text = std::string(bm::ToString(status));
    return ServiceResult<TicketStatus>::Success(s);
}
ServiceResult<TicketStatus> Found(uint16_t port = 7001) {
    return Assignment(AssignmentStatus::Found, "ok", "10.0.0.5", port);
}
ServiceResult<TicketStatus> InProgress() { return Assignment(AssignmentStatus::InProgress); }
// Combines the two things the retry rule looks at, the Failed status and the capacity message;
// with either one changed the answer would be a final failure.
ServiceResult<TicketStatus> Full() {
    return Assignment(AssignmentStatus::Failed, std::string(ClientMatchmaker::kCapacityReachedMessage));
}

// Each created ticket plays the next script; a script's last answer repeats.
class FakeMatchmaker : public bm::MatchmakerService {
public:
    explicit FakeMatchmaker(bm::Tasks& tasks, bm::Clock& clock) : tasks_(tasks), clock_(clock) {}

    bool IsConfigured() const override { return configured; }

    // The request is recorded before the failure check, so refused creations count in requests
    // too. Ids come from the number of recorded requests: the fourth ticket is ticket-4, and
    // clearing requests starts again at ticket-1.
    bm::ServiceCall<std::string> CreateTicket(const bm::TicketRequest& request) override {
        requests.push_back(request);
        createTimes.push_back(clock_.Time());
        // A refused creation returns before a script is taken, so the queue of scripts stays as it
        // was.
        if (createFailure) return bm::ServiceCall<std::string>::Completed(tasks_, *createFailure);
        // Without a script left, the ticket stays in progress for as long as it is polled.
        current_ = scripts.empty() ? std::vector<ServiceResult<TicketStatus>>{InProgress()} : scripts.front();
        if (!scripts.empty()) scripts.pop_front();
        next_ = 0;
        const std::string id = "ticket-" + std::to_string(requests.size());
        return bm::ServiceCall<std::string>::Completed(tasks_, ServiceResult<std::string>::Success(id));
    }
    // The id is ignored: answers come from the script of the ticket created last, which is enough
    // while one ticket is polled at a time.
    bm::ServiceCall<TicketStatus> GetTicketStatus(const std::string&) override {
        pollTimes.push_back(clock_.Time());
        // The index stops at the last answer. With three answers, polls 0, 1 and 2 read them in
        // turn and poll 3 reads the third again. A script needs at least one answer before it is
        // polled, because size() - 1 wraps around on an empty vector.
        const auto answer = current_[std::min(next_, current_.size() - 1)];
        ++next_;
        return bm::ServiceCall<TicketStatus>::Completed(tasks_, answer);
    }
    // Only records the id and reports success; the running script is not changed by a deletion.
    bm::ServiceCall<bm::ServiceNothing> DeleteTicket(const std::string& id) override {
        deleted.push_back(id);
        return bm::ServiceCall<bm::ServiceNothing>::Completed(tasks_,
                                                              ServiceResult<bm::ServiceNothing>::Success({}));
    }

    bool configured = true;
    // While this holds a value every creation fails with it; it is not used up by the first call.
    std::optional<ServiceResult<std::string>> createFailure;
    std::deque<std::vector<ServiceResult<TicketStatus>>> scripts;
    std::vector<bm::TicketRequest> requests;
    std::vector<double> createTimes;
    std::vector<double> pollTimes;
    std::vector<std::string> deleted;

private:
    bm::Tasks& tasks_;
    bm::Clock& clock_;
    std::vector<ServiceResult<TicketStatus>> current_;
    size_t next_ = 0;
};

struct Join {
    std::string port, ip;
    bool spectator;
    int character;
    Map map;
    double time;
};

class MatchmakingTest : public ::testing::Test {
protected:
    static constexpr bm::UtcTime kStart = bm::UtcTime::FromUnixSeconds(1'760'000'000.0);

    // The counter goes up with each fixture built, so tests in one process get separate settings
    // directories and no stored disconnect time leaks from one into the next.
    MatchmakingTest()
        : dir_(fs::temp_directory_path() / ("bm-mm-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "-" + std::to_string(counter_++))),
          settings_(dir_ / "settings.json"),
          tasks_(clock_, 1),
          fake_(tasks_, clock_),
          connector_(tasks_, settings_, &fake_) {
        menu_.Awake();
        menu_.SelectedCharacterIndex = [] { return 4; };
        menu_.ShowStatusText = [this](const std::string& text) { statuses_.push_back({text, clock_.Time()}); };
        // The event is reached through the class and not through menu_, so the subscription has to
        // be ended by hand. The handler captures this fixture and must not outlive it.
        subscription_ = MenuUIHandler::OnJoinButtonCliecked.Subscribe(
            [this](std::string port, std::string ip, bool spectator, int character, Map map) {
                joins_.push_back({port, ip, spectator, character, map, clock_.Time()});
            });
        connector_.Awake();
        // Wall time is derived from engine time at ten million ticks a second: at clock time 2.5
        // it reads kStart plus 25,000,000 ticks. Cool-downs measured on wall time therefore run
        // down as the test steps, independent of the machine's clock.
        connector_.UtcNow = [this] { return bm::UtcTime{kStart.ticks + static_cast<int64_t>(clock_.Time() * 1e7)}; };
        connector_.ChangeView = [this](ScreenName screen) { views_.push_back(screen); };
        connector_.playerInfoSettings.serverDetailList = {{Map::BigCityMap, "big-city"},
                                                          {Map::BeachMap, "beach"},
                                                          {Map::PolyTown, "poly-town"}};
        // Selects the map whose queue and cool-down the tests use unless they assign another one,
        // which is why the requests are expected in the queue "beach".
        connector_.AssignServerDetails(Map::BeachMap);
        connector_.playerProfile = PlayerProfile("Ann#1234", "player-1");
        connector_.InitializeMatchMaker();
    }
    // Unsubscribes before the members are destroyed, as the handler writes into joins_. The error
    // code keeps a failed directory removal from throwing out of the destructor.
    ~MatchmakingTest() override {
        MenuUIHandler::OnJoinButtonCliecked.Unsubscribe(subscription_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Steps engine time in 0.1 s frames, draining the main-thread queue each frame.
    void Step(double seconds) {
        // Adding a half rounds to the nearest whole frame, so 0.2 s gives 2 frames even if the
        // product falls just under 2. Zero or negative times give no frame.
        const int frames = static_cast<int>(seconds * 10.0 + 0.5);
        for (int i = 0; i < frames; ++i) {
            clock_.Advance(0.1);
            // Repeats until a pass reports nothing done, so a task queued by another task still
            // runs in the same frame and does not shift the measured times.
            while (tasks_.Drain() > 0) {
            }
        }
    }
    // Clears finished_ first, so a test that runs several sequences does not read the end of the
    // previous one as its own.
    void Matchmake(bool spectator = true) {
        finished_ = false;
        connector_.Matchmake(spectator, [this] {
            finished_ = true;
            finishTime_ = clock_.Time();
        });
    }
    void StepUntil(double time) { Step(time - clock_.Time()); }
    // Counts back from kStart, not from the current clock, so the given age is exact only before
    // the first step. A negative value puts the disconnect in the future: -3600 is an hour ahead.
    void StoreDisconnect(Map map, double secondsAgo) {
        const bm::UtcTime when{kStart.ticks - static_cast<int64_t>(secondsAgo * 1e7)};
        settings_.SetString(std::string("LastDisconnectTime_") + std::string(MapName(map)), ToLocalRoundTrip(when));
    }
    // Gives the time of the first exact match. A text shown again later does not move it, so tests
    // that run several sequences clear statuses_ in between.
    std::optional<double> StatusTime(const std::string& text) const {
        for (const auto& [t, time] : statuses_) {
            if (t == text) return time;
        }
        return std::nullopt;
    }
    bool HasStatusStartingWith(const std::string& prefix) const {
        for (const auto& s : statuses_) {
            if (s.first.starts_with(prefix)) return true;
        }
        return false;
    }

    static inline int counter_ = 0;
    fs::path dir_;
    bm::Settings settings_;
    // Members are built in this order and destroyed in reverse. The clock must come before the
    // tasks, and both before the fake, which keeps references to them; connector_ comes last of
    // these because it is handed the tasks, the settings and the fake.
    bm::Clock clock_;
    bm::Tasks tasks_;
    FakeMatchmaker fake_;
    MenuUIHandler menu_;
    MatchMakingConnector connector_;
    bm::LogCapture log_;
    bm::EventSubscription subscription_;
    std::vector<std::pair<std::string, double>> statuses_;
    std::vector<Join> joins_;
    std::vector<ScreenName> views_;
    bool finished_ = false;
    double finishTime_ = 0;
};

TEST_F(MatchmakingTest, RejoinDelayPerMap) {
    struct Case {
        const char* name;
        std::optional<double> secondsAgo;  // none: nothing stored
        int expected;
    };
    // The cool-down is 40 s and part seconds round up: after 10 s there are 30 left, and after
    // 39.5 s the remaining 0.5 counts as 1. A time in the future gives 0, not 3640, so a clock
    // that was set back cannot lock the player out for an hour.
    const Case cases[] = {
        {"none stored", std::nullopt, 0}, {"10 s ago", 10.0, 30},   {"39.5 s ago", 39.5, 1},
        {"40 s ago", 40.0, 0},            {"in the future", -3600.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings_.DeleteKey("LastDisconnectTime_BeachMap");
        if (c.secondsAgo) StoreDisconnect(Map::BeachMap, *c.secondsAgo);
        EXPECT_EQ(connector_.ReturnDelayValue(), c.expected);
    }

    // The cool-down belongs to the map left: another map at the same moment waits nothing.
    StoreDisconnect(Map::BeachMap, 10.0);
    EXPECT_EQ(connector_.ReturnDelayValue(), 30);
    connector_.AssignServerDetails(Map::PolyTown);
    EXPECT_EQ(connector_.ReturnDelayValue(), 0);
    EXPECT_TRUE(log_.Contains("[Matchmaker] No Last Disconnect Time found for map PolyTown, using default."));
}

TEST_F(MatchmakingTest, UnreadableStoredDateCountsAsNone) {
    // The text is not in the ISO form the reader expects. It must neither stop the sequence nor
    // hold it up, hence the search has to start within two frames.
    settings_.SetString("LastDisconnectTime_BeachMap", "31/01/2025 18:05");
    EXPECT_EQ(connector_.ReturnDelayValue(), 0);
    Matchmake();
    Step(0.2);
    EXPECT_TRUE(StatusTime("[Matchmaker] Searching...").has_value());
}

TEST_F(MatchmakingTest, OldKeyMovesToTheFirstMapRead) {
    settings_.SetString("LastDisconnectTime", ToLocalRoundTrip(bm::UtcTime{kStart.ticks - 10 * 10'000'000LL}));
    // Writes the old key to disk first. Without this the reopened file would lack the key anyway,
    // and the check below would prove nothing about the move being saved.
    settings_.Save();

    EXPECT_EQ(connector_.ReturnDelayValue(), 30);
    EXPECT_TRUE(log_.Contains("[Matchmaker] Migrated old LastDisconnectTime to map-specific key: LastDisconnectTime_BeachMap"));
    EXPECT_FALSE(settings_.HasKey("LastDisconnectTime"));

    bm::Settings reopened(dir_ / "settings.json");  // the move was saved, not only made in memory
    EXPECT_FALSE(reopened.HasKey("LastDisconnectTime"));
    EXPECT_TRUE(reopened.HasKey("LastDisconnectTime_BeachMap"));

    // The old value can be claimed once only. By now it belongs to BeachMap, so a second map finds
    // nothing, waits nothing and gets no key of its own.
    connector_.AssignServerDetails(Map::PolyTown);
    EXPECT_EQ(connector_.ReturnDelayValue(), 0);
    EXPECT_FALSE(settings_.HasKey("LastDisconnectTime_PolyTown"));
}

TEST_F(MatchmakingTest, FoundServerJoinsAfterCoolDownAndFiveSeconds) {
    StoreDisconnect(Map::BeachMap, 10.0);
    // Three answers at one poll a second put the match about two seconds after the search starts.
    fake_.scripts = {{InProgress(), InProgress(), Found(7001)}};
    Matchmake(true);

    // With 10 of 40 seconds gone, 30 remain. The checks sit one frame either side of that, at 29.9
    // and 30.1 s, so a wait that is too short or too long is caught.
    Step(29.9);
    EXPECT_FALSE(StatusTime("[Matchmaker] Searching...").has_value());
    Step(0.2);
    ASSERT_TRUE(StatusTime("[Matchmaker] Searching...").has_value());
    ASSERT_EQ(fake_.requests.size(), 1u);
    EXPECT_EQ(fake_.requests[0].queueName, "beach");
    EXPECT_EQ(fake_.requests[0].players.at(0).id, "player-1");
    EXPECT_EQ(fake_.requests[0].attributes.at("location"), "asia");

    Step(3.0);
    ASSERT_EQ(fake_.pollTimes.size(), 3u);  // polled at once, then once a second
    // The tolerance is one 0.1 s frame plus a little for floating-point error, since a wait can
    // only end on a frame.
    EXPECT_NEAR(fake_.pollTimes[1] - fake_.pollTimes[0], 1.0, 0.11);
    EXPECT_NEAR(fake_.pollTimes[2] - fake_.pollTimes[1], 1.0, 0.11);
    const auto found = StatusTime("[Matchmaker] Match found! Queued to join...");
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(joins_.empty());

    // Rounded to whole frames this stops 4.8 or 4.9 s after the match, still short of the
    // five-second wait; the next three frames pass it.
    StepUntil(*found + 4.85);
    EXPECT_TRUE(joins_.empty());
    Step(0.3);
    ASSERT_EQ(joins_.size(), 1u);
    EXPECT_NEAR(joins_[0].time - *found, 5.0, 0.11);
    EXPECT_EQ(joins_[0].port, "7001");
    EXPECT_EQ(joins_[0].ip, "10.0.0.5");
    EXPECT_TRUE(joins_[0].spectator);
    EXPECT_EQ(joins_[0].character, 4);
    EXPECT_EQ(joins_[0].map, Map::BeachMap);
    EXPECT_TRUE(StatusTime("[Netcode] Connecting to 10.0.0.5 : 7001...").has_value());
    EXPECT_TRUE(connector_.HasMatchmakingSuccess);
    EXPECT_TRUE(finished_);
    // The connector changes the view only on failure; after a success the join event is its last
    // word.
    EXPECT_TRUE(views_.empty());
}

TEST_F(MatchmakingTest, FullFleetThreeTimesThenFound) {
    // Three retries after the first try make four tickets. The waits add up to about three seconds
    // and the join takes five more, so 12 s covers the run.
    fake_.scripts = {{Full()}, {Full()}, {Full()}, {Found(7002)}};
    Matchmake();
    Step(12.0);
    ASSERT_EQ(joins_.size(), 1u);
    EXPECT_EQ(joins_[0].port, "7002");
    EXPECT_EQ(fake_.requests.size(), 4u);
    // Retries are numbered from zero. The three full answers log 0, 1 and 2; number 3 would need a
    // fourth full answer, and here the fourth ticket finds a server.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(log_.Count("[Matchmaker] Retry " + std::to_string(i) + " of 3"), 1u);
    EXPECT_EQ(log_.Count("[Matchmaker] Retry 3 of 3"), 0u);
}

TEST_F(MatchmakingTest, FullFleetFourTimesReportsTheLastError) {
    fake_.scripts = {{Full()}, {Full()}, {Full()}, {Full()}};
    Matchmake();
    // The four tries fall at about 0, 1, 2 and 3 s and the sequence ends at about 4 s, which
    // leaves time to notice an unwanted fifth try.
    Step(8.0);
    ASSERT_TRUE(finished_);
    ASSERT_EQ(fake_.requests.size(), 4u);
    EXPECT_TRUE(log_.Contains("[Matchmaker] Retry 3 of 3"));
    // Each try that asks for a retry is followed by a second's wait, the last one included.
    for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(fake_.createTimes[i] - fake_.createTimes[i - 1], 1.0, 0.11);
    EXPECT_NEAR(finishTime_ - fake_.createTimes[3], 1.0, 0.11);
    EXPECT_TRUE(joins_.empty());
    const std::string expected = "[Matchmaker] MatchAssignmentError] -  Ticket: ticket-4 - Failed - " +
                                 std::string(ClientMatchmaker::kCapacityReachedMessage);
    EXPECT_TRUE(StatusTime(expected).has_value());
    EXPECT_TRUE(log_.Contains(expected));
    EXPECT_EQ(views_, std::vector<ScreenName>{ScreenName::MainMenuScreen});
    // The failure starts the map's cool-down at the moment it is reported.
    EXPECT_EQ(connector_.ReturnDelayValue(), 40 - static_cast<int>(clock_.Time() - finishTime_));
}

TEST_F(MatchmakingTest, FailuresReturnToMainMenuWithTheirStatus) {
    struct Case {
        const char* name;
        std::optional<ServiceResult<std::string>> createFailure;
        std::vector<ServiceResult<TicketStatus>> script;
        std::string status;
    };
    // The word before the bracket tells the stage that failed: creating the ticket, reading its
    // status, or the assignment itself. The first case can have an empty script because no ticket
    // is created, so nothing is polled.
    const Case cases[] = {
        {"creation refused", ServiceResult<std::string>::Failure("queue closed", 503), {},
         "[Matchmaker] TicketCreationError] - queue closed"},
        {"status refused", std::nullopt, {ServiceResult<TicketStatus>::Failure("timed out after 10000 ms")},
         "[Matchmaker] TicketRetrievalError] - timed out after 10000 ms"},
        {"ticket gone", std::nullopt, {ServiceResult<TicketStatus>::NotFound("no such ticket")},
         "[Matchmaker] TicketRetrievalError] - no such ticket"},
        {"timeout", std::nullopt, {InProgress(), Assignment(AssignmentStatus::Timeout, "no server in time")},
         "[Matchmaker] MatchAssignmentError] -  Ticket: ticket-1 - Timeout - no server in time"},
        {"failed, not capacity", std::nullopt, {Assignment(AssignmentStatus::Failed, "fleet offline")},
         "[Matchmaker] MatchAssignmentError] -  Ticket: ticket-1 - Failed - fleet offline"},
        // A found server without a port cannot be joined; it must not become port 65535.
        {"found without port", std::nullopt, {Assignment(AssignmentStatus::Found, "ok", "10.0.0.5", std::nullopt)},
         "[Matchmaker] MatchAssignmentError] -  Ticket: ticket-1 - Found - the assignment names no port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, and each failure stores a disconnect time. If it stayed,
        // the next case would wait 40 s and not finish in the 3 s stepped below.
        settings_.DeleteKey("LastDisconnectTime_BeachMap");
        statuses_.clear();
        views_.clear();
        joins_.clear();
        // Also brings the fake's ids back to ticket-1, which the expected texts contain.
        fake_.requests.clear();
        // An empty optional here lifts the refusal set by an earlier case.
        fake_.createFailure = c.createFailure;
        fake_.scripts = {c.script};
        Matchmake();
        Step(3.0);
        EXPECT_TRUE(finished_);
        EXPECT_TRUE(StatusTime(c.status).has_value()) << (statuses_.empty() ? "" : statuses_.back().first);
        EXPECT_EQ(fake_.requests.size(), 1u);  // none of these is retried
        EXPECT_TRUE(joins_.empty());
        EXPECT_EQ(views_, std::vector<ScreenName>{ScreenName::MainMenuScreen});
        EXPECT_TRUE(settings_.HasKey("LastDisconnectTime_BeachMap"));
        EXPECT_FALSE(connector_.HasMatchmakingSuccess);
        EXPECT_FALSE(connector_.IsMatchmakeRunning());
    }
}

TEST_F(MatchmakingTest, OneSequenceAtATimeFromStartToJoin) {
    // The second script shows whether a refused call created a ticket after all: it would use up
    // the answer with port 7004, which the last part of the test still needs.
    fake_.scripts = {{Found(7003)}, {Found(7004)}};
    Matchmake();
    bool secondFinished = false;
    connector_.Matchmake(false, [&] { secondFinished = true; });  // during the cool-down wait
    // A refused call runs its callback before it returns, without a frame being stepped, so a
    // caller waiting for the end is never left hanging.
    EXPECT_TRUE(secondFinished);
    EXPECT_EQ(log_.Count("[Matchmaker] Matchmaker is already started..."), 1u);

    Step(1.0);  // found: the ticket client is idle, but the join is still 5 s away
    // The ticket client alone cannot tell whether a sequence is running, as it is done once a
    // server is found. The guard has to cover the wait before the join as well, or a second
    // sequence could start in those five seconds.
    ASSERT_FALSE(connector_.m_Matchmaker->IsMatchmaking());
    connector_.Matchmake(false);
    EXPECT_EQ(log_.Count("[Matchmaker] Matchmaker is already started..."), 2u);

    Step(5.0);
    ASSERT_EQ(joins_.size(), 1u);
    EXPECT_EQ(joins_[0].port, "7003");
    EXPECT_EQ(fake_.requests.size(), 1u);

    Matchmake(false);  // over: a new sequence may start
    // Six seconds are enough because a successful sequence starts no cool-down; otherwise this one
    // would still be waiting.
    Step(6.0);
    ASSERT_EQ(joins_.size(), 2u);
    EXPECT_EQ(joins_[1].port, "7004");
    EXPECT_FALSE(joins_[1].spectator);
}

TEST_F(MatchmakingTest, CancelWhilePollingDeletesTheTicket) {
    fake_.scripts = {{InProgress()}};
    Matchmake();
    Step(2.0);
    ASSERT_TRUE(connector_.m_Matchmaker->IsMatchmaking());
    // Cancelling in the polling phase has to remove the ticket from the service too. Otherwise it
    // is handled like any failure: a status text, the main menu and the end callback.
    connector_.m_Matchmaker->CancelMatchmaking();
    Step(2.0);
    EXPECT_EQ(fake_.deleted, std::vector<std::string>{"ticket-1"});
    EXPECT_TRUE(StatusTime("[Matchmaker] TicketCancellationError] - Cancelled Matchmaking").has_value());
    EXPECT_EQ(views_, std::vector<ScreenName>{ScreenName::MainMenuScreen});
    EXPECT_TRUE(finished_);
    EXPECT_TRUE(joins_.empty());
}

TEST_F(MatchmakingTest, CancelDuringRetryWaitStopsTheRetries) {
    // The second script would find a server, so a retry that ran in spite of the cancellation
    // would show as a second request and later as a join.
    fake_.scripts = {{Full()}, {Found()}};
    Matchmake();
    Step(0.5);  // first try refused for capacity; waiting a second before the next
    ASSERT_EQ(fake_.requests.size(), 1u);
    connector_.m_Matchmaker->CancelMatchmaking();
    // Goes well past the one-second retry wait, so the retry would have started by now.
    Step(2.0);
    EXPECT_EQ(fake_.requests.size(), 1u);
    EXPECT_TRUE(StatusTime("[Matchmaker] TicketCancellationError] - Cancelled Matchmaking").has_value());
    EXPECT_TRUE(joins_.empty());
}

TEST_F(MatchmakingTest, MissingPlayerIdOnlyShowsStatus) {
    // An empty id stops the sequence before any ticket. Unlike the service failures it leaves the
    // view alone and stores no disconnect time, but the end callback still has to run.
    connector_.playerProfile = PlayerProfile("Ann", "");
    Matchmake();
    Step(1.0);
    EXPECT_TRUE(StatusTime("[Matchmaker] Player Id Not Found! Can not start matchmake.").has_value());
    EXPECT_TRUE(fake_.requests.empty());
    EXPECT_TRUE(views_.empty());
    EXPECT_FALSE(settings_.HasKey("LastDisconnectTime_BeachMap"));
    EXPECT_TRUE(finished_);
}

TEST_F(MatchmakingTest, UnlinkedServicesRefuseBeforeSearching) {
    // The fixture has already initialised the matchmaker with the service configured, so this only
    // works if the state is checked again when a sequence starts.
    fake_.configured = false;
    Matchmake();
    Step(1.0);
    EXPECT_TRUE(finished_);
    EXPECT_TRUE(StatusTime("[Matchmaker] Initilizing matchmaker...").has_value());
    EXPECT_FALSE(StatusTime("[Matchmaker] Searching...").has_value());
    EXPECT_TRUE(fake_.requests.empty());
    EXPECT_TRUE(HasStatusStartingWith("[Matchmaker] Initilizing"));
}

TEST(ClientMatchmakerTest, CapacityRetryNeedsFailedStatusAndTheMessageAtTheStart) {
    const std::string capacity(ClientMatchmaker::kCapacityReachedMessage);
    bm::ServerAssignment a;
    a.status = AssignmentStatus::Failed;
    // Text after the message is allowed, text before it is not: the rule compares the beginning,
    // so details added at the end do not prevent a retry.
    a.message = capacity + " (pool beach)";
    EXPECT_TRUE(ClientMatchmaker::DoNeedRetry(a));
    a.message = "error: " + capacity;
    EXPECT_FALSE(ClientMatchmaker::DoNeedRetry(a));
    a.message = capacity;
    // The exact message is not enough with another status; a timeout is final.
    a.status = AssignmentStatus::Timeout;
    EXPECT_FALSE(ClientMatchmaker::DoNeedRetry(a));
}

TEST(LocalRoundTripTimeTest, ReadsBackToTheSameInstant) {
    // The last seven digits are a fraction of a second, 0.1234567. The text must keep all seven,
    // or reading it back would give an earlier instant.
    const bm::UtcTime t{17'600'000'001'234'567LL};
    const std::string text = ToLocalRoundTrip(t);
    // Only the length is compared, as the offset depends on the zone of the machine. It also rules
    // out a short "Z" for UTC in place of a written offset.
    ASSERT_EQ(text.size(), std::string("2025-01-31T18:05:09.1234567+01:00").size()) << text;
    EXPECT_EQ(bm::UtcTime::ParseIso8601(text), t);

    // With a zone east of UTC the stored text carries its offset and still names the same instant.
    const char* oldZone = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = oldZone ? oldZone : "";
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
    // POSIX zone strings count westward, so CET-1 means one hour east of UTC and the offset reads
    // +01:00.
    const std::string east = ToLocalRoundTrip(t);
    // The zone belongs to the whole process, so it is put back before the checks. A variable that
    // was not set is removed again, since an empty TZ is not the same as none.
    if (oldZone) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    EXPECT_TRUE(east.ends_with("+01:00")) << east;
    EXPECT_EQ(bm::UtcTime::ParseIso8601(east), t);
}

}  // namespace
}  // namespace game
