// Probes whether the game can reach the internet: fetches a page every few seconds on the I/O pool
// and announces on the main thread whenever the answer changes.
#pragma once

#include "engine/core/CancellationToken.h"
#include "engine/core/Tasks.h"
#include "engine/scene/StaticEvent.h"
#include "engine/core/CancellationSource.h"

#include <functional>
#include <string>

namespace bm {

class InternetConnectionManager {
public:
    // The online services' health route on their loopback default; programs pass the health route
    // of the services they use (HealthUrlOf). Never a third-party host.
    static constexpr const char* kDefaultPingUrl = "http://127.0.0.1:8480/v1/health";
    static constexpr const char* kHealthPath = "/v1/health";
    static constexpr double kDefaultCheckInterval = 3.0;  // seconds between one probe's end and the next
    static constexpr int kDefaultTimeoutMs = 5'000;

    struct ProbeOutcome {
        bool available = false;
        std::string error;  // why not, for the log
    };

    InternetConnectionManager(Tasks& tasks, std::string pingUrl = kDefaultPingUrl,
                              double checkInterval = kDefaultCheckInterval,
                              int timeoutMs = kDefaultTimeoutMs);
    ~InternetConnectionManager();
    InternetConnectionManager(const InternetConnectionManager&) = delete;
    InternetConnectionManager& operator=(const InternetConnectionManager&) = delete;

    // "<services base URL>/v1/health".
    static std::string HealthUrlOf(std::string servicesBaseUrl);

    // One blocking GET: an answer counts, a failed connection, a time-out or an HTTP error status
    // does not. Any thread.
    static ProbeOutcome ProbeOnce(const std::string& url, int timeoutMs);

    // Raised on the main thread with the new answer, only when it differs from the last one.
    StaticEvent<bool> OnInternetStatusChanged;

    const std::string m_PingUrl;
    const double m_CheckInterval;
    bool m_PreviousInternetStatus = false;
    bool IsInternetAvailable = false;

    // The device's own view of its network; without one the probe is skipped and reports false.
    void SetNetworkReachability(std::function<bool()> reachable) { reachable_ = std::move(reachable); }

    // Starts the endless probe routine (before the first frame); a second call does nothing.
    void Start();

private:
    void CheckInternetConnection();
    void Finish(bool available);
    void HandleInternetStatusChange();

    Tasks& tasks_;
    const int timeoutMs_;
    std::function<bool()> reachable_;
    CancellationSource cancellation_;
    bool started_ = false;
};

}  // namespace bm
