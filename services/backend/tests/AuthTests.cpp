// Sign-in, token checks, roles and environments against a running backend.
#include "BackendFixture.h"

#include "services/backend/DisplayText.h"
#include "services/backend/PlatformVerifier.h"

namespace bm::services::testing {
namespace {

// Signs in over HTTP as player, server or admin and checks the status codes and bodies that later
// calls get. A backend is already running when a test body starts; the rate-limit tests drop it,
// change settings_ and start another. Time-dependent cases move now_, in milliseconds, instead of
// waiting.
class AuthTest : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        StartBackend();
    }
};

// The install id decides the player, while the token belongs to a single sign-in: repeating the id
// gives the same player with a new token.
TEST_F(AuthTest, AnonymousSignInKeepsThePlayerOfAnInstall) {
    const Player first = SignInPlayer("install-aaaaaaaaaaaaaaaa");
    const Player again = SignInPlayer("install-aaaaaaaaaaaaaaaa");
    const Player other = SignInPlayer("install-bbbbbbbbbbbbbbbb");
    EXPECT_EQ(first.id, again.id);
    EXPECT_NE(first.token, again.token);
    EXPECT_NE(first.id, other.id);
    // Names carry the "#dddd" discriminator that display code strips.
    EXPECT_EQ(first.name.size(), std::string("Player#1234").size());
    // "Player" fills indexes 0 to 5, so the separator sits at 6 and four characters follow, 11 in
    // all.
    EXPECT_EQ(first.name[6], '#');
}

TEST_F(AuthTest, RefusesMissingWrongAndExpiredTokens) {
    const Player player = SignInPlayer("install-aaaaaaaaaaaaaaaa");
    // A bare client leaves the Authorization header to the test: the first request sends none, the
    // second sends a valid token under the wrong scheme.
    httplib::Client raw("127.0.0.1", port_);
    EXPECT_EQ(raw.Get("/v1/players/me")->status, 401);
    EXPECT_EQ(raw.Get("/v1/players/me", {{"Authorization", "Basic " + player.token}})->status, 401);
    // One extra character must spoil the token; the unchanged token on the next line shows that
    // the token itself was still good.
    EXPECT_EQ(Call("GET", "/v1/players/me", nullptr, player.token + "x").status, 401);
    EXPECT_EQ(Call("GET", "/v1/players/me", nullptr, player.token).status, 200);
    // Moves the clock by exactly the session lifetime, seconds turned into milliseconds, so a
    // session has to count as expired at its end and not only after it.
    now_ += settings_.sessionTtlSeconds * 1000;
    const Answer expired = Call("GET", "/v1/players/me", nullptr, player.token);
    EXPECT_EQ(expired.status, 401);
    // The status matches that of an unknown token, so the message is what tells the client its
    // session ran out.
    EXPECT_EQ(expired.body["message"], "token expired");
}

TEST_F(AuthTest, SignOutEndsTheSession) {
    const Player player = SignInPlayer("install-aaaaaaaaaaaaaaaa");
    EXPECT_EQ(Call("POST", "/v1/auth/signout", nullptr, player.token).status, 200);
    EXPECT_EQ(Call("GET", "/v1/players/me", nullptr, player.token).status, 401);
}

// Status 400 stands for a request that is malformed or names an unknown environment, 401 for a
// well-formed one whose proof does not hold.
TEST_F(AuthTest, RefusesBadSignIns) {
    struct Case {
        const char* path;
        Json body;
        int status;
    };
    // The empty credential must fail like a wrong guess. The admin row sends the valid server
    // credential, which must not open another role.
    const Case cases[] = {
        {"/v1/auth/anonymous", {{"environment", "qa"}, {"installId", "short"}}, 400},
        {"/v1/auth/anonymous", {{"environment", "staging"}, {"installId", "install-aaaaaaaaaaaaaaaa"}}, 400},
        {"/v1/auth/anonymous", {{"installId", "install-aaaaaaaaaaaaaaaa"}}, 400},
        {"/v1/auth/server", {{"environment", "qa"}, {"credential", "guess"}}, 401},
        {"/v1/auth/server", {{"environment", "qa"}, {"credential", ""}}, 401},
        {"/v1/auth/admin", {{"environment", "qa"}, {"credential", settings_.serverCredential}}, 401},
        {"/v1/auth/platform",
         {{"environment", "qa"}, {"provider", "playgames"}, {"accountId", "acc-1"}, {"code", "123.abcd"}}, 401},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("POST", c.path, c.body).status, c.status) << c.body.dump();
}

