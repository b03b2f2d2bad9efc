// Sign-in and the player records against a real backend: the first sign-in's writes and their
// order, server-announced resets (equal, newer, unreadable, failed read), the defaults that
// complete stored records, the statistics append with its protection against lost updates.
#include "game/online/AuthenticationUtils.h"
#include "game/online/CloudSaveDataUtils.h"
#include "game/online/tests/OnlineFixture.h"
#include "services/backend/SqliteStore.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

namespace game {
namespace {

using testing::Json;
using testing::SentRequest;
using Records = CloudSaveDataUtils;

// Signs in against the fixture's backend and compares the keys written, in order, with what the
// player's stored state calls for. A sign-in writes the account record first, then applies an
// announced reset, then fills in records that are absent or incomplete. GuestSignIn clears the
// transport's log beforehand, so SavedKeys covers that one sign-in. Tests prepare state with Store
// and PutOperator, break chosen requests with FailWhen, and read the outcome back with Stored.
class CloudSaveTest : public testing::OnlineFixture {
protected:
    void SetUp() override {
        OnlineFixture::SetUp();
        // The HUD's ten buttons: button i at (i, 2i), size (10, 20), scale 1.
        context_->hooks.ControlLayout = [this]() -> std::optional<std::vector<std::array<float, 5>>> {
            // No value stands for a HUD that is not there, which is a different case from an empty
            // layout.
            if (!hudRegistered_) return std::nullopt;
            std::vector<std::array<float, 5>> layout;
            for (int i = 0; i < 10; ++i) layout.push_back({float(i), float(2 * i), 10.0f, 20.0f, 1.0f});
            return layout;
        };
    }

    void GuestSignIn() {
        bool done = false;
        transport_->Clear();
        AuthenticationUtils::SignInGuestAsync([&] { done = true; });
        ASSERT_TRUE(RunUntil([&] { return done; }));
    }

    // Waits until the save has reported back. The failure is overwritten on each call, also with
    // an empty value, so a variable used twice never shows the earlier call's result.
    void AppendStats(double kills, const std::string& time, std::optional<std::string>* failure = nullptr) {
        bool done = false;
        Records::Save_UserStatsData({kills, time}, [&](const std::optional<std::string>& f) {
            if (failure) *failure = f;
            done = true;
        });
        ASSERT_TRUE(RunUntil([&] { return done; }));
    }

    bool hudRegistered_ = true;
};

TEST_F(CloudSaveTest, FirstSignInWritesTheRecordsInOrderAndMarksAFirstTimePlayer) {
    Start();
    GuestSignIn();
    // The order is part of the check: the account record comes first and the character record
    // last.
    EXPECT_EQ(SavedKeys(), (std::vector<std::string>{"UserAccountData", "UserInputData", "UserSettingsData", "UserSkillData",
                                                     "UserCharacterData"}));
    EXPECT_TRUE(menu_.isGameFirstTimePlaying);
    EXPECT_TRUE(services_->Session()->playerName.starts_with("AnnLee#"));

    EXPECT_EQ(Stored("UserAccountData")["appleUserId"], "GuestLoginId");
    // A new player owns character 0 and has it selected.
    EXPECT_EQ(Stored("UserCharacterData"), (Json{{"unlockedCharacters", {0}}, {"currentSelected", 0}}));
    const Json skill = Stored("UserSkillData");
    EXPECT_EQ(skill["currentLevel"], 1);
    EXPECT_EQ(skill["currentLevelMissionStatusRef"].size(), 26u);
    const Json settings = Stored("UserSettingsData");
    const std::vector<float> expected = {15, 5, 25, 7.5f, 25, 7.5f, 7.5f, 0.9f, 0.5f, 0.5f};
    // The expected values stand in the order of kNames; the index in the message tells which
    // setting differs.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(settings[Records::UserSettingsDetails::kNames[i]].get<float>(), expected[i]) << i;
    }
    // The grenade button has index 9 in the fixture's layout, so its position is (9, 2 * 9) = (9,
    // 18).
    EXPECT_EQ(Stored("UserInputData")["grenade"]["position"], (Json{{"x", 9.0}, {"y", 18.0}}));

