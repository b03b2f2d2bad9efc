// Fleet and matchmaker: tickets go to a fresh server of their queue with room, with a connect
// token that the server's key verifies; owners only; the launcher is asked when nothing has room.
#include "BackendFixture.h"

#include "services/tokens/ConnectToken.h"

namespace bm::services::testing {
namespace {

// Plays a game server and its players against the backend, with a fake launcher in place of real
// processes. A server registers under a queue and gets a connect key, a player opens a ticket for
// that queue, and polling the ticket gives an address and a token signed with that server's key.
// When no server has room, the backend turns to the launcher, whose answer decides whether the
// ticket waits or fails. The fake is shared with the backend's housekeeping thread, hence its lock
// and its atomic flag.
class FakeLauncher final : public ServerLauncher {
public:
    // Housekeeping asks too, from its own thread.
    bool EnsureStarting(const std::string& queue, int64_t) override {
        std::lock_guard lock(mutex);
        requested.push_back(queue);
        return canStart;
    }
    // Looks through everything asked so far. Housekeeping can add requests at moments a test does
    // not control, so tests check that a queue is present or absent, not how often it was asked
    // for.
    bool WasAskedFor(const std::string& queue) {
        std::lock_guard lock(mutex);
        return std::find(requested.begin(), requested.end(), queue) != requested.end();
    }
    void NoteServer(uint16_t, int64_t, int64_t) override {}
    void Tick(int64_t) override {}

    // Tests change this without taking the mutex while another thread may be in EnsureStarting, so
    // it has to be atomic.
    std::atomic<bool> canStart = true;
    std::mutex mutex;
    std::vector<std::string> requested;
};

class MatchmakerTest : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        auto launcher = std::make_unique<FakeLauncher>();
        // The raw pointer has to be taken before the unique_ptr is moved into parts; afterwards
        // launcher is null.
        launcher_ = launcher.get();
        BackendParts parts;
        parts.launcher = std::move(launcher);
        StartBackend(std::move(parts));
        player_ = SignInPlayer("install-aaaaaaaaaaaaaaaa");
        server_ = SignInServer();
    }

    // Returns the registration answer, which holds serverId and, as no key is sent here, the
    // connectKey made for this server. It uses EXPECT because a gtest ASSERT cannot be used in a
    // function that returns a value.
    Json Register(const std::string& queue, uint16_t port, int capacity, const std::string& token) {
        const Answer a = Call("POST", "/v1/fleet/servers",
                              {{"queueName", queue}, {"map", 1}, {"address", "127.0.0.1"}, {"port", port}, {"capacity", capacity}}, token);
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body;
    }
    // Opens a ticket for the player alone and returns its id, or an empty string if the answer has
    // none.
    std::string Ticket(const Player& p, const std::string& queue) {
        const Answer a = Call("POST", "/v1/matchmaker/tickets",
                              {{"players", {{{"id", p.id}}}}, {"queueName", queue}, {"attributes", {{"location", "asia"}}}}, p.token);
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body.value("id", "");
    }
    // A ticket that waits can turn to Found between two polls, so tests poll again after changing
    // the load or the clock.
    Json Poll(const Player& p, const std::string& ticket) {
        return Call("GET", "/v1/matchmaker/tickets/" + ticket, nullptr, p.token).body;
    }

    // Not owned: the unique_ptr went into StartBackend, so this pointer is good only while its
    // owner there lives.
    FakeLauncher* launcher_ = nullptr;
    Player player_;
    std::string server_;
};

TEST_F(MatchmakerTest, ATokenNeverLivesLongerThanServersAccept) {
    // A day is far above the limit this test expects. The backend is restarted so that it runs
    // with the new value.
    settings_.connectTokenSeconds = 24 * 3600;
    RestartBackend();
    player_ = SignInPlayer("install-aaaaaaaaaaaaaaaa");
    server_ = SignInServer();
    const Json beach = Register("beach-queue", 7001, 4, server_);
    const Json found = Poll(player_, Ticket(player_, "beach-queue"));
    ASSERT_EQ(found["status"], "Found") << found.dump();
    const auto key = ConnectToken::KeyFromHex(beach["connectKey"].get<std::string>());
    ASSERT_TRUE(key);
    // Token times are Unix seconds while now_ is in milliseconds, hence the division.
    const auto check = ConnectToken::Verify(found["connectToken"].get<std::string>(), *key, "127.0.0.1", 7001, now_ / 1000);
    ASSERT_TRUE(check.Ok()) << ConnectToken::ErrorName(check.error);
    // The expiry is cut to kMaxConnectTokenSeconds from now; the 24 hours of the setting do not
    // reach the token.
    EXPECT_EQ(check.claims.expiresAtUnix, now_ / 1000 + kMaxConnectTokenSeconds);
}