TEST_F(AuthTest, PlatformSignInChecksTheSignedCode) {
    // Codes expire in whole Unix seconds while now_ counts milliseconds, hence the division; the
    // code lives for 600 seconds.
    const int64_t expires = now_ / 1000 + 600;
    const std::string code = DevPlatformVerifier::MakeCode(settings_.devPlatformKey, "playgames", "acc-1", expires);
    const Json body = {{"environment", "qa"}, {"provider", "playgames"}, {"accountId", "acc-1"}, {"code", code}};
    const Answer first = Call("POST", "/v1/auth/platform", body);
    ASSERT_EQ(first.status, 200) << first.body.dump();
    // The code can be used again while it lives, and the same account leads to the same player.
    EXPECT_EQ(Call("POST", "/v1/auth/platform", body).body["playerId"], first.body["playerId"]);
    Json otherAccount = body;
    otherAccount["accountId"] = "acc-2";
    EXPECT_EQ(Call("POST", "/v1/auth/platform", otherAccount).status, 401) << "a code proves one account";
    // 601 seconds puts the clock at least one second past the expiry, whatever the division above
    // cut off.
    now_ += 601'000;
    EXPECT_EQ(Call("POST", "/v1/auth/platform", body).status, 401) << "expired code";
}

// The server adds the discriminator itself: "Nova" is stored as four letters, '#' and four more
// characters, nine in all. A requested name that already contains '#' is therefore refused.
TEST_F(AuthTest, NameUpdateAddsADiscriminator) {
    const Player player = SignInPlayer("install-aaaaaaaaaaaaaaaa");
    const Answer set = Call("PUT", "/v1/players/me/name", {{"name", "Nova"}}, player.token);
    ASSERT_EQ(set.status, 200);
    const std::string name = set.body["playerName"];
    EXPECT_TRUE(name.starts_with("Nova#")) << name;
    EXPECT_EQ(name.size(), 9u);
    // Reads the name back to show that it was stored and not merely echoed in the answer.
    EXPECT_EQ(Call("GET", "/v1/players/me", nullptr, player.token).body["playerName"], name);
    EXPECT_EQ(Call("PUT", "/v1/players/me/name", {{"name", "a#b"}}, player.token).status, 400);
    EXPECT_EQ(Call("PUT", "/v1/players/me/name", {{"name", std::string(51, 'x')}}, player.token).status, 400);
}

// A name that looks like another (hidden characters) or turns the text around it must not be stored,
// neither as the account name nor as the public playerName record.
TEST_F(AuthTest, NamesRefuseInvisibleAndDirectionCharacters) {
    const Player player = SignInPlayer("install-aaaaaaaaaaaaaaaa");
    struct Case {
        const char* what;
        std::string name;
        bool accepted;
    };
    // The accepted rows keep the check from passing by refusing all non-ASCII text. The direction
    // override literal is split in two because a hex escape takes in every hex digit after it, and
    // the 'a' of "avoN" would be one.
    const Case cases[] = {
        {"plain", "Nova", true},
        {"accents and CJK", "Zoë 星", true},
        {"emoji", "Nova \xF0\x9F\x94\xA5", true},
        {"tab", "No\tva", false},
        {"C1 control", "Nova\xC2\x85", false},
        {"right-to-left override", "\xE2\x80\xAE" "avoN", false},
        {"left-to-right isolate", "\xE2\x81\xA6Nova", false},
        {"right-to-left mark", "Nova\xE2\x80\x8F", false},
        {"zero-width space", "No\xE2\x80\x8Bva", false},
        {"zero-width joiner", "Nova\xE2\x80\x8D", false},
        {"byte order mark", "\xEF\xBB\xBFNova", false},
        {"soft hyphen", "No\xC2\xADva", false},
        {"Hangul filler", "\xE3\x85\xA4", false},
        {"variation selector", "Nova\xEF\xB8\x8F", false},
        {"tag character", "Nova\xF3\xA0\x80\x81", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("PUT", "/v1/players/me/name", {{"name", c.name}}, player.token).status, c.accepted ? 200 : 400)
            << c.what;
        // Saves the same name as a record, this time with the discriminator supplied by the
        // client, since this route takes the value whole. Both routes must reach the same verdict,
        // or a refused name could still be published through the other one.
        const Json save = {{"items", {{{"key", "playerName"}, {"value", c.name + "#1234"}}}}};
        EXPECT_EQ(Call("POST", "/v1/cloudsave/items", save, player.token).status, c.accepted ? 200 : 400) << c.what;
    }
    // Malformed UTF-8 cannot reach the check through the JSON parser, but the check refuses it too.
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "abc\xE2\x80"}) {
        // In order: an overlong form of '/', a surrogate half, a code point above U+10FFFF and a
        // sequence cut short.
        EXPECT_FALSE(IsDisplaySafeText(bad)) << bad;
    }
    EXPECT_TRUE(IsDisplaySafeText("Player#1234"));
}

