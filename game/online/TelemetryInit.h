// Crash reporting and analytics switches, the device's push token and the player's push-token
// document ("userTokens"/player id), which it keeps fresh every 10 seconds so the services know
// the token and until when the player counts as active.
#pragma once

#include "engine/core/CancellationToken.h"
#include "engine/core/UtcTime.h"
#include "engine/core/CancellationSource.h"

#include <functional>
#include <optional>
#include <string>

namespace bm {
class ServicesClient;
}

namespace game {

class TelemetryInit {
public:
    static constexpr const char* kPushTokenKey = "PushToken";
    static constexpr const char* kCollection = "userTokens";
    static constexpr double kUpdateIntervalMs = 10'000.0;
    static constexpr int64_t kActiveSeconds = 60;

    static TelemetryInit* Instance;

    TelemetryInit() = default;
    ~TelemetryInit();
    TelemetryInit(const TelemetryInit&) = delete;
    TelemetryInit& operator=(const TelemetryInit&) = delete;

    // Becomes Instance unless one exists; false then (the caller drops this one).
    bool Awake();
    // The dependency check: with the services started, initialises telemetry.
    void Start();
    void InitializeTelemetry();
    // The platform's token event; an empty token is refused.
    void OnTokenReceived(const std::optional<std::string>& token);
    void SetPushToken(const std::string& token);
    std::string GetPushToken() const;
    void StartPeriodicTokenUpdate();
    // `done` (optional) runs on the main thread when the write is over or was not made.
    void StoreTokenDocument(std::function<void()> done = {});
    void SendTokenToServer();

    bool IsAnalyticsCollectionEnabled() const { return analyticsEnabled_; }
    bool IsPeriodicUpdateRunning() const { return repeating_; }

    // The wall clock the document's stamps come from (tests set their own).
    std::function<bm::UtcTime()> Now = [] { return bm::UtcTime::Now(); };

private:
    void Repeat();

    bm::ServicesClient* m_Database = nullptr;  // the document database, absent until initialised
    bool analyticsEnabled_ = false;
    bool repeating_ = false;
    bm::CancellationSource lifetime_;
};

}  // namespace game