    // A later sign-in finds the records and only rewrites the skill record (its zero kill count).
    GuestSignIn();
    EXPECT_EQ(SavedKeys(), (std::vector<std::string>{"UserAccountData", "UserSkillData"}));
    EXPECT_FALSE(menu_.isGameFirstTimePlaying);
}

TEST_F(CloudSaveTest, AnnouncedResetAppliesOncePerTimeStamp) {
    Start();
    // "Bogus" is no record key. It must be logged and passed over without stopping the reset of
    // the two keys beside it.
    PutOperator("dataReset", {{"KeysToReset", {"MyStats", "UserCharacterData", "Bogus"}}, {"ResetTimestamp", "2025-01-29T10:00:00Z"}});
    bm::LogCapture log;
    GuestSignIn();
    // The reset writes its records and then the status with the stamp. UserCharacterData is not
    // written a second time at the end, because the reset has just created it.
    EXPECT_EQ(SavedKeys(), (std::vector<std::string>{"UserAccountData", "MyStats", "UserCharacterData", "DataUpdateStatus",
                                                     "UserInputData", "UserSettingsData", "UserSkillData"}));
    EXPECT_TRUE(log.Contains("Unknown key for reset: Bogus"));
    EXPECT_EQ(Stored("DataUpdateStatus")["ResetTimestamp"], "2025-01-29T10:00:00Z");

    // Puts one record into the history so that a reset applied twice would be seen: it would empty
    // the list again.
    AppendStats(3, "00:01:00");
    GuestSignIn();  // same stamp: up to date
    EXPECT_TRUE(log.Contains("Player data is already up to date with the latest reset."));
    EXPECT_EQ(Stored("MyStats")["myStatsRecords"].size(), 1u);

    PutOperator("dataReset", {{"KeysToReset", {"MyStats"}}, {"ResetTimestamp", "2025-01-29T10:00:01Z"}});
    GuestSignIn();  // one second later: applied
    // UserCharacterData is missing here since this announcement names MyStats alone, and the other
    // records already exist.
    EXPECT_EQ(SavedKeys(), (std::vector<std::string>{"UserAccountData", "MyStats", "DataUpdateStatus", "UserSkillData"}));
    // The match appended under the earlier stamp is gone, which shows that the newer reset really
    // ran.
    EXPECT_TRUE(Stored("MyStats")["myStatsRecords"].empty());
    EXPECT_EQ(Stored("DataUpdateStatus")["ResetTimestamp"], "2025-01-29T10:00:01Z");
}

TEST_F(CloudSaveTest, AFailedReadOfTheStoredStatusAppliesNoReset) {
    Start();
    PutOperator("dataReset", {{"KeysToReset", {"UserCharacterData"}}, {"ResetTimestamp", "2025-01-29T10:00:00Z"}});
    // Fails just the read of the player's stored status; the announcement and the other records
    // are still reachable.
    transport_->FailWhen([](const SentRequest& r) { return r.method == "GET" && r.path.find("keys=DataUpdateStatus") != std::string::npos; });
    GuestSignIn();
    // The same keys as a first sign-in without any reset. Taking the failed read for "no reset so
    // far" would add DataUpdateStatus to the list and could wipe a player who is up to date.
    EXPECT_EQ(SavedKeys(), (std::vector<std::string>{"UserAccountData", "UserInputData", "UserSettingsData", "UserSkillData",
                                                     "UserCharacterData"}));
    EXPECT_TRUE(Stored("DataUpdateStatus").is_null());
}

TEST_F(CloudSaveTest, AMalformedAnnouncedStatusIsSkippedAndThePlayerStillGetsDefaults) {
    Start();
    // Two ways to be malformed: the first status has no key list, the second has a time stamp that
    // cannot be read as a time.
    for (const std::string status : {R"({"ResetTimestamp":"2025-01-29T10:00:00Z"})",
                                     R"({"KeysToReset":["MyStats"],"ResetTimestamp":"yesterday"})"}) {
        SCOPED_TRACE(status);
        {
            // Written past the operator route's checks, as a faulty script would answer.
            bm::services::SqliteStore store(settings_.databasePath);
            store.PutOperatorData("qa", "dataReset", status, now_.load());
        }
        // From the second round on, the player of the round before is still signed in.
        services_->SignOut();
        deviceSettings_->DeleteKey(bm::ServicesClient::kInstallIdSetting);  // a new player each round
        bm::LogCapture log;
        GuestSignIn();
        EXPECT_TRUE(log.Contains("malformed")) << status;
        EXPECT_EQ(SavedKeys(), (std::vector<std::string>{"UserAccountData", "UserInputData", "UserSettingsData", "UserSkillData",
                                                         "UserCharacterData"}));
    }
}

TEST_F(CloudSaveTest, StoredRecordsAreCompletedFieldByField) {
    SignInGuestOnly();
    Json settings = Records::ToJson(Records::DefaultSettingsDetails());
    // A sensitivity of 0 counts as not set here and is replaced by the default 7.5, while the
    // fields below keep their 0.
    settings["controllerVerticalSensitivity"] = 0.0;
    settings["cameraLook_Sensitivity"] = 0.0;  // camera and volumes stay as stored, also at 0
    Store("UserSettingsData", settings);
    Json layout = Records::ToJson(*Records::DefaultInputDetails());
    // One button without data, one moved by the player: completing the first must not put the
    // second back to its default place.
    layout["grenade"] = nullptr;
    layout["jump"]["position"] = {{"x", 400.0}, {"y", 300.0}};
    Store("UserInputData", layout);

    GuestSignIn();
    Json expectedSettings = settings;
    expectedSettings["controllerVerticalSensitivity"] = 7.5;
    EXPECT_EQ(Stored("UserSettingsData"), expectedSettings);
    const Json completed = Stored("UserInputData");
    EXPECT_EQ(completed["grenade"], Records::ToJson(*Records::DefaultInputDetails())["grenade"]);
    EXPECT_EQ(completed["jump"]["position"], (Json{{"x", 400.0}, {"y", 300.0}}));

    // Complete records, and a settings record whose only zero is the look speed the load fills
    // in, are not written again.
    settings = Records::ToJson(Records::DefaultSettingsDetails());
    settings["controllerLook_Sensitivity"] = 0.0;
    Store("UserSettingsData", settings);
    GuestSignIn();
    // Neither UserSettingsData nor UserInputData is listed, so completing a record writes it only
    // when something was filled in.
    EXPECT_EQ(SavedKeys(), (std::vector<std::string>{"UserAccountData", "UserSkillData"}));
    std::optional<Records::UserSettingsDetails> loaded;
    Records::Load_UserSettingsData([&](Records::Loaded<Records::UserSettingsDetails> l) { loaded = l.value; });
    ASSERT_TRUE(RunUntil([&] { return loaded.has_value(); }));
    // Index 2 is the look speed stored as 0 above. The load returns the default 25, although the
    // sign-in did not write that back.
    EXPECT_FLOAT_EQ((*loaded)[2], 25.0f);
}

TEST_F(CloudSaveTest, WithoutTheHudTheLayoutStepIsSkipped) {
    // ControlLayout now returns no value, so there are no default positions to store.
    hudRegistered_ = false;
    Start();
    bm::LogCapture log;
    GuestSignIn();
    EXPECT_TRUE(log.Contains("UI Controls screen not found !!!"));
    // UserInputData alone is missing; the steps after it still run.
    EXPECT_EQ(SavedKeys(), (std::vector<std::string>{"UserAccountData", "UserSettingsData", "UserSkillData", "UserCharacterData"}));
}

TEST_F(CloudSaveTest, StatisticsAppendAndNeverReplaceAfterAFailedRead) {
    SignInGuestOnly();
    AppendStats(4, "00:02:10");
    EXPECT_EQ(Stored("MyStats"), (Json{{"myStatsRecords", {{{"kills", 4.0}, {"time", "00:02:10"}}}}}));

    // Fails the read that comes before an append. Treating that as an empty history would replace
    // the stored match with a list holding just the new one.
    transport_->FailWhen([](const SentRequest& r) { return r.method == "GET" && r.path.find("keys=MyStats") != std::string::npos; });
    std::optional<std::string> failure;
    AppendStats(9, "00:09:00", &failure);
    EXPECT_TRUE(failure.has_value());
    transport_->FailWhen({});
    // Checked after the failure is lifted, since Stored has to reach the record. The first match
    // is still the only one.
    EXPECT_EQ(Stored("MyStats")["myStatsRecords"].size(), 1u);

    // JSON has no number for NaN, so the append must report a failure and leave the stored list
    // alone.
    AppendStats(std::numeric_limits<double>::quiet_NaN(), "00:00:01", &failure);
    EXPECT_TRUE(failure.has_value());
    EXPECT_EQ(Stored("MyStats")["myStatsRecords"].size(), 1u);
}

TEST_F(CloudSaveTest, TheHistoryIsCappedOldestFirst) {
    SignInGuestOnly();
    Records::MyStasMain full;
    // Fills the history to its limit with kills 0, 1, 2 and so on, so a record's value tells its
    // original place.
    for (size_t i = 0; i < Records::kMaxStatsRecords; ++i) full.myStatsRecords.push_back({double(i), "t"});
    Store("MyStats", Records::ToJson(full));
    AppendStats(999, "last");
    const Json list = Stored("MyStats")["myStatsRecords"];
    ASSERT_EQ(list.size(), Records::kMaxStatsRecords);
    // The new match pushed out the one with 0 kills, so the list now starts at 1 and ends at 999,
    // with its length unchanged.
    EXPECT_EQ(list.front()["kills"], 1.0);
    EXPECT_EQ(list.back()["kills"], 999.0);
}

TEST_F(CloudSaveTest, TwoDevicesAppendingAtOnceLoseNothing) {
    Start();
    const std::string code = PlatformCode(AuthenticationUtils::kGooglePlayProvider, "acct-1");
    // A platform account is used because both devices must reach the same player; the check below
    // compares the two player ids.
    ASSERT_TRUE(Await(services_->SignInWithPlatform(AuthenticationUtils::kGooglePlayProvider, "acct-1", code)).Ok());
    // The second device: the same account signed in through its own connection.
    const auto other = Call("POST", "/v1/auth/platform",
                            {{"environment", "qa"}, {"provider", AuthenticationUtils::kGooglePlayProvider}, {"accountId", "acct-1"}, {"code", code}});
    ASSERT_EQ(other.status, 200) << other.body.dump();
    const std::string otherToken = other.body.value("token", "");
    ASSERT_EQ(other.body.value("playerId", ""), services_->Session()->playerId);

    // Between this device's read and its write, the other device appends its own match.
    bool raced = false;
    transport_->BeforeSend([&](const SentRequest& r) {
        // Lets other requests pass and acts once, on the first save. Without the flag, a repeated
        // save by this device would meet yet another foreign append.
        if (raced || r.method != "POST" || r.path != "/v1/cloudsave/items") return;
        raced = true;
        // A client of its own, so the second device's requests do not pass through transport_ and
        // call this hook again.
        bm::services::testing::TestClient second(port_);
        const auto read = second.Call("GET", "/v1/cloudsave/items?keys=MyStats", nullptr, otherToken);
        // Nothing has been stored for this account yet, so the other device begins with an empty
        // list.
        Json stats = read.body["results"].contains("MyStats") ? read.body["results"]["MyStats"]["value"] : Json{{"myStatsRecords", Json::array()}};
        stats["myStatsRecords"].push_back({{"kills", 7.0}, {"time", "other device"}});
        const auto write = second.Call("POST", "/v1/cloudsave/items", {{"items", {{{"key", "MyStats"}, {"value", stats}}}}}, otherToken);
        EXPECT_EQ(write.status, 200) << write.body.dump();
    });
    AppendStats(2, "this device");
    EXPECT_TRUE(raced);
    const Json list = Stored("MyStats")["myStatsRecords"];
    // Two entries mean the save built on the outdated read did not win: this device's match was
    // added behind the one written in between.
    ASSERT_EQ(list.size(), 2u) << list.dump();
    EXPECT_EQ(list[0]["time"], "other device");
    EXPECT_EQ(list[1]["time"], "this device");
}

TEST_F(CloudSaveTest, SignedOutLoadsAndSavesSendNothing) {
    Start();
    transport_->Clear();
    std::vector<bool> popup;
    context_->hooks.SetLoginNotificationShown = [&](bool shown) { popup.push_back(shown); };
    bool loaded = false;
    Records::Load_UserSkillData([&](Records::Loaded<Records::UserSkillDetails> l) {
        // Being signed out gives no value but also no failure, so a caller can tell it from a read
        // that went wrong.
        EXPECT_FALSE(l.value.has_value());
        EXPECT_FALSE(l.failed);
        loaded = true;
    });
    bool saved = false;
    Records::Save_UserSkillData(Records::DefaultSkillDetails(), [&](const std::optional<std::string>& f) {
        EXPECT_FALSE(f.has_value());
        saved = true;
    });
    // Also runs the loop until its own callback, and so shows that a signed-out append finishes
    // too.
    AppendStats(1, "x");
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(saved);
    // Gives a late request the chance to go out before the log is checked for being empty.
    Settle();
    EXPECT_TRUE(transport_->Sent().empty());
    ASSERT_FALSE(popup.empty());
    // The last call counts: the login popup is left showing.
    EXPECT_TRUE(popup.back());
}

}  // namespace
}  // namespace game