// Tokens here are valid, so a refusal is 403 and not 401: the caller is known but has the wrong
// role.
TEST_F(AuthTest, RolesGateTheirCalls) {
    const Player player = SignInPlayer("install-aaaaaaaaaaaaaaaa");
    const std::string server = SignInServer();
    const std::string admin = SignInAdmin();
    struct Case {
        const char* what;
        std::string method;
        std::string path;
        Json body;
        std::string token;
        int status;
    };
    // Roles are not ranked: an admin may not set a player count, although a server may. The two
    // rows expecting 200 repeat calls refused above, which shows that the role caused those
    // refusals and not the body.
    const Case cases[] = {
        {"player sets a count", "POST", "/v1/scripts/TotalPlayerCount", {{"action", "set"}, {"serverID", 1}, {"newCount", 3}}, player.token, 403},
        {"player resets a count", "POST", "/v1/scripts/TotalPlayerCount", {{"action", "reset"}, {"serverID", 1}}, player.token, 403},
        {"player resets a board", "POST", "/v1/scripts/ResetLeaderboard", {{"leaderboardId", "longestTimeInGame"}}, player.token, 403},
        {"server resets a board", "POST", "/v1/scripts/ResetLeaderboard", {{"leaderboardId", "longestTimeInGame"}}, server, 403},
        {"player posts a bot entry", "POST", "/v1/scripts/AddLeaderboardEntry",
         {{"leaderboardId", "InGameLiveLeaderboard"}, {"PlayerIdRef", "bot-1"}, {"score", 5.0}}, player.token, 403},
        {"player writes operator data", "PUT", "/v1/admin/operator/gameVersion",
         {{"latestGameVersion", "1"}, {"downtimeMessage", ""}, {"isDowntimeScheduled", false}, {"isForceUpdateRequired", false}}, player.token, 403},
        {"server writes operator data", "PUT", "/v1/admin/operator/dayNightCycle", {{"startTime", 1.0}, {"minuteDuration", 2.0}}, server, 403},
        {"player registers a server", "POST", "/v1/fleet/servers",
         {{"queueName", "q"}, {"address", "127.0.0.1"}, {"port", 7000}, {"capacity", 4}}, player.token, 403},
        {"player reads server config", "POST", "/v1/scripts/NewServerGameConfig", {{"action", "get"}, {"serverIDValue", 0}}, player.token, 403},
        {"server saves player records", "POST", "/v1/cloudsave/items", {{"items", {{{"key", "playerName"}, {"value", "x"}}}}}, server, 403},
        {"admin sets a count", "POST", "/v1/scripts/TotalPlayerCount", {{"action", "set"}, {"serverID", 1}, {"newCount", 3}}, admin, 403},
        {"server sets a count", "POST", "/v1/scripts/TotalPlayerCount", {{"action", "set"}, {"serverID", 1}, {"newCount", 3}}, server, 200},
        {"admin resets a board", "POST", "/v1/scripts/ResetLeaderboard", {{"leaderboardId", "longestTimeInGame"}}, admin, 200},
    };
    for (const Case& c : cases) {
        const Answer a = Call(c.method, c.path, c.body, c.token);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.dump();
    }
}

