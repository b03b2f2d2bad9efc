// The services client against a real backend on loopback: sign-in and the kept session, records,
// not-found against failure, time-outs, and the calls' answers as the game reads them.
#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Settings.h"
#include "engine/core/Tasks.h"
#include "engine/services/ServerAssignment.h"
#include "engine/services/ServicesClient.h"
#include "services/backend/tests/BackendFixture.h"
#include "services/backend/tests/TestCertificate.h"
#include "services/tokens/ConnectToken.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <thread>

namespace bm {
namespace {

using services::testing::BackendFixture;
using Json = nlohmann::json;

// Gives each test a running backend, a device settings file and a client pointed at that backend's
// port. Tests start a call, pass it to Await, which drains the task queue on the test's own
// thread, and then check the result. They steer the outcome through shared state: env_ stands in
// for the process environment, deviceSettings_ holds address, time-out and install id, and now_ is
// moved forward to age a session.
class ServicesClientTest : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        StartBackend();
        // One answered request first: the backend's stop can miss a listener that has not begun.
        Call("GET", "/v1/players/me");
        deviceSettings_ = std::make_unique<Settings>(dir_ / "device" / "settings.json");
        // The port is known only once the backend has started, and a client takes its
        // configuration when it is made, so this setting has to be written between the two.
        deviceSettings_->SetString(ServicesConfig::kBaseUrlSetting, "http://127.0.0.1:" + std::to_string(port_));
        client_ = MakeClient();
    }
    void TearDown() override {
        // The client goes first, while the fixture it talks to is still whole.
        client_.reset();
        BackendFixture::TearDown();
    }

    // Clients made here share the task queue, the settings and env_, but each has its own session.
    // The lookup searches env_ when it is called, so a credential put there after the client was
    // made is still found. With no transport given, requests go over real HTTP.
    std::unique_ptr<ServicesClient> MakeClient() {
        return std::make_unique<ServicesClient>(tasks_, *deviceSettings_, nullptr, [this](const char* name) -> const char* {
            const auto it = env_.find(name);
            return it == env_.end() ? nullptr : it->second.c_str();
        });
    }

