// The services start-up and the push-token document against a real backend: first and later
// writes, a foreign field and an existing lastNotified surviving, a renewed token, the
// environment named by the game-service resource.
#include "engine/core/Resources.h"
#include "game/online/ServicesInitializer.h"
#include "game/online/TelemetryInit.h"
#include "game/online/tests/OnlineFixture.h"
#include "services/backend/SqliteStore.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace game {
namespace {

using testing::Json;

// Runs the push-token writer and the services start-up against the fixture's backend and reads
// back what was stored. Time comes from separate sources: now_utc_ stamps the document, clock_
// makes the periodic write due, and now_ is the backend's own time. A document needs both a
// session and a token in the device settings, so the tests sign in and set a token before they
// expect a write.
constexpr bm::UtcTime kT0 = bm::UtcTime::FromUnixSeconds(1'738'152'000.0);

class TelemetryTest : public testing::OnlineFixture {
protected:
    void SetUp() override {
        OnlineFixture::SetUp();
        // The lambda reads the member on each call, so a test moves the document's time by
        // assigning now_utc_.
        telemetry_.Now = [this] { return now_utc_; };
    }
    // The completion callback also runs when nothing could be written, so this helper works for
    // the refused cases too.
    void Write() {
        bool done = false;
        telemetry_.StoreTokenDocument([&] { done = true; });
        ASSERT_TRUE(RunUntil([&] { return done; }));
    }
    Json Document(const std::string& id) {
        auto doc = Await(services_->GetDocument("userTokens", id));
        return doc.Ok() ? doc.Value() : Json(nullptr);
    }
    static std::string Iso(bm::UtcTime t) { return t.ToIso8601(); }
    static bm::UtcTime Plus(bm::UtcTime t, int64_t seconds) { return bm::UtcTime::FromTicks(t.ticks + seconds * bm::UtcTime::kTicksPerSecond); }

    TelemetryInit telemetry_;
    bm::UtcTime now_utc_ = kT0;
};

TEST_F(TelemetryTest, TheDocumentIsCreatedThenKeptFreshWithoutMovingLastNotified) {
    const std::string player = SignInGuestOnly();
    telemetry_.Start();
    ASSERT_TRUE(telemetry_.IsAnalyticsCollectionEnabled());
    telemetry_.SetPushToken("token-1");
    Write();
    Json doc = Document(player);
    // On creation the expiry lies 60 s after the current time, and lastNotified starts at the
    // current time itself.
    EXPECT_EQ(doc, (Json{{"token", "token-1"}, {"userId", player}, {"lastActiveExpiration", Iso(Plus(kT0, 60))}, {"lastNotified", Iso(kT0)}}))
        << doc.dump();

    // The service side adds a field and moves lastNotified; later writes keep both.
    {
        // A second store on the same database file changes the document behind the client's back,
        // as another writer would.
        bm::services::SqliteStore store(settings_.databasePath);
        store.MergeDocument("qa", "userTokens", player, Json{{"campaign", "spring"}, {"lastNotified", "2030-01-01T00:00:00.0000000Z"}}.dump(),
                            "{}", now_.load());
    }
    now_utc_ = Plus(kT0, 10);
    Write();
    doc = Document(player);
    EXPECT_EQ(doc["campaign"], "spring");
    EXPECT_EQ(doc["lastNotified"], "2030-01-01T00:00:00.0000000Z");
    // The time moved by 10 s and the expiry lies 60 s ahead of it, hence 70 s after kT0.
    EXPECT_EQ(doc["lastActiveExpiration"], Iso(Plus(kT0, 70)));
    std::vector<Json> writes;
    // Only PUT requests are counted, since reads of the document use the same path.
    for (const auto& r : SentTo("/v1/documents/userTokens/")) {
        if (r.method == "PUT") writes.push_back(r.body);
    }
    ASSERT_EQ(writes.size(), 2u);
    // The later write leaves the field out altogether. Sending back a value of its own would
    // overwrite the date set by the other writer.
    EXPECT_FALSE(writes.back()["fields"].contains("lastNotified"));
}

TEST_F(TelemetryTest, ARenewedTokenIsWrittenByTheRunningRepetition) {
    const std::string player = SignInGuestOnly();
    telemetry_.Start();
    bm::LogCapture log;
    telemetry_.OnTokenReceived(std::nullopt);
    EXPECT_TRUE(log.Contains("Invalid push token received"));
    telemetry_.OnTokenReceived(std::string("token-1"));
    Settle();
    EXPECT_EQ(Document(player)["token"], "token-1");
    telemetry_.OnTokenReceived(std::string("token-2"));
    // The second token starts no second repetition. It is kept in the device settings, and the one
    // already running picks it up.
    EXPECT_TRUE(log.Contains("Periodic update already running."));
    // Advancing the clock by 10 s makes the next periodic write due; Settle then lets it finish.
    clock_.Advance(10.0);
    Settle();
    EXPECT_EQ(Document(player)["token"], "token-2");
    EXPECT_EQ(deviceSettings_->GetString(TelemetryInit::kPushTokenKey), "token-2");
}

TEST_F(TelemetryTest, NothingIsWrittenWithoutASignInOrAToken) {
    Start();
    telemetry_.Start();
    bm::LogCapture log;
    telemetry_.SetPushToken("token-1");
    Write();
    EXPECT_TRUE(log.Contains("not signed in"));
    SignInGuestOnly();
    // Now the session exists and the token is gone, the reverse of the first half.
    deviceSettings_->DeleteKey(TelemetryInit::kPushTokenKey);
    Write();
    EXPECT_TRUE(log.Contains("Token is null or empty."));
    EXPECT_TRUE(SentTo("/v1/documents/").empty());
}

TEST_F(TelemetryTest, TheServicesStartInTheResourcesEnvironment) {
    const auto root = dir_ / "content";
    std::filesystem::create_directories(root / "resources");
    for (const auto& [value, name] : {std::pair{1, "production"}, std::pair{0, "qa"}}) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the resources are read.
        std::ofstream(root / "resources" / "GameServiceData.json") << Json{{"Data", {{"Environment", value}}}}.dump();
        bm::Resources resources(root);
        std::optional<bool> started;
        ServicesInitializer::InitializeServices([&](bool ok) { started = ok; }, &resources);
        ASSERT_TRUE(RunUntil([&] { return started.has_value(); }));
        EXPECT_TRUE(*started);
        EXPECT_EQ(services_->Environment(), name);
    }
    std::filesystem::remove(root / "resources" / "GameServiceData.json");
    bm::Resources empty(root);
    std::optional<bool> started;
    ServicesInitializer::InitializeServices([&](bool ok) { started = ok; }, &empty);
    // Checked without draining the queue: with no resource to name an environment, the callback
    // runs with false before the call returns.
    ASSERT_TRUE(started.has_value());
    EXPECT_FALSE(*started);
}

}  // namespace
}  // namespace game