TEST_F(MatchmakerTest, AssignsTheRightQueuesServerWithRoomAndSignsAToken) {
    // A capacity of 1 means the first assignment fills this server, which the end of the test
    // relies on.
    const Json beach = Register("beach-queue", 7001, 1, server_);
    const Json city = Register("city-queue", 7002, 8, SignInServer());
    const std::string ticket = Ticket(player_, "beach-queue");
    const Json found = Poll(player_, ticket);
    ASSERT_EQ(found["status"], "Found") << found.dump();
    EXPECT_EQ(found["address"], "127.0.0.1");
    EXPECT_EQ(found["port"], 7001);

    const auto beachKey = ConnectToken::KeyFromHex(beach["connectKey"].get<std::string>());
    const auto cityKey = ConnectToken::KeyFromHex(city["connectKey"].get<std::string>());
    ASSERT_TRUE(beachKey && cityKey);
    const std::string token = found["connectToken"];
    const auto check = ConnectToken::Verify(token, *beachKey, "127.0.0.1", 7001, now_ / 1000);
    ASSERT_TRUE(check.Ok()) << ConnectToken::ErrorName(check.error);
    EXPECT_EQ(check.claims.playerId, player_.id);
    // Address, port and time are all correct here and only the key differs, so the signature alone
    // must make this fail.
    EXPECT_FALSE(ConnectToken::Verify(token, *cityKey, "127.0.0.1", 7001, now_ / 1000).Ok());
    // The check is made at the exact second of expiry, so a token is good up to that second but
    // not in it.
    EXPECT_EQ(ConnectToken::Verify(token, *beachKey, "127.0.0.1", 7001, now_ / 1000 + settings_.connectTokenSeconds).error,
              ConnectTokenError::Expired);

    // The one slot is reserved now: the next player of that queue finds no room and no launch.
    launcher_->canStart = false;
    const Player second = SignInPlayer("install-bbbbbbbbbbbbbbbb");
    const Json full = Poll(second, Ticket(second, "beach-queue"));
    // With canStart false the ticket fails at once; with true it would stay InProgress, as in the
    // heartbeat test. No heartbeat has reported a player, so the slot is taken by the assignment
    // itself.
    EXPECT_EQ(full["status"], "Failed");
    EXPECT_EQ(full["message"], settings_.capacityMessage);
    EXPECT_FALSE(full.contains("port"));
}

TEST_F(MatchmakerTest, HeartbeatsKeepServersAliveAndReportLoad) {
    const Json reg = Register("beach-queue", 7001, 2, server_);
    const std::string id = reg["serverId"];
    // One second short of stale, so the server is still known and its heartbeat is accepted.
    now_ += (settings_.serverStaleSeconds - 1) * 1000;
    ASSERT_EQ(Call("POST", "/v1/fleet/servers/" + id + "/heartbeat", {{"playerCount", 2}}, server_).status, 200);
    // Full by its own count: the launcher is asked for another server, the ticket waits.
    const std::string ticket = Ticket(player_, "beach-queue");
    const Json waiting = Poll(player_, ticket);
    EXPECT_EQ(waiting["status"], "InProgress");
    EXPECT_TRUE(launcher_->WasAskedFor("beach-queue"));
    EXPECT_FALSE(launcher_->WasAskedFor("city-queue"));
    ASSERT_EQ(Call("POST", "/v1/fleet/servers/" + id + "/heartbeat", {{"playerCount", 1}}, server_).status, 200);
    // The count fell from 2 to 1 on a server with room for 2, so the same waiting ticket gets the
    // free slot without being opened again.
    EXPECT_EQ(Poll(player_, ticket)["status"], "Found");

    // A server that stops beating is not used.
    const Player second = SignInPlayer("install-bbbbbbbbbbbbbbbb");
    now_ += (settings_.serverStaleSeconds + 1) * 1000;
    EXPECT_EQ(Poll(second, Ticket(second, "beach-queue"))["status"], "InProgress");
    // And a ticket that waits too long times out.
    const std::string late = Ticket(second, "beach-queue");
    // The clock passes the ticket's own limit by one second, and the next poll reports Timeout
    // instead of InProgress.
    now_ += (settings_.ticketTimeoutSeconds + 1) * 1000;
    EXPECT_EQ(Poll(second, late)["status"], "Timeout");
}