    // Drains the main-thread queue until the call's continuation has run.
    template <typename T>
    ServiceResult<T> Await(ServiceCall<T> call) {
        std::optional<ServiceResult<T>> out;
        // The continuation only gets a reference to the result, so a copy is kept for the caller.
        call.Then([&](ServiceResult<T>& r) { out = r; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!out && std::chrono::steady_clock::now() < deadline) {
            if (tasks_.Drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A wait of more than ten seconds comes back as a failed result, so the caller's own
        // checks report it and the test run does not hang.
        if (!out) return ServiceResult<T>::Failure("the test gave up waiting");
        return *out;
    }

    // Initialize has to come first, since calls on a client without it fail with
    // "not_initialized". A failed sign-in is recorded and yields an empty session, because a
    // helper that returns a value cannot use the ASSERT macros.
    ServicesSession SignInGuest(ServicesClient& client) {
        EXPECT_TRUE(Await(client.Initialize("qa")).Ok());
        auto signedIn = Await(client.SignInAnonymously());
        EXPECT_TRUE(signedIn.Ok()) << signedIn.Error();
        return signedIn.Ok() ? signedIn.Value() : ServicesSession{};
    }

    Clock clock_;
    Tasks tasks_{clock_, 2};
    // A name missing here reads as an unset variable.
    std::map<std::string, std::string> env_;
    std::unique_ptr<Settings> deviceSettings_;
    // Declared after the tasks and settings it refers to, so it would be destroyed before them
    // even without TearDown.
    std::unique_ptr<ServicesClient> client_;
};

// The install id in the device settings is what makes a guest the same player again; the test
// follows it through the file, a second client and the log.
TEST_F(ServicesClientTest, GuestSignInKeepsTheInstallIdAndTheSession) {
    LogCapture log;
    EXPECT_FALSE(client_->IsSignedIn());
    const ServicesSession first = SignInGuest(*client_);
    EXPECT_TRUE(client_->IsSignedIn());
    EXPECT_EQ(first.role, "player");
    EXPECT_FALSE(first.playerId.empty());
    EXPECT_EQ(client_->Session()->playerId, first.playerId);

    const std::string installId = deviceSettings_->GetString(ServicesClient::kInstallIdSetting);
    // An empty id would be found in every log line, so its length is settled before the search
    // below.
    ASSERT_GE(installId.size(), 16u);
    // A second Settings object reads the file itself, so a value held only in memory would not
    // pass.
    Settings reopened(deviceSettings_->File());  // saved, so the next run is the same player
    EXPECT_EQ(reopened.GetString(ServicesClient::kInstallIdSetting), installId);

    // The new client has no session of its own; only the stored install id can lead it back to the
    // same player.
    auto again = MakeClient();
    EXPECT_EQ(SignInGuest(*again).playerId, first.playerId);
    for (const LogLine& line : log.Lines()) EXPECT_EQ(line.text.find(installId), std::string::npos) << line.text;

    auto renamed = Await(client_->UpdatePlayerName("Ann"));
    ASSERT_TRUE(renamed.Ok()) << renamed.Error();
    // The service adds a "#" and a suffix to the name asked for, so only the start can be
    // compared. The open session takes over the full name without a new sign-in.
    EXPECT_TRUE(renamed.Value().starts_with("Ann#"));
    EXPECT_EQ(client_->Session()->playerName, renamed.Value());

    EXPECT_TRUE(Await(client_->SignOut()).Ok());
    EXPECT_FALSE(client_->IsSignedIn());
}

// The two preconditions have separate codes and are checked in order: Initialize first, then a
// session.
TEST_F(ServicesClientTest, CallsBeforeStartOrSignInFailWithoutARequest) {
    auto early = Await(client_->LoadRecords({"UserSkillData"}));
    EXPECT_TRUE(early.IsFailed());
    EXPECT_EQ(early.Code(), "not_initialized");
    EXPECT_FALSE(client_->IsConfigured());

    ASSERT_TRUE(Await(client_->Initialize("qa")).Ok());
    EXPECT_TRUE(client_->IsConfigured());
    auto signedOut = Await(client_->GetScores("InGameLiveLeaderboard"));
    EXPECT_TRUE(signedOut.IsFailed());
    EXPECT_EQ(signedOut.Code(), "not_signed_in");
    // A space and a semicolon are not accepted in an environment name, even on a client that is
    // already initialized.
    EXPECT_TRUE(Await(client_->Initialize("qa; DROP")).IsFailed());
}

// Follows one record through its locks, then checks who may read it. A save without a lock is
// unconditional; a save with one succeeds only while the stored record still carries it.
TEST_F(ServicesClientTest, RecordRoundTripWithWriteLocks) {
    SignInGuest(*client_);
    const Json account = {{"appleUserId", "GuestLoginId"}, {"UserFullName", "GuestABC"}, {"UserEmailAddress", "guest@example.invalid"}};
    auto saved = Await(client_->SaveRecords({{"UserAccountData", account, std::nullopt}}));
    ASSERT_TRUE(saved.Ok()) << saved.Error();
    // A save answers with the new lock of each key written, which the next conditional save has to
    // present.
    const std::string lock = saved.Value().at("UserAccountData");
    ASSERT_FALSE(lock.empty());

    auto loaded = Await(client_->LoadRecords({"UserAccountData", "UserSkillData"}));
    ASSERT_TRUE(loaded.Ok()) << loaded.Error();
    EXPECT_EQ(loaded.Value().at("UserAccountData").value, account);
    EXPECT_EQ(loaded.Value().count("UserSkillData"), 0u);  // missing keys are absent, not an error

    // Loading a single key has no map to leave it out of, so absence is reported as not found.
    auto missing = Await(client_->LoadRecord("UserSkillData"));
    EXPECT_TRUE(missing.IsNotFound()) << missing.Error();
    auto one = Await(client_->LoadRecord("UserAccountData"));
    ASSERT_TRUE(one.Ok());
    EXPECT_EQ(one.Value().writeLock, lock);

    Json changed = account;
    changed["UserFullName"] = "Ann";
    // This save presents the current lock, succeeds and thereby replaces it. The next one presents
    // the same lock again, now outdated, and is turned down with 409, leaving the record as this
    // save wrote it.
    auto current = Await(client_->SaveRecords({{"UserAccountData", changed, lock}}));
    ASSERT_TRUE(current.Ok()) << current.Error();
    auto stale = Await(client_->SaveRecords({{"UserAccountData", account, lock}}));
    EXPECT_TRUE(stale.IsFailed());
    EXPECT_EQ(stale.HttpStatus(), 409);
    EXPECT_EQ(stale.Code(), "conflict");
    EXPECT_EQ(Await(client_->LoadRecord("UserAccountData")).Value().value, changed);  // nothing lost

    // The ampersand and equals sign would start another parameter in a query string, so the key is
    // refused.
    auto badKey = Await(client_->LoadRecords({"UserSkillData&keys=x"}));
    EXPECT_EQ(badKey.Code(), "bad_key");

    // The name is public; the account record is not.
    ASSERT_TRUE(Await(client_->SaveRecords({{"playerName", "Ann", std::nullopt}})).Ok());
    auto other = MakeClient();
    // Both clients share the settings, so without this the second would sign in as the same
    // player. It must happen before that sign-in; the first client keeps its open session and its
    // player id.
    deviceSettings_->DeleteKey(ServicesClient::kInstallIdSetting);
    SignInGuest(*other);
    const std::string me = client_->Session()->playerId;
    auto publicName = Await(other->LoadPublicRecords(me, {"playerName"}));
    ASSERT_TRUE(publicName.Ok()) << publicName.Error();
    EXPECT_EQ(publicName.Value().at("playerName").value, "Ann");
    auto privateRecord = Await(other->LoadPublicRecords(me, {"UserAccountData"}));
    EXPECT_TRUE(privateRecord.IsFailed());
    // Another player's private record is refused with 403 and not passed off as missing, so the
    // caller can tell the two apart.
    EXPECT_EQ(privateRecord.HttpStatus(), 403);
}

// Callers treat "no such score" as a normal answer and "no service" as an error, so the two must
// stay distinct.
TEST_F(ServicesClientTest, NotFoundIsNotAFailureAndAnUnreachableServiceIs) {
    SignInGuest(*client_);
    auto none = Await(client_->GetPlayerScore("Daily_longestTimeInGame"));
    EXPECT_TRUE(none.IsNotFound()) << none.Error();
    auto unknownScript = Await(client_->CallScript("NoSuchScript", Json::object()));
    EXPECT_TRUE(unknownScript.IsNotFound());

    // Stopped only after sign-in: without a session the call would end as "not_signed_in" and
    // never try the network.
    backend_->Stop();
    auto down = Await(client_->GetPlayerScore("Daily_longestTimeInGame"));
    EXPECT_TRUE(down.IsFailed());
    // No HTTP answer arrived, so the status is zero and the code carries the reason.
    EXPECT_EQ(down.HttpStatus(), 0);
    EXPECT_EQ(down.Code(), "unreachable");
    EXPECT_FALSE(down.Error().empty());
}

TEST_F(ServicesClientTest, SlowServiceTimesOut) {
    // A stand-in service that signs in at once and then takes 1.5 s over a page of scores.
    httplib::Server slow;
    // Sign-in is answered without delay, so the short time-out can only strike the scores request.
    slow.Post("/v1/auth/server", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"token":"t0k3n","role":"server","id":"fleet"})", "application/json");
    });
    slow.Get("/v1/leaderboards/InGameLiveLeaderboard/scores", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content("{}", "application/json");
    });
    // Binding before the thread starts makes the port known here, in time for the settings below.
    const int slowPort = slow.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { slow.listen_after_bind(); });

    deviceSettings_->SetString(ServicesConfig::kBaseUrlSetting, "http://127.0.0.1:" + std::to_string(slowPort));
    // Must be set before MakeClient, as the time-out is fixed in the client's configuration at
    // that point.
    deviceSettings_->SetInt(ServicesConfig::kTimeoutSetting, 300);
    auto slowClient = MakeClient();
    ASSERT_EQ(slowClient->Config().timeoutMs, 300);
    Await(slowClient->Initialize("qa"));
    // Set after the client was made, which works because the credential is looked up at sign-in.
    env_[ServicesConfig::kServerCredentialEnv] = settings_.serverCredential;
    ASSERT_TRUE(Await(slowClient->SignInAsServer("fleet-1")).Ok());

    const auto sent = std::chrono::steady_clock::now();
    auto result = Await(slowClient->GetScores("InGameLiveLeaderboard"));
    const auto waited = std::chrono::steady_clock::now() - sent;
    EXPECT_TRUE(result.IsFailed());
    EXPECT_EQ(result.Code(), "timeout");
    EXPECT_EQ(result.Error(), "the services did not answer within 300 ms");
    // The client gives up at 300 ms and the answer would come at 1500 ms. A limit of 1200 ms
    // leaves room for a slow machine and still proves that the client did not wait for the answer.
    EXPECT_LT(waited, std::chrono::milliseconds(1200));

    // Stopping ends the listen call in the thread, so the join can return. A thread must be joined
    // before its object is destroyed, or the program terminates.
    slow.stop();
    serving.join();
}

