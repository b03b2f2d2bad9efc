// Sign-in flows and their notices against a real backend, the notice-read date and the
// player-name helpers.
#include "game/online/AuthenticationUtils.h"
#include "game/online/tests/OnlineFixture.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

namespace game {
namespace {

using testing::Json;
using testing::SentRequest;

// Runs the sign-in helpers against the fixture's backend and checks what a player would notice:
// the notices shown, the status lines, the stored account record and the start of a login. The
// sign-in calls are asynchronous, so a test passes a callback that sets a flag and runs the loop
// until it is set. Requests can be made to fail through the transport, and the hooks are replaced
// by lambdas that record their calls. The name helpers need no backend and are tested without the
// fixture.
class AuthenticationTest : public testing::OnlineFixture {
protected:
    void AddNotice(const std::string& playerId, const std::string& caseId) {
        const auto a = Call("POST", "/v1/admin/notices",
                            {{"playerId", playerId}, {"caseId", caseId}, {"message", "Removed"}, {"projectId", "bm"}, {"type", "dsa"}},
                            adminToken_);
        ASSERT_EQ(a.status, 200) << a.body.dump();
    }
    // One entry for each call of the hook, so the outer size counts popups and the inner one
    // notices.
    std::vector<std::vector<bm::AccountNotice>> shown_;
};

TEST(AuthenticationNamesTest, NameHelpers) {
    // The results fit cutting five characters off the end: "Anna#1234" leaves "Anna", and "A#123",
    // exactly five long, leaves nothing. With the limit on, 20 letters become 14 and three dots.
    const std::tuple<std::string, bool, std::string> trims[] = {
        {"Ann", true, "Ann"},
        {"Anne", false, "Anne"},
        {"Anna#1234", true, "Anna"},
        {"A#123", true, ""},
        {"ABCDEFGHIJKLMNOPQRST#1234", true, "ABCDEFGHIJKLMN..."},
        {"ABCDEFGHIJKLMNOPQRST#1234", false, "ABCDEFGHIJKLMNOPQRST"},
    };
    for (const auto& [name, limit, expected] : trims) EXPECT_EQ(AuthenticationUtils::TrimHashNameStrings(name, limit), expected) << name;
    // The boundary: 15 letters are cut to 14 plus dots, 14 stay whole.
    EXPECT_EQ(AuthenticationUtils::TrimHashNameStrings_GameOver("ABCDEFGHIJKLMNO"), "ABCDEFGHIJKLMN...");
    EXPECT_EQ(AuthenticationUtils::TrimHashNameStrings_GameOver("ABCDEFGHIJKLMN"), "ABCDEFGHIJKLMN");
    EXPECT_EQ(AuthenticationUtils::RemoveWhiteSpaces("Big Bob  7"), "BigBob7");
    // Spaces are removed, other white space such as a tab stays.
    EXPECT_EQ(AuthenticationUtils::RemoveWhiteSpaces("Big\tBob"), "Big\tBob");
}

TEST_F(AuthenticationTest, NoticesAreFetchedUntilTheNewestHasBeenRead) {
    const std::string player = SignInGuestOnly();
    AddNotice(player, "case-1");
    // Gives the second notice a later stamp, on which the read-date checks below depend.
    now_ += 1000;
    AddNotice(player, "case-2");
    services_->SignOut();
    Settle();
    context_->hooks.ShowDSANotifications = [this](const std::vector<bm::AccountNotice>& notices) {
        shown_.push_back(notices);
        return true;
    };
    bool done = false;
    AuthenticationUtils::SignInGuestAsync([&] { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    ASSERT_EQ(shown_.size(), 1u);
    ASSERT_EQ(shown_[0].size(), 2u);
    EXPECT_EQ(shown_[0][0].caseId, "case-1");

    // Reading them in any order leaves the newer stamp; an older one never lowers it.
    AuthenticationUtils::OnNotificationRead(shown_[0][1]);
    // The older notice is read last on purpose: simply storing the latest read would leave its
    // lower stamp here.
    AuthenticationUtils::OnNotificationRead(shown_[0][0]);
    EXPECT_EQ(std::to_string(AuthenticationUtils::GetLastNotificationReadDate()), shown_[0][1].createdAt);
    transport_->Clear();
    done = false;
    AuthenticationUtils::SignInGuestAsync([&] { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(shown_.size(), 1u);
    // With the newest notice read, the next sign-in does not even ask the backend for notices.
    EXPECT_TRUE(SentTo("/v1/players/me/notices").empty());
}

TEST_F(AuthenticationTest, AFailedSignInLeavesThePlayerSignedOutAndStillFinishes) {
    Start();
    transport_->FailWhen([](const SentRequest& r) { return r.path == "/v1/auth/anonymous"; });
    bm::LogCapture log;
    bool done = false;
    AuthenticationUtils::SignInGuestAsync([&] { done = true; });
    // The callback has to come on failure too, or whoever waits for the sign-in would hang.
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_FALSE(services_->IsSignedIn());
    EXPECT_TRUE(SavedKeys().empty());

    // The platform flow shows the failure in the status line.
    std::vector<std::string> status;
    menu_.ShowStatusText = [&](const std::string& line) { status.push_back(line); };
    // An empty condition lifts the failure, so the next sign-in is turned down by the backend for
    // its code and not by the transport.
    transport_->FailWhen({});
    done = false;
    AuthenticationUtils::SignInWithAndroidPlayGamesAsync("acct-9", "not-a-code", {}, [&] { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_FALSE(services_->IsSignedIn());
    // One line announces the attempt, the second carries the error after the same prefix.
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0], "[Init Screen] SignInWithAndroidPlayGamesAsync");
    EXPECT_TRUE(status[1].starts_with("[Init Screen] SignInWithAndroidPlayGamesAsync : $")) << status[1];
}

TEST_F(AuthenticationTest, APlatformSignInStoresTheCallersAccountRecord) {
    Start();
    bool done = false;
    AuthenticationUtils::SignInWithAndroidPlayGamesAsync(
        "acct-2", PlatformCode(AuthenticationUtils::kGooglePlayProvider, "acct-2"), {"", "Dana Player#0001", ""}, [&] { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    ASSERT_TRUE(services_->IsSignedIn());
    EXPECT_EQ(Stored("UserAccountData")["UserFullName"], "Dana Player#0001");
}

TEST_F(AuthenticationTest, LoginCheckStartsTheStartScreensLogin) {
    Start();
    int logins = 0;
    context_->hooks.StartUserLogin = [&] {
        ++logins;
        return true;
    };
    EXPECT_FALSE(AuthenticationUtils::CheckUserAuthenticationStatus());
    EXPECT_EQ(logins, 1);
    SignInGuestOnly();
    EXPECT_TRUE(AuthenticationUtils::CheckUserAuthenticationStatus());
    // Still 1: a signed-in player passes the check without the hook being called again.
    EXPECT_EQ(logins, 1);
}

}  // namespace
}  // namespace game
