// Matchmaking sequence of the menu: cool-down, ticket, wait, join event; and the per-map
// last-disconnect times in the device-local settings.
#include "game/online/MatchMakingConnector.h"

#include "engine/core/Log.h"
#include "game/online/LocalRoundTripTime.h"
#include "game/ui/MenuUIHandler.h"
#include "services/tokens/ConnectToken.h"

#include <fmt/format.h>

#include <limits>

namespace game {

// Matchmake starts a chain of steps: it waits out the map's cool-down, Search asks the matchmaker
// for a server, OnMatchResult stores address and token, and Join raises the join event. A failed
// search goes through Fail, which starts a new cool-down. Finish ends an attempt by clearing the
// running flag and running the caller's callback. InitializeMatchMaker must come before a search,
// and AssignServerDetails picks the map whose queue and cool-down apply. The delayed steps hang on
// lifetime_, which the destructor cancels.
MatchMakingConnector* MatchMakingConnector::Instance = nullptr;

MatchMakingConnector::MatchMakingConnector(bm::Tasks& tasks, bm::Settings& settings, bm::MatchmakerService* service)
    : tasks_(tasks), settings_(settings), service_(service) {}

MatchMakingConnector::~MatchMakingConnector() {
    // Cancelled before the matchmaker is disposed, so that a result arriving during Dispose is
    // dropped by the check in Search and does not run on an object being destroyed.
    lifetime_.Cancel();
    if (m_Matchmaker) m_Matchmaker->Dispose();
    // A second connector that Awake turned away must not clear the pointer to the first.
    if (Instance == this) Instance = nullptr;
}

bool MatchMakingConnector::Awake() {
    if (Instance != nullptr && Instance != this) return false;
    Instance = this;
    // A build without a services project still becomes the instance and returns true; Matchmake
    // repeats this test and ends early.
    if (!HasServicesProject()) {
        WarnNoProject();
        IsInitialized = false;
    }
    return true;
}

void MatchMakingConnector::OnDisable() {
    if (m_Matchmaker) m_Matchmaker->Dispose();
}

void MatchMakingConnector::InitializeMatchMaker() {
    if (service_ == nullptr) {
        WarnNoProject();
        return;
    }
    if (m_Matchmaker) m_Matchmaker->Dispose();
    m_Matchmaker = std::make_shared<ClientMatchmaker>(*service_, tasks_);
    IsInitialized = true;
}

void MatchMakingConnector::AssignServerDetails(Map map) {
    bm::Log::Info("Current Queue: {0} || Switching to {1}", serverDetails.queueName, MapName(map));
    if (const ServerDetails* details = playerInfoSettings.FindServerDetails(map)) {
        serverDetails = *details;
    } else {
        // A map without an entry is a content fault; keep the map so cool-downs and joins name it.
        serverDetails = ServerDetails{map, {}};
    }
    if (!serverDetails.queueName.empty()) {
        bm::Log::Info("ServerDetails => Map: {0} || Queue: {1}", MapName(serverDetails.mapName), serverDetails.queueName);
    } else {
        bm::Log::Error("No queue name found!");
    }
}

// The key follows serverDetails at the moment of the call, so each map has its own cool-down and
// AssignServerDetails must run before the time is read or stored.
std::string MatchMakingConnector::DisconnectKey() const {
    return std::string(kLastDisconnectKeyPrefix) + std::string(MapName(serverDetails.mapName));
}

void MatchMakingConnector::GetLastDisconnectTime() {
    const std::string key = DisconnectKey();
    // The old key names no map. Its value goes to the first map asked for that has no entry of its
    // own, and deleting it keeps other maps from taking over the same time.
    if (settings_.HasKey(kOldLastDisconnectKey) && !settings_.HasKey(key)) {
        settings_.SetString(key, settings_.GetString(kOldLastDisconnectKey));
        settings_.DeleteKey(kOldLastDisconnectKey);
        settings_.Save();
        bm::Log::Info("[Matchmaker] Migrated old LastDisconnectTime to map-specific key: {0}", key);
    }
    if (settings_.HasKey(key)) {
        const std::string stored = settings_.GetString(key);
        if (const auto parsed = bm::UtcTime::ParseIso8601(stored)) {
            m_LastDisconnectTime = *parsed;
            bm::Log::Info("[Matchmaker] Get Last Disconnect Time for map {0}: {1}", MapName(serverDetails.mapName),
                          ToLocalRoundTrip(m_LastDisconnectTime));
            return;
        }
        // A value this program cannot read must not block matchmaking on the map for ever.
        bm::Log::Warning("[Matchmaker] Stored Last Disconnect Time for map {0} is not a date: '{1}', using default.",
                         MapName(serverDetails.mapName), stored);
        m_LastDisconnectTime = kEarliestTime;
        return;
    }
    m_LastDisconnectTime = kEarliestTime;
    bm::Log::Info("[Matchmaker] No Last Disconnect Time found for map {0}, using default.", MapName(serverDetails.mapName));
}

// Gives the seconds still to wait, from a fresh read of the stored time. If m_MaxDealy were 30, a
// disconnect 12 s ago would give 18, and one 30 s ago or more would give 0.
int32_t MatchMakingConnector::ReturnDelayValue() {
    GetLastDisconnectTime();
    const int64_t elapsedTicks = UtcNow().ticks - m_LastDisconnectTime.ticks;
    const int64_t seconds = elapsedTicks / bm::UtcTime::kTicksPerSecond;  // truncates toward zero
    // int32_t holds about 68 years of seconds. Without the clamp, the cast of a larger span could
    // wrap to a small value and cause a wait.
    const int32_t s = seconds > std::numeric_limits<int32_t>::max()   ? std::numeric_limits<int32_t>::max()
                      : seconds < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                                      : static_cast<int32_t>(seconds);
    // A negative value means that the stored time lies in the future, as after the clock was set
    // back. It gives no wait, where the subtraction below would give one longer than the maximum.
    if (s >= m_MaxDealy || s < 0) return 0;
    return m_MaxDealy - s;
}

void MatchMakingConnector::SetLastDisconnectTime() {
    m_LastDisconnectTime = UtcNow();
    const std::string text = ToLocalRoundTrip(m_LastDisconnectTime);
    settings_.SetString(DisconnectKey(), text);
    settings_.Save();
    bm::Log::Info("[Matchmaker] Set Last Disconnect Time for map {0}: {1}", MapName(serverDetails.mapName), text);
}

// An address set here has no match behind it, so the flag and the token of an earlier match are
// dropped and TakeConnectToken gives nothing for it.
void MatchMakingConnector::SetIPAndPort(const std::string& ip, uint16_t port) {
    IP = ip;
    Port = port;
    HasMatchmakingSuccess = false;
    connectToken.clear();
}

// Hands the token out once, and only after Join has set the success flag. A call for another
// endpoint leaves the token in place for the right one.
std::optional<std::vector<uint8_t>> MatchMakingConnector::TakeConnectToken(const bm::Endpoint& endpoint) {
    if (!HasMatchmakingSuccess || connectToken.empty()) return std::nullopt;
    const auto found = bm::Endpoint::Parse(IP, Port);
    // A token shown to another server could be replayed by it to the one it was made for.
    if (!found || *found != endpoint) return std::nullopt;
    std::vector<uint8_t> token = std::move(connectToken);
    connectToken.clear();
    return token;
}

bool MatchMakingConnector::HasServicesProject() const { return service_ != nullptr && service_->IsConfigured(); }

void MatchMakingConnector::WarnNoProject() const {
    bm::Log::Warning("[Matchmaker] This build is not linked to an online-services project: link it to one "
                     "(services address and environment) to use matchmaking.");
}

void MatchMakingConnector::Status(const std::string& text) const {
    if (MenuUIHandler::Instance != nullptr) {
        MenuUIHandler::Instance->UpdateConnectionStatus(text);
    } else {
        bm::Log::Info("[status] {0}", text);
    }
}

void MatchMakingConnector::Matchmake(bool joinAsSpectator, std::function<void()> finished) {
    // matchmakeRunning_ covers the whole chain with its waits, while the matchmaker knows only
    // about its own search.
    if (matchmakeRunning_ || (m_Matchmaker && m_Matchmaker->IsMatchmaking())) {
        bm::Log::Warning("[Matchmaker] Matchmaker is already started...");
        // The refused call gets its own callback at once; finished_ belongs to the running attempt
        // and stays untouched.
        if (finished) finished();
        return;
    }
    const int32_t delay = ReturnDelayValue();
    bm::Log::Info("[Matchmaker] Beginning The Process Of Matchmaking. Time : {0}", delay);
    IP.clear();
    HasMatchmakingSuccess = false;
    Port = 0;
    connectToken.clear();
    Status("[Matchmaker] Initilizing matchmaker...");
    if (!HasServicesProject()) {
        WarnNoProject();
        if (finished) finished();
        return;
    }
    // Set only after the early exits, because Finish is what clears it; an exit that left it set
    // would have every later attempt refused.
    matchmakeRunning_ = true;
    finished_ = std::move(finished);
    // The cool-down is in seconds and Delay takes milliseconds, so 18 becomes 18000.
    tasks_.Delay(static_cast<double>(delay) * 1000.0, [this, joinAsSpectator] {
        // An exception that left the task would skip Finish, leaving the running flag set and the
        // caller without its callback.
        try {
            Search(joinAsSpectator);
        } catch (const std::exception& e) {
            Fail(fmt::format("[Matchmaker] Error Matchmaking: {0}", e.what()));
        }
    }, lifetime_.Token());
}

void MatchMakingConnector::Search(bool joinAsSpectator) {
    Status("[Matchmaker] Searching...");
    // Ends through Finish and not Fail, so a missing profile, player id or matchmaker starts no
    // cool-down and does not change the view.
    if (!playerProfile || playerProfile->UASId.empty() || !m_Matchmaker) {
        Status("[Matchmaker] Player Id Not Found! Can not start matchmake.");
        Finish();
        return;
    }
    // Matchmake is given no token, so the callback carries a copy and tests it first: after the
    // destructor has run, this must not be touched.
    const bm::CancellationToken alive = lifetime_.Token();
    m_Matchmaker->Matchmake(*playerProfile, serverDetails,
                            [this, alive, joinAsSpectator](bm::TaskResult<MatchmakingResult>& result) {
                                if (alive.IsCancelled()) return;
                                try {
                                    OnMatchResult(joinAsSpectator, result);
                                } catch (const std::exception& e) {
                                    Fail(fmt::format("[Matchmaker] Error Matchmaking: {0}", e.what()));
                                }
                            });
}

void MatchMakingConnector::OnMatchResult(bool joinAsSpectator, bm::TaskResult<MatchmakingResult>& outcome) {
    if (!outcome.Ok()) {
        Fail(fmt::format("[Matchmaker] Error Matchmaking: {0}", outcome.ErrorMessage()));
        return;
    }
    const MatchmakingResult& result = outcome.Value();
    if (result.result != MatchmakerPollingResult::Success) {
        const std::string text =
            fmt::format("[Matchmaker] {0}] - {1}", MatchmakerPollingResultName(result.result), result.resultMessage);
        bm::Log::Error("{0}", text);
        Fail(text);
        return;
    }
    IP = result.ip;
    Port = static_cast<uint16_t>(result.port & 0xFFFF);
    connectToken.clear();
    if (!result.connectToken.empty()) {
        if (auto bytes = bm::services::ConnectToken::DecodeText(result.connectToken)) {
            connectToken = std::move(*bytes);
        } else {
            // The join goes ahead: a server that requires tokens refuses it, one that does not lets it in.
            bm::Log::Error("[Matchmaker] The connect token for {0} : {1} is not readable; joining without one", IP, Port);
        }
    }
    Status("[Matchmaker] Match found! Queued to join...");
    bm::Log::Info("[Matchmaker] Matchmaking Success! Connecting to {0} : {1}", IP, Port);
    // The running flag stays set during these five seconds, so a new Matchmake is refused until
    // Join has finished.
    tasks_.Delay(5000.0, [this, joinAsSpectator] {
        try {
            Join(joinAsSpectator);
        } catch (const std::exception& e) {
            Fail(fmt::format("[Matchmaker] Error Matchmaking: {0}", e.what()));
        }
    }, lifetime_.Token());
}

void MatchMakingConnector::Join(bool joinAsSpectator) {
    // Set before the event is raised, since TakeConnectToken gives nothing while the flag is
    // false.
    HasMatchmakingSuccess = true;
    Status(fmt::format("[Netcode] Connecting to {0} : {1}...", IP, Port));
    if (MenuUIHandler::Instance != nullptr) {
        MenuUIHandler::Instance->InvokeJoinEvent(std::to_string(Port), IP, joinAsSpectator, serverDetails.mapName);
    } else {
        bm::Log::Error("[Matchmaker] No menu handler to raise the join event");
    }
    Finish();
}

void MatchMakingConnector::Fail(const std::string& text) {
    // Only texts with this prefix are logged here; OnMatchResult has already logged its other
    // failure text, which would otherwise appear twice.
    if (text.starts_with("[Matchmaker] Error Matchmaking: ")) bm::Log::Error("{0}", text);
    Status(text);
    // A failed attempt counts as a disconnect, so the next Matchmake on this map waits out the
    // cool-down.
    SetLastDisconnectTime();
    if (ChangeView) ChangeView(ScreenName::MainMenuScreen);
    Finish();
}

void MatchMakingConnector::Finish() {
    matchmakeRunning_ = false;
    // The flag is cleared and the callback moved out before it runs, so it may call Matchmake
    // again. Clearing finished_ after the call would wipe the callback of that new attempt.
    auto finished = std::move(finished_);
    finished_ = nullptr;
    if (finished) finished();
}

}  // namespace game