// The same install id signs in to both environments and gets two players. Later calls name no
// environment, so it has to come from the session behind the token.
TEST_F(AuthTest, EnvironmentsAreKeptApart) {
    const Player qa = SignInPlayer("install-aaaaaaaaaaaaaaaa", "qa");
    const Player prod = SignInPlayer("install-aaaaaaaaaaaaaaaa", "production");
    EXPECT_NE(qa.id, prod.id);
    // Must succeed, because the empty results below prove nothing unless a record exists in the
    // other environment.
    ASSERT_EQ(Call("POST", "/v1/cloudsave/items", {{"items", {{{"key", "playerName"}, {"value", "Q"}}}}}, qa.token).status, 200);
    const Answer prodLoad = Call("GET", "/v1/cloudsave/items?keys=playerName", nullptr, prod.token);
    EXPECT_TRUE(prodLoad.body["results"].empty());
    // Asks for the qa player by id with a production token; knowing the id must not reach across
    // environments.
    const Answer prodPublic = Call("GET", "/v1/cloudsave/public/" + qa.id + "?keys=playerName", nullptr, prod.token);
    EXPECT_TRUE(prodPublic.body["results"].empty());
}

TEST_F(AuthTest, RateLimitRefusesABurstPastTheBucket) {
    // The backend from SetUp runs with the earlier limits, so it is dropped before settings_
    // changes and a new one is started.
    backend_.reset();
    settings_.rateLimitPerSecond = 1;
    settings_.rateLimitBurst = 3;
    StartBackend();
    const Player player = SignInPlayer("install-aaaaaaaaaaaaaaaa");
    int refused = 0;
    // Each 429 adds one. Of the bucket's three tokens two are left after the sign-in, so two calls
    // pass and three of the five are refused. This relies on now_ standing still, as elapsed time
    // refills the bucket.
    for (int i = 0; i < 5; ++i) refused += Call("GET", "/v1/players/me", nullptr, player.token).status == 429;
    EXPECT_EQ(refused, 3);  // three in the address's bucket, and the sign-in took one
    // Two seconds at one token per second are more than enough for the single call that follows.
    now_ += 2000;
    EXPECT_EQ(Call("GET", "/v1/players/me", nullptr, player.token).status, 200);
}

// The bucket is checked before the token is looked up and before a sign-in does any work, so
// guessing tokens or creating accounts in a loop is throttled like any other flood.
TEST_F(AuthTest, RateLimitThrottlesBadTokensAndSignInsBeforeAuthentication) {
    backend_.reset();
    settings_.rateLimitPerSecond = 1;
    settings_.rateLimitBurst = 4;
    StartBackend();
    std::vector<int> statuses;
    // Each guess is a different token, yet the fifth is refused, so the bucket cannot be kept per
    // token. The change from 401 to 429 shows that the limit is checked first.
    for (int i = 0; i < 6; ++i) statuses.push_back(Call("GET", "/v1/players/me", nullptr, "guess-" + std::to_string(i)).status);
    EXPECT_EQ(statuses, (std::vector<int>{401, 401, 401, 401, 429, 429}));
    now_ += 2000;  // two tokens back
    const Json signIn = {{"environment", "qa"}, {"installId", "install-cccccccccccccccc"}};
    // The two calls refused above left no debt: both refilled tokens are there for these sign-ins,
    // and the third finds the bucket empty.
    EXPECT_EQ(Call("POST", "/v1/auth/anonymous", signIn).status, 200);
    EXPECT_EQ(Call("POST", "/v1/auth/anonymous", signIn).status, 200);
    const Answer refused = Call("POST", "/v1/auth/anonymous", signIn);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body["error"], "rate_limited");
}

TEST_F(AuthTest, RefusesOversizedBodies) {
    const Player player = SignInPlayer("install-aaaaaaaaaaaaaaaa");
    // The value alone is as long as the limit, so the JSON around it pushes the body over. The
    // player signs in first, so that size is the reason for the refusal.
    const Json big = {{"items", {{{"key", "playerName"}, {"value", std::string(settings_.maxBodyBytes, 'x')}}}}};
    EXPECT_EQ(Call("POST", "/v1/cloudsave/items", big, player.token).status, 413);
}

}  // namespace
}  // namespace bm::services::testing
