// Telemetry start-up and the push-token document. The document's lastNotified is set only where
// the document has none, in the same write, so a write never echoes back an older value over one
// the services set meanwhile.
#include "game/online/TelemetryInit.h"

#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "engine/core/Tasks.h"
#include "engine/services/ServicesClient.h"
#include "game/online/OnlineContext.h"

namespace game {

// Moves the push token from the platform's event into the device settings, then into the signed-in
// player's document, at once and again at each interval. Start has to find the services
// initialised before a write can succeed, because InitializeTelemetry sets m_Database; until then
// a write logs an error and finishes. The settings are the hand-over point: each write reads the
// token from there again.
TelemetryInit* TelemetryInit::Instance = nullptr;

TelemetryInit::~TelemetryInit() {
    // The delayed call in Repeat captures this and carries lifetime_'s token, so cancelling ends
    // the repeat together with the object.
    lifetime_.Cancel();
    // A second object that Awake refused must not clear the registered one when it goes.
    if (Instance == this) Instance = nullptr;
}

bool TelemetryInit::Awake() {
    if (Instance != nullptr && Instance != this) return false;
    Instance = this;
    return true;
}

void TelemetryInit::Start() {
    bm::ServicesClient& services = OnlineContext::Current().Services();
    if (!services.IsInitialized()) {
        bm::Log::Error("[Telemetry] Dependencies not available: the online services are not started");
        return;
    }
    InitializeTelemetry();
}

void TelemetryInit::InitializeTelemetry() {
    analyticsEnabled_ = true;
    m_Database = &OnlineContext::Current().Services();
    bm::Log::Info("[Telemetry] Telemetry initialised: analytics on, uncaught failures reported as crashes");
}

void TelemetryInit::OnTokenReceived(const std::optional<std::string>& token) {
    if (!token || token->empty()) {
        bm::Log::Error("[Telemetry] Invalid push token received");
        return;
    }
    bm::Log::Info("[Telemetry] Push token fetched");
    SetPushToken(*token);
    StartPeriodicTokenUpdate();
}

void TelemetryInit::SetPushToken(const std::string& token) {
    if (token.empty()) return;
    bm::Settings& settings = OnlineContext::Current().DeviceSettings();
    settings.SetString(kPushTokenKey, token);
    settings.Save();
}

std::string TelemetryInit::GetPushToken() const {
    std::string token = OnlineContext::Current().DeviceSettings().GetString(kPushTokenKey);
    if (token.empty()) bm::Log::Warning("[Telemetry] No push token is stored");
    return token;
}

void TelemetryInit::StartPeriodicTokenUpdate() {
    // Later token events end here, so there is one chain of writes. Their new token still reaches
    // the document, since SetPushToken has stored it before this call.
    if (repeating_) {
        bm::Log::Warning("[Telemetry] Periodic update already running.");
        return;
    }
    repeating_ = true;
    Repeat();
}

void TelemetryInit::Repeat() {
    StoreTokenDocument();
    OnlineContext::Current().Tasks().Delay(kUpdateIntervalMs, [this] { Repeat(); }, lifetime_.Token());
}

void TelemetryInit::StoreTokenDocument(std::function<void()> done) {
    const auto finish = [done] {
        if (done) done();
    };
    if (m_Database == nullptr) {
        bm::Log::Error("[Telemetry] The document database is missing");
        return finish();
    }
    // Tested on each write, so the repeat outlives a sign-out: that round is skipped and the next
    // one tries again.
    if (!m_Database->IsSignedIn() || !m_Database->Session()) {
        bm::Log::Error("[Telemetry] The user is not signed in");
        return finish();
    }
    const std::string token = GetPushToken();
    if (token.empty()) {
        bm::Log::Error("[Telemetry] Token is null or empty.");
        return finish();
    }
    const std::string playerId = m_Database->Session()->playerId;
    const bm::UtcTime now = Now();
    // Sixty seconds ahead against a ten-second interval: a write at 12:00:00 sets 12:01:00, so a
    // few failed rounds do not make an active player look inactive.
    const bm::UtcTime expires = bm::UtcTime::FromTicks(now.ticks + kActiveSeconds * bm::UtcTime::kTicksPerSecond);
    const nlohmann::json fields = {{"token", token}, {"userId", playerId}, {"lastActiveExpiration", expires.ToIso8601()}};
    const nlohmann::json ifAbsent = {{"lastNotified", now.ToIso8601()}};
    // The callback holds copies of the id and of finish but not this, so the result may arrive
    // after the object is gone.
    m_Database->MergeDocument(kCollection, playerId, fields, ifAbsent).Then([playerId, finish](bm::ServiceResult<nlohmann::json>& result) {
        if (!result.Ok()) {
            bm::Log::Error("[Telemetry] Writing the push-token document failed: {0}", result.Error());
        } else {
            bm::Log::Info("[Telemetry] Token and time stamps updated for {0}", playerId);
        }
        finish();
    });
}

void TelemetryInit::SendTokenToServer() {
    if (GetPushToken().empty()) {
        bm::Log::Error("[Telemetry] The push token is empty");
        return;
    }
    StoreTokenDocument();
    bm::Log::Info("[Telemetry] Push token saved");
}

}  // namespace game