// An answer nested deeper than any the services send is refused before it is parsed, whatever the
// call: a broken or hostile answer must not exhaust the client's stack.
TEST_F(ServicesClientTest, DeeplyNestedAnswerIsMalformed) {
    // Answers every request with a sign-in body that has a token, role and player id, so the
    // nesting under "x" is what sets it apart from a usable answer.
    struct Canned final : HttpTransport {
        HttpResponse Send(const HttpRequest&) override {
            HttpResponse response;
            response.status = 200;
            // The brackets are balanced, 100,000 opening and as many closing, so the text is
            // well-formed JSON and depth is the reason for refusing it.
            response.body = R"({"token":"t","role":"player","playerId":"p","x":)" + std::string(100'000, '[') +
                            std::string(100'000, ']') + "}";
            return response;
        }
    };
    ServicesClient canned(tasks_, *deviceSettings_, std::make_shared<Canned>(), [](const char*) -> const char* { return nullptr; });
    ASSERT_TRUE(Await(canned.Initialize("qa")).Ok());
    auto result = Await(canned.SignInAnonymously());
    EXPECT_TRUE(result.IsFailed());
    EXPECT_EQ(result.Code(), "malformed");
    // The token stands before the nested part in the text, yet nothing of the answer may be used
    // once it is refused.
    EXPECT_FALSE(canned.IsSignedIn());
}

// Over https the client checks the services' certificate: against the configured CA file it signs
// in, with only the system's authorities a self-signed services certificate is refused.
TEST_F(ServicesClientTest, HttpsChecksTheServicesCertificate) {
    // The plain HTTP backend from SetUp is replaced. The certificate files go into the settings
    // before the new one is built from them.
    backend_.reset();
    const services::testing::TestCertificate cert = services::testing::MakeTestCertificate(dir_);
    settings_.tlsCertificateFile = cert.certificateFile.string();
    settings_.tlsPrivateKeyFile = cert.privateKeyFile.string();
    services::BackendParts parts;
    // The new backend keeps using the test's clock.
    parts.now = [this] { return now_.load(); };
    backend_ = std::make_unique<services::ServicesBackend>(settings_, std::move(parts));
    port_ = backend_->Start();
    // The new backend has its own port, and the scheme changes too. Clients made earlier keep the
    // old address, so the test makes new ones.
    deviceSettings_->SetString(ServicesConfig::kBaseUrlSetting, "https://127.0.0.1:" + std::to_string(port_));

    // No CA file is configured yet, so this client has only the system's store, which does not
    // know the freshly made certificate.
    auto untrusting = MakeClient();
    ASSERT_TRUE(Await(untrusting->Initialize("qa")).Ok());
    auto refused = Await(untrusting->SignInAnonymously());
    EXPECT_TRUE(refused.IsFailed());
    EXPECT_EQ(refused.Error(), "the services' certificate was not accepted");

    // A self-signed certificate is its own authority, so the server's certificate file also serves
    // as the CA file. It is set before MakeClient because the path is part of the configuration.
    env_[ServicesConfig::kCaFileEnv] = cert.certificateFile.string();
    auto trusting = MakeClient();
    EXPECT_EQ(trusting->Config().caFile, cert.certificateFile.string());
    ASSERT_TRUE(Await(trusting->Initialize("qa")).Ok());
    auto signedIn = Await(trusting->SignInAnonymously());
    EXPECT_TRUE(signedIn.Ok()) << signedIn.Error();
    EXPECT_EQ(signedIn.Value().role, "player");
}

// One client tries three times, with no credential, a wrong one and the right one. Each attempt
// looks the credential up anew, and a failed attempt does not block the next.
TEST_F(ServicesClientTest, ServerSignInTakesTheCredentialFromTheEnvironment) {
    ASSERT_TRUE(Await(client_->Initialize("qa")).Ok());
    auto missing = Await(client_->SignInAsServer("fleet-1"));
    EXPECT_EQ(missing.Code(), "no_credential");

    env_[ServicesConfig::kServerCredentialEnv] = "wrong";
    auto refused = Await(client_->SignInAsServer("fleet-1"));
    // A missing credential has its own code, while a wrong one is turned down by the backend with
    // 401 and leaves no session behind.
    EXPECT_EQ(refused.HttpStatus(), 401);
    EXPECT_FALSE(client_->IsSignedIn());

    env_[ServicesConfig::kServerCredentialEnv] = settings_.serverCredential;
    auto server = Await(client_->SignInAsServer("fleet-1"));
    ASSERT_TRUE(server.Ok()) << server.Error();
    EXPECT_EQ(server.Value().role, "server");
    auto count = Await(client_->CallScript("TotalPlayerCount", {{"action", "set"}, {"serverID", 3}, {"newCount", 12}}));
    EXPECT_TRUE(count.Ok()) << count.Error();
}

TEST_F(ServicesClientTest, ExpiredSessionIsDropped) {
    SignInGuest(*client_);
    // Moves the backend's time 25 hours past the sign-in, beyond the session's life, without any
    // real waiting.
    now_ += 25 * services::testing::kHourMs;
    auto late = Await(client_->LoadRecords({"UserSkillData"}));
    EXPECT_EQ(late.HttpStatus(), 401);
    // The client drops its session on the 401 by itself, so the game can see from IsSignedIn that
    // a new sign-in is needed.
    EXPECT_FALSE(client_->IsSignedIn());
}

TEST_F(ServicesClientTest, LeaderboardCallsAsTheGameReadsThem) {
    const std::string me = SignInGuest(*client_).playerId;
    const std::string board = "Daily_longestTimeInGame";
    // The clock counts milliseconds, so this adds 100 s, just more than the 93.5 s claimed below.
    now_ += 100'000;  // a life of 93.5 s needs a session at least that old
    auto added = Await(client_->AddScore(board, 93.5, {{"Kills", "7"}}));
    ASSERT_TRUE(added.Ok()) << added.Error();
    // Ranks start at zero, so the only entry on the board has rank 0.
    EXPECT_EQ(added.Value().rank, 0);

    auto mine = Await(client_->GetPlayerScore(board));
    ASSERT_TRUE(mine.Ok());
    EXPECT_DOUBLE_EQ(mine.Value().score, 93.5);
    // Metadata comes back as JSON text, not as an object, so it is parsed first; the value is
    // still the string "7".
    EXPECT_EQ(Json::parse(mine.Value().metadata).at("Kills"), "7");

    auto page = Await(client_->GetScores(board, 0, 10));
    ASSERT_TRUE(page.Ok()) << page.Error();
    ASSERT_EQ(page.Value().results.size(), 1u);
    EXPECT_EQ(page.Value().results[0].playerId, me);
    auto byIds = Await(client_->GetScoresByPlayerIds(board, {me, "someone-else"}));
    ASSERT_TRUE(byIds.Ok());
    // An id without a score is left out of the answer and does not make the call fail, so the
    // result can be shorter than the list asked for.
    EXPECT_EQ(byIds.Value().size(), 1u);
    auto range = Await(client_->GetPlayerRange(board, 5));
    ASSERT_TRUE(range.Ok()) << range.Error();
    // The range asks for up to 5 neighbours, but the board has one entry, the player's own.
    EXPECT_EQ(range.Value().size(), 1u);
    auto versions = Await(client_->GetVersions(board));
    ASSERT_TRUE(versions.Ok()) << versions.Error();

    EXPECT_TRUE(Await(client_->AddScore(board, -1.0)).IsFailed());  // refused by the service, not hidden
    // The slash and dots could lead to another path if put into a request address, so such a board
    // name is refused.
    EXPECT_EQ(Await(client_->AddScore("../admin", 1.0)).Code(), "bad_board");
}

// MergeDocument takes two groups of fields: the first is written on every merge, the second only
// where the document lacks the field. So the second merge changes the token to "push-2", while
// lastNotified keeps the time from the first.
TEST_F(ServicesClientTest, PushTokenDocumentKeepsItsFirstNotifiedTime) {
    const std::string me = SignInGuest(*client_).playerId;
    auto first = Await(client_->MergeDocument("userTokens", me, {{"token", "push-1"}, {"userId", me}},
                                              {{"lastNotified", "2025-01-29T12:00:00.0000000Z"}}));
    ASSERT_TRUE(first.Ok()) << first.Error();
    auto second = Await(client_->MergeDocument("userTokens", me, {{"token", "push-2"}, {"userId", me}},
                                               {{"lastNotified", "2025-01-30T12:00:00.0000000Z"}}));
    ASSERT_TRUE(second.Ok());
    EXPECT_EQ(second.Value().at("lastNotified"), "2025-01-29T12:00:00.0000000Z");
    auto read = Await(client_->GetDocument("userTokens", me));
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(read.Value().at("token"), "push-2");
    // Reading another player's document is refused with 403, not reported as missing.
    EXPECT_EQ(Await(client_->GetDocument("userTokens", "someone-else")).HttpStatus(), 403);
}

// A server for the queue and map is registered first, so that the ticket has something to be
// assigned to; the player then asks, polls and deletes the ticket.
TEST_F(ServicesClientTest, TicketIsAssignedToTheMapsServer) {
    // Registration goes straight to the backend with a server token, which leaves the client free
    // to be the player.
    const std::string serverToken = SignInServer();
    const auto registered = Call("POST", "/v1/fleet/servers",
                                 {{"queueName", "beach"}, {"map", 1}, {"address", "127.0.0.1"}, {"port", 7101}, {"capacity", 8}},
                                 serverToken);
    ASSERT_EQ(registered.status, 200) << registered.body.dump();

    const std::string me = SignInGuest(*client_).playerId;
    TicketRequest request{{{me}}, "beach", {{"location", "asia"}}};
    auto ticket = Await(client_->CreateTicket(request));
    ASSERT_TRUE(ticket.Ok()) << ticket.Error();

    std::optional<ServerAssignment> assignment;
    // Polls until the assignment is found, at most 20 times. Each turn waits for a full round
    // trip, and an answer may still come without an assignment or with one in another state.
    for (int i = 0; i < 20 && !(assignment && assignment->status == AssignmentStatus::Found); ++i) {
        auto status = Await(client_->GetTicketStatus(ticket.Value()));
        ASSERT_TRUE(status.Ok()) << status.Error();
        assignment = status.Value().assignment;
    }
    ASSERT_TRUE(assignment.has_value());
    EXPECT_EQ(assignment->status, AssignmentStatus::Found);
    EXPECT_EQ(assignment->ip, "127.0.0.1");
    EXPECT_EQ(assignment->port, std::optional<uint16_t>(7101));
    auto deleted = Await(client_->DeleteTicket(ticket.Value()));
    // Both success and not found are accepted here; only a failure is an error.
    EXPECT_FALSE(deleted.IsFailed()) << deleted.Error();
    EXPECT_TRUE(Await(client_->GetTicketStatus("not/a/ticket")).IsFailed());
}

// Walks through a server's life in the fleet: register, report, be listed, leave. It also checks
// that another server's session cannot act for it.
TEST_F(ServicesClientTest, ServerRegistersHeartbeatsAndLeavesTheFleet) {
    ASSERT_TRUE(Await(client_->Initialize("qa")).Ok());
    const FleetRegistration beach{"beach", 1, "127.0.0.1", 7102, 8, ""};
    // Registering needs a session, and the attempt without one leaves no entry: the list later
    // holds exactly one server.
    EXPECT_EQ(Await(client_->RegisterServer(beach)).Code(), "not_signed_in");
    env_[ServicesConfig::kServerCredentialEnv] = settings_.serverCredential;
    ASSERT_TRUE(Await(client_->SignInAsServer("fleet-1")).Ok());

    LogCapture log;
    auto registered = Await(client_->RegisterServer(beach));
    ASSERT_TRUE(registered.Ok()) << registered.Error();
    const FleetServer server = registered.Value();
    EXPECT_FALSE(server.serverId.empty());
    EXPECT_GE(server.heartbeatSeconds, 1);
    // The registration brought an empty key, so the fleet made one: 32 bytes written as 64 hex
    // digits.
    EXPECT_EQ(server.connectKey.size(), 64u);  // the fleet made the key and hands it over once
    for (const LogLine& line : log.Lines()) EXPECT_EQ(line.text.find(server.connectKey), std::string::npos) << line.text;

    // Asks the backend directly as an admin at each use, so the checks see the fleet's own state
    // and not what the client believes.
    auto listed = [&] {
        const auto answer = Call("GET", "/v1/fleet/servers", nullptr, SignInAdmin());
        return answer.body.value("results", Json::array());
    };
    EXPECT_TRUE(Await(client_->HeartbeatServer(server.serverId, 3)).Ok());
    ASSERT_EQ(listed().size(), 1u);
    // The fallback of -1 differs from any real count, so a missing field fails the check.
    EXPECT_EQ(listed()[0].value("playerCount", -1), 3);
    EXPECT_EQ(listed()[0].value("queueName", ""), "beach");

    // Another server session can neither report for this server nor take it out of the fleet.
    auto other = MakeClient();
    ASSERT_TRUE(Await(other->Initialize("qa")).Ok());
    ASSERT_TRUE(Await(other->SignInAsServer("fleet-2")).Ok());
    EXPECT_EQ(Await(other->HeartbeatServer(server.serverId, 0)).HttpStatus(), 403);
    EXPECT_EQ(Await(other->RemoveServer(server.serverId)).HttpStatus(), 403);

    EXPECT_TRUE(Await(client_->RemoveServer(server.serverId)).Ok());
    EXPECT_TRUE(listed().empty());
    // Once removed, the id is unknown, and a late heartbeat gets not found, not a failure.
    EXPECT_TRUE(Await(client_->HeartbeatServer(server.serverId, 1)).IsNotFound());
    // An id that contains a path is refused with its own code.
    EXPECT_EQ(Await(client_->HeartbeatServer("../players", 1)).Code(), "bad_id");
}

// Follows a key the server chose itself: the token a player receives through a ticket must verify
// with that key.
TEST_F(ServicesClientTest, ServerWithItsOwnKeyGetsTicketsSignedWithIt) {
    const std::string key = services::ConnectToken::KeyToHex(services::ConnectToken::GenerateKey());
    ASSERT_TRUE(Await(client_->Initialize("qa")).Ok());
    env_[ServicesConfig::kServerCredentialEnv] = settings_.serverCredential;
    ASSERT_TRUE(Await(client_->SignInAsServer("fleet-1")).Ok());
    // A key that is not hex text is refused, and the same registration with a proper key then goes
    // through.
    EXPECT_EQ(Await(client_->RegisterServer({"beach", 1, "127.0.0.1", 7103, 8, "not-a-key"})).Code(), "bad_key");
    auto registered = Await(client_->RegisterServer({"beach", 1, "127.0.0.1", 7103, 8, key}));
    ASSERT_TRUE(registered.Ok()) << registered.Error();
    // The server already has its key, so the fleet does not send it back.
    EXPECT_TRUE(registered.Value().connectKey.empty());

    // A separate client plays the player, so the first one stays signed in as the server.
    auto player = MakeClient();
    const std::string me = SignInGuest(*player).playerId;
    auto ticket = Await(player->CreateTicket({{{me}}, "beach", {{"location", "asia"}}}));
    ASSERT_TRUE(ticket.Ok()) << ticket.Error();
    std::optional<ServerAssignment> assignment;
    std::string shown;
    for (int i = 0; i < 20 && !(assignment && assignment->status == AssignmentStatus::Found); ++i) {
        auto status = Await(player->GetTicketStatus(ticket.Value()));
        ASSERT_TRUE(status.Ok()) << status.Error();
        assignment = status.Value().assignment;
        shown = status.Value().text;
    }
    ASSERT_TRUE(assignment && assignment->status == AssignmentStatus::Found);
    // The token must match the registered address and port as well as the key. The clock counts
    // milliseconds and is divided by 1000, since Verify is given seconds here.
    const auto check = services::ConnectToken::Verify(assignment->connectToken, *services::ConnectToken::KeyFromHex(key),
                                                      "127.0.0.1", 7103, now_.load() / 1000);
    EXPECT_TRUE(check.Ok()) << services::ConnectToken::ErrorName(check.error);
    // The token names the player who asked for the ticket, so it is tied to that player and not
    // just to the server.
    EXPECT_EQ(check.claims.playerId, me);
    // The ticket's text is what the game logs: the token that admits the player is not in it.
    EXPECT_EQ(shown.find(assignment->connectToken), std::string::npos) << shown;
}

// Crash reports and analytics events carry free-form JSON, so strings, booleans and numbers are
// mixed here; the test checks only that the service takes them under a guest session.
TEST_F(ServicesClientTest, TelemetryIsAccepted) {
    SignInGuest(*client_);
    EXPECT_TRUE(Await(client_->ReportCrash({{"message", "null reference"}, {"fatal", true}})).Ok());
    auto event = Await(client_->SendAnalyticsEvent("match_end", {{"kills", 3}}));
    EXPECT_TRUE(event.Ok()) << event.Error();
}

}  // namespace
}  // namespace bm