TEST_F(MatchmakerTest, OnlyOwnersTouchTheirTicketsAndServers) {
    const Json reg = Register("beach-queue", 7001, 2, server_);
    const std::string otherServer = SignInServer();
    // A second server session is valid in itself but did not register this server, so it gets 403.
    EXPECT_EQ(Call("POST", "/v1/fleet/servers/" + reg["serverId"].get<std::string>() + "/heartbeat", {{"playerCount", 0}}, otherServer).status, 403);
    EXPECT_EQ(Call("POST", "/v1/fleet/servers", {{"queueName", "beach-queue"}, {"address", "127.0.0.1"}, {"port", 7001}, {"capacity", 2}},
                   otherServer).status, 409) << "a live endpoint cannot be taken over";

    const Player other = SignInPlayer("install-bbbbbbbbbbbbbbbb");
    const std::string ticket = Ticket(player_, "beach-queue");
    // Another player's ticket answers 404, the same as a deleted one below, so the status does not
    // tell that it exists.
    EXPECT_EQ(Call("GET", "/v1/matchmaker/tickets/" + ticket, nullptr, other.token).status, 404);
    EXPECT_EQ(Call("DELETE", "/v1/matchmaker/tickets/" + ticket, nullptr, other.token).status, 404);
    // A player can open a ticket only in its own name: the id in the body must belong to the
    // token.
    EXPECT_EQ(Call("POST", "/v1/matchmaker/tickets", {{"players", {{{"id", other.id}}}}, {"queueName", "beach-queue"}}, player_.token).status, 403);
    // The owner's delete still succeeds, so the refused delete by the other player left the ticket
    // in place.
    EXPECT_EQ(Call("DELETE", "/v1/matchmaker/tickets/" + ticket, nullptr, player_.token).status, 200);
    EXPECT_EQ(Call("GET", "/v1/matchmaker/tickets/" + ticket, nullptr, player_.token).status, 404);
}

TEST_F(MatchmakerTest, RegistrationWithItsOwnKeyGetsNoKeyBack) {
    const ConnectKey key = ConnectToken::GenerateKey();
    const Answer a = Call("POST", "/v1/fleet/servers",
                          {{"queueName", "city-queue"}, {"address", "127.0.0.1"}, {"port", 7005}, {"capacity", 4},
                           {"connectKey", ConnectToken::KeyToHex(key)}}, server_);
    ASSERT_EQ(a.status, 200);
    // The server already holds this key, so the answer does not repeat it; Register, which sends
    // none, reads its key from this field.
    EXPECT_FALSE(a.body.contains("connectKey"));
    const Json found = Poll(player_, Ticket(player_, "city-queue"));
    // The token verifies with the key the server brought, so the backend signs with that one and
    // not with one of its own.
    EXPECT_TRUE(ConnectToken::Verify(found["connectToken"].get<std::string>(), key, "127.0.0.1", 7005, now_ / 1000).Ok());
    // Each body is wrong in one field: port 0, a blank in the queue name, capacity 0, and a
    // connectKey too short to be a key.
    for (const Json& bad : {Json{{"queueName", "q"}, {"address", "127.0.0.1"}, {"port", 0}, {"capacity", 4}},
                            Json{{"queueName", "q w"}, {"address", "127.0.0.1"}, {"port", 7006}, {"capacity", 4}},
                            Json{{"queueName", "q"}, {"address", "127.0.0.1"}, {"port", 7006}, {"capacity", 0}},
                            Json{{"queueName", "q"}, {"address", "127.0.0.1"}, {"port", 7006}, {"capacity", 4}, {"connectKey", "abc"}}}) {
        EXPECT_EQ(Call("POST", "/v1/fleet/servers", bad, server_).status, 400) << bad.dump();
    }
}

}  // namespace
}  // namespace bm::services::testing
