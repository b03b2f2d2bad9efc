// Reachability probing over cpp-httplib.
#include "engine/input/InternetConnectionManager.h"

#include "engine/core/Log.h"

#include <httplib.h>

namespace bm {

namespace {

// "http://host[:port]" and "/path?query" of an http or https address; empty origin if malformed.
std::pair<std::string, std::string> SplitUrl(const std::string& url) {
    const bool http = url.rfind("http://", 0) == 0;
    const bool https = url.rfind("https://", 0) == 0;
    if (!http && !https) return {};
    const size_t hostStart = http ? 7 : 8;
    const size_t pathStart = url.find('/', hostStart);
    const std::string origin = url.substr(0, pathStart);
    if (origin.size() == hostStart || origin.find_first_of("@ ") != std::string::npos) return {};
    return {origin, pathStart == std::string::npos ? "/" : url.substr(pathStart)};
}

}  // namespace

InternetConnectionManager::InternetConnectionManager(Tasks& tasks, std::string pingUrl, double checkInterval,
                                                     int timeoutMs)
    : m_PingUrl(std::move(pingUrl)), m_CheckInterval(checkInterval), tasks_(tasks), timeoutMs_(timeoutMs) {}

InternetConnectionManager::~InternetConnectionManager() {
    // The probe's callback and the delayed check both capture this, and both were started with
    // this source's token.
    cancellation_.Cancel();
}

std::string InternetConnectionManager::HealthUrlOf(std::string servicesBaseUrl) {
    while (!servicesBaseUrl.empty() && servicesBaseUrl.back() == '/') servicesBaseUrl.pop_back();
    return servicesBaseUrl + kHealthPath;
}

InternetConnectionManager::ProbeOutcome InternetConnectionManager::ProbeOnce(const std::string& url,
                                                                             int timeoutMs) {
    const auto [origin, path] = SplitUrl(url);
    if (origin.empty()) return {false, "not an http or https address: " + url};
    try {
        httplib::Client client(origin);
        // httplib takes whole seconds plus the rest in microseconds: 2500 ms becomes 2 and 500000.
        // The limit applies to connecting, reading and writing separately, so one probe can last
        // longer than timeoutMs.
        const time_t seconds = timeoutMs / 1000;
        const time_t microseconds = static_cast<time_t>(timeoutMs % 1000) * 1000;
        client.set_connection_timeout(seconds, microseconds);
        client.set_read_timeout(seconds, microseconds);
        client.set_write_timeout(seconds, microseconds);
        client.set_keep_alive(false);
        const httplib::Result result = client.Get(path.c_str());
        if (!result) return {false, httplib::to_string(result.error())};
        // Only an HTTP error status says the page was not reached; what the page holds is not checked.
        if (result->status >= 400) return {false, "HTTP/1.1 " + std::to_string(result->status)};
        return {true, {}};
    } catch (const std::exception& error) {
        return {false, error.what()};
    }
}

void InternetConnectionManager::Start() {
    if (started_) return;
    started_ = true;
    CheckInternetConnection();
}

void InternetConnectionManager::CheckInternetConnection() {
    if (reachable_ && !reachable_()) {
        Log::Info("No network connection");
        // Going through Finish keeps the routine alive, since that is where the next check is
        // scheduled.
        Finish(false);
        return;
    }
    const CancellationToken token = cancellation_.Token();
    // The address and time-out are copied into the lambda, so the pool thread does not touch this
    // object.
    tasks_.RunAsync([url = m_PingUrl, timeoutMs = timeoutMs_] { return ProbeOnce(url, timeoutMs); }, token)
        .Then([this](TaskResult<ProbeOutcome>& result) {
            // A task that failed without an outcome counts as no internet, with the task's message
            // as the reason.
            ProbeOutcome outcome = result.Ok() ? result.Value() : ProbeOutcome{false, result.ErrorMessage()};
            if (!outcome.available) Log::Info("Network available but no internet access: {0}", outcome.error);
            Finish(outcome.available);
        });
}

void InternetConnectionManager::Finish(bool available) {
    IsInternetAvailable = available;
    HandleInternetStatusChange();
    // The next check is scheduled only once this one has its answer, so a slow probe delays the
    // next instead of overlapping it. An interval of 3.0 becomes 3000 ms.
    tasks_.Delay(
        m_CheckInterval * 1000.0, [this] { CheckInternetConnection(); }, cancellation_.Token());
}

void InternetConnectionManager::HandleInternetStatusChange() {
    // Both flags start false, so a first answer of false raises nothing while a first true does.
    if (IsInternetAvailable == m_PreviousInternetStatus) return;
    OnInternetStatusChanged.Invoke(IsInternetAvailable);
    // Updated after the event, so during the call listeners still find the former answer here and
    // the new one in IsInternetAvailable.
    m_PreviousInternetStatus = IsInternetAvailable;
}

}  // namespace bm
