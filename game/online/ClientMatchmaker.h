// The ticket client: creates a ticket on a map's queue, polls it every second until the matchmaker
// assigns a server, retries while the fleet is full, and cancels on request.
#pragma once

#include "engine/core/CancellationSource.h"
#include "engine/core/CancellationToken.h"
#include "engine/core/TaskResult.h"
#include "engine/core/Tasks.h"
#include "engine/services/MatchmakerService.h"
#include "engine/services/ServerAssignment.h"
#include "game/online/MatchmakingResult.h"
#include "game/online/PlayerProfile.h"
#include "game/online/ServerDetails.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace game {

class ClientMatchmaker : public std::enable_shared_from_this<ClientMatchmaker> {
public:
    static constexpr int MaxRetry = 3;
    static constexpr double k_GetTicketCooldown = 1000.0;  // ms between polls and after a retry
    // What the hosting service says when it cannot allocate a server; a Failed assignment whose
    // message starts with it is tried again.
    static constexpr std::string_view kCapacityReachedMessage =
        "AllocationError: request error: maximum capacity reached";

    struct TryResult {
        MatchmakingResult result;
        bool retry = false;
    };
    using MatchmakeCallback = std::function<void(bm::TaskResult<MatchmakingResult>&)>;
    using TryCallback = std::function<void(bm::TaskResult<TryResult>&)>;

    // Make with std::make_shared: pending polls keep the client alive until they finish.
    ClientMatchmaker(bm::MatchmakerService& service, bm::Tasks& tasks);
    ClientMatchmaker(const ClientMatchmaker&) = delete;
    ClientMatchmaker& operator=(const ClientMatchmaker&) = delete;

    // Up to MaxRetry + 1 tries; `done` runs on the main thread with the result, or with the error
    // of anything that went wrong outside the service calls.
    void Matchmake(const PlayerProfile& profile, const ServerDetails& serverDetails, MatchmakeCallback done);
    // One ticket from creation to an answer.
    void TryMatchmaking(const PlayerProfile& profile, const ServerDetails& serverDetails, TryCallback done);

    static bool DoNeedRetry(const bm::ServerAssignment& assignment);
    MatchmakingResult ReturnMatchResult(MatchmakerPollingResult errorType, const std::string& message,
                                        const bm::ServerAssignment* assignment);

    // Stops the running attempt; its result becomes "Cancelled Matchmaking". The last ticket is
    // deleted; `done` runs once the deletion has an answer (at once when nothing runs).
    void CancelMatchmaking(std::function<void()> done = {});
    void Dispose();

    bool IsMatchmaking() const { return m_IsMatchmaking; }
    const std::string& LastUsedTicket() const { return m_LastUsedTicket; }

private:
    void Attempt(const PlayerProfile& profile, const ServerDetails& serverDetails, int retryCounter,
                 MatchmakingResult kept, MatchmakeCallback done);
    void Poll(const std::string& ticketId, bm::CancellationToken token, TryCallback done);
    void HandleStatus(const std::string& ticketId, bm::CancellationToken token, bm::ServiceResult<bm::TicketStatus>& status,
                      TryCallback done);

    bm::MatchmakerService& service_;
    bm::Tasks& tasks_;

    std::string m_LastUsedTicket;
    bool m_IsMatchmaking = false;
    bm::CancellationSource m_CancelToken;
    // From Matchmake's start to its result: a cancel during the wait between tries counts too.
    bool sequenceRunning_ = false;
};

}  // namespace game
