// Finds a dedicated server for the current map through the matchmaker and raises the menu's join
// event; keeps the player's profile, the current map's queue and the cool-down after leaving a map.
// A plain class with a static Instance until scene behaviours exist; Awake/OnDisable stand in for
// the behaviour callbacks.
#pragma once

#include "engine/core/CancellationSource.h"
#include "engine/core/CancellationToken.h"
#include "engine/core/Settings.h"
#include "engine/core/Tasks.h"
#include "engine/core/UtcTime.h"
#include "engine/net/Endpoint.h"
#include "engine/services/MatchmakerService.h"
#include "game/online/ClientMatchmaker.h"
#include "game/online/GameServerInfo_Data.h"
#include "game/online/PlayerInfoItemSettings.h"
#include "game/online/PlayerProfile.h"
#include "game/online/ServerDetails.h"
#include "game/ui/ScreenName.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace game {

class MatchMakingConnector {
public:
    static constexpr uint16_t kDefaultServerPort = 7979;
    static constexpr const char* kLastDisconnectKeyPrefix = "LastDisconnectTime_";
    static constexpr const char* kOldLastDisconnectKey = "LastDisconnectTime";

    static MatchMakingConnector* Instance;

    // `service` may be null: the build then has no online services and matchmaking is refused.
    MatchMakingConnector(bm::Tasks& tasks, bm::Settings& settings, bm::MatchmakerService* service);
    ~MatchMakingConnector();
    MatchMakingConnector(const MatchMakingConnector&) = delete;
    MatchMakingConnector& operator=(const MatchMakingConnector&) = delete;

    // Set-up as the scene object loads: false when another connector is already Instance (the
    // caller then destroys this one).
    bool Awake();
    // Disposes of the ticket client.
    void OnDisable();

    void InitializeMatchMaker();
    void AssignServerDetails(Map map);
    // Finds a server for the current map and raises the join event. One sequence runs at a time,
    // from its start to its join; `finished` (optional) runs when it is over, whatever the outcome.
    void Matchmake(bool joinAsSpectator, std::function<void()> finished = {});
    bool IsMatchmakeRunning() const { return matchmakeRunning_; }

    // Whole seconds still to wait before matchmaking on the current map.
    int32_t ReturnDelayValue();
    void SetLastDisconnectTime();
    void GetLastDisconnectTime();
    void SetIPAndPort(const std::string& ip, uint16_t port);
    // The token for a join to `endpoint`, handed out once and only for the server found: a join
    // elsewhere (local host, a fixed server) presents none.
    std::optional<std::vector<uint8_t>> TakeConnectToken(const bm::Endpoint& endpoint);

    PlayerInfoItemSettings playerInfoSettings;
    GameServerInfo_Data gameServerInfo;
    std::string IP = "127.0.0.1";
    uint16_t Port = kDefaultServerPort;
    std::optional<PlayerProfile> playerProfile;
    bool HasMatchmakingSuccess = false;
    // The found server's admission token, kept beside IP and Port for the join the join event
    // raises (the event carries only address and port); world management takes it at connect.
    std::vector<uint8_t> connectToken;
    bool IsInitialized = false;
    ServerDetails serverDetails;
    std::shared_ptr<ClientMatchmaker> m_Matchmaker;
    bm::UtcTime m_LastDisconnectTime = kEarliestTime;
    int32_t m_MaxDealy = 40;

    // The screen framework's view change (back to the main menu on failure); unset, nothing changes.
    std::function<void(ScreenName)> ChangeView;
    // Wall-clock now; tests replace it.
    std::function<bm::UtcTime()> UtcNow = [] { return bm::UtcTime::Now(); };

    // 0001-01-01T00:00:00Z: "never disconnected".
    static constexpr bm::UtcTime kEarliestTime{-62135596800LL * bm::UtcTime::kTicksPerSecond};

private:
    std::string DisconnectKey() const;
    bool HasServicesProject() const;
    void WarnNoProject() const;
    void Status(const std::string& text) const;

    void Search(bool joinAsSpectator);
    void OnMatchResult(bool joinAsSpectator, bm::TaskResult<MatchmakingResult>& result);
    void Join(bool joinAsSpectator);
    void Fail(const std::string& text);
    void Finish();

    bm::Tasks& tasks_;
    bm::Settings& settings_;
    bm::MatchmakerService* service_;

    bool matchmakeRunning_ = false;
    std::function<void()> finished_;
    // Cancelled when the connector goes, so no pending wait calls into a dead object.
    bm::CancellationSource lifetime_;
};

}  // namespace game
