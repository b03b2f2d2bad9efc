// Ticket creation, polling, retries on a full fleet, and cancellation.
#include "game/online/ClientMatchmaker.h"

#include "engine/core/CancellationSource.h"
#include "engine/core/Log.h"
#include "engine/services/ServerAssignment.h"

#include <fmt/format.h>

#include <exception>

namespace game {
namespace {

// Wraps a value as a finished task result. The callback takes a non-const reference to this local,
// so it may move the value out but must not keep the reference. The callback must not be empty,
// which is why Matchmake wraps its caller's.
template <typename T>
void Deliver(const std::function<void(bm::TaskResult<T>&)>& done, T value) {
    auto result = bm::TaskResult<T>::FromValue(std::move(value));
    done(result);
}

// The error counterpart of Deliver. The exception travels as a pointer, so it can pass through
// several callbacks without being thrown again.
template <typename T>
void DeliverError(const std::function<void(bm::TaskResult<T>&)>& done, std::exception_ptr error) {
    auto result = bm::TaskResult<T>::FromError(std::move(error));
    done(result);
}

// Runs one step of the flow; anything it throws ends the flow through `done` as an error.
template <typename T, typename F>
void Guarded(const std::function<void(bm::TaskResult<T>&)>& done, F&& step) {
    // A try block covers only code that runs inside it, not callbacks that run later. That is why
    // each asynchronous callback in this class opens its own Guarded.
    try {
        step();
    } catch (...) {
        DeliverError(done, std::current_exception());
    }
}

std::string AssignmentText(const std::string& ticketId, const bm::ServerAssignment& a, const std::string& message) {
    return fmt::format(" Ticket: {0} - {1} - {2}", ticketId, bm::ToString(a.status), message);
}

}  // namespace

// Both references are kept, not owned, so the service and the task queue must outlive the client
// and its pending callbacks.
ClientMatchmaker::ClientMatchmaker(bm::MatchmakerService& service, bm::Tasks& tasks)
    : service_(service), tasks_(tasks) {}

void ClientMatchmaker::Matchmake(const PlayerProfile& profile, const ServerDetails& serverDetails,
                                 MatchmakeCallback done) {
    // Set before the first try and cleared only when the result arrives. It keeps
    // CancelMatchmaking effective during the wait between tries, when m_IsMatchmaking is already
    // false.
    sequenceRunning_ = true;
    MatchmakingResult kept;
    kept.result = MatchmakerPollingResult::TicketCancellationError;
    kept.resultMessage = "Too many retries.";
    auto self = shared_from_this();
    // The counter starts at -1 so that the first try is not counted as a retry. With MaxRetry at
    // 3, tries run at -1, 0, 1 and 2, and the call with 3 stops.
    Attempt(profile, serverDetails, -1, std::move(kept),
            [self, done = std::move(done)](bm::TaskResult<MatchmakingResult>& result) {
                // Cleared before the caller's callback runs, so a callback that starts a new
                // Matchmake does not have its flag wiped afterwards.
                self->sequenceRunning_ = false;
                if (done) done(result);
            });
}

void ClientMatchmaker::Attempt(const PlayerProfile& profile, const ServerDetails& serverDetails, int retryCounter,
                               MatchmakingResult kept, MatchmakeCallback done) {
    // By this point kept holds the result of the last try, so after four full-fleet answers the
    // caller receives the fourth one's assignment error and text.
    if (retryCounter >= MaxRetry) {
        Deliver(done, std::move(kept));
        return;
    }
    auto self = shared_from_this();
    // The profile and server details are captured by value because later tries need them after the
    // caller's references may be gone.
    TryMatchmaking(profile, serverDetails, [self, profile, serverDetails, retryCounter, done](bm::TaskResult<TryResult>& tried) {
        Guarded(done, [&] {
            if (!tried.Ok()) {
                DeliverError(done, tried.Error());
                return;
            }
            TryResult& outcome = tried.Value();
            // Only an outcome marked for retry goes on. Ticket errors, cancellations and final
            // assignment failures are delivered at once.
            if (!outcome.retry || outcome.result.result == MatchmakerPollingResult::Success) {
                Deliver(done, std::move(outcome.result));
                return;
            }
            const int next = retryCounter + 1;
            bm::Log::Info("[Matchmaker] Retry {0} of {1}", next, MaxRetry);
            // The token is taken before the wait because the next TryMatchmaking replaces the
            // source. Checking it when the delay ends makes a cancel during the pause stop the
            // sequence instead of starting another ticket.
            const bm::CancellationToken token = self->m_CancelToken.Token();
            self->tasks_.Delay(k_GetTicketCooldown, [self, profile, serverDetails, next, kept = outcome.result, token, done] {
                Guarded(done, [&] {
                    if (token.IsCancelled()) {
                        Deliver(done, self->ReturnMatchResult(MatchmakerPollingResult::TicketCancellationError,
                                                              "Cancelled Matchmaking", nullptr));
                        return;
                    }
                    self->Attempt(profile, serverDetails, next, kept, done);
                });
            });
        });
    });
}

// Covers one ticket: it creates the ticket, then passes the id and this try's token to Poll, which
// works with HandleStatus until there is an answer.
void ClientMatchmaker::TryMatchmaking(const PlayerProfile& profile, const ServerDetails& serverDetails,
                                      TryCallback done) {
    Guarded(done, [&] {
        // Each try begins with a new source, so a cancel aimed at an earlier try does not end this
        // one.
        m_CancelToken = bm::CancellationSource();
        const bm::CancellationToken token = m_CancelToken.Token();
        bm::TicketRequest request;
        request.players.push_back({profile.UASId});
        // Raised before the ticket request goes out, so a cancel is accepted while the ticket is
        // still being created.
        m_IsMatchmaking = true;

        request.attributes["location"] = "asia";
        request.queueName = serverDetails.queueName;
        bm::Log::Info("Joining the {0} using {1}", MapName(serverDetails.mapName), serverDetails.queueName);

        auto self = shared_from_this();
        service_.CreateTicket(request).Then([self, token, done](bm::ServiceResult<std::string>& created) {
            Guarded(done, [&] {
                if (!created.Ok()) {
                    Deliver(done, TryResult{self->ReturnMatchResult(MatchmakerPollingResult::TicketCreationError,
                                                                    created.Error(), nullptr),
                                            false});
                    return;
                }
                const std::string ticketId = created.Value();
                bm::Log::Info("[Matchmaker] Ticket Result: {0}", ticketId);
                // Remembered for CancelMatchmaking, which deletes this ticket, and for the message
                // ReturnMatchResult builds about an unusable assignment.
                self->m_LastUsedTicket = ticketId;
                self->Poll(ticketId, token, done);
            });
        });
    });
}

// Checks the token before asking, so a cancel during the cooldown ends the try without another
// request. The loop has no limit of its own: it runs until a final status, an error or a cancel.
void ClientMatchmaker::Poll(const std::string& ticketId, bm::CancellationToken token, TryCallback done) {
    if (token.IsCancelled()) {
        Deliver(done, TryResult{ReturnMatchResult(MatchmakerPollingResult::TicketCancellationError,
                                                  "Cancelled Matchmaking", nullptr),
                                false});
        return;
    }
    auto self = shared_from_this();
    service_.GetTicketStatus(ticketId).Then([self, ticketId, token, done](bm::ServiceResult<bm::TicketStatus>& status) {
        Guarded(done, [&] { self->HandleStatus(ticketId, token, status, done); });
    });
}

// Turns one poll answer into a final result, a retryable result or another poll. An answer with no
// assignment yet, or with one in progress, falls through to the delay at the end.
void ClientMatchmaker::HandleStatus(const std::string& ticketId, bm::CancellationToken token,
                                    bm::ServiceResult<bm::TicketStatus>& status, TryCallback done) {
    // A cancel that lands while a poll is in flight wins over whatever the poll brings back.
    if (token.IsCancelled()) {
        Deliver(done, TryResult{ReturnMatchResult(MatchmakerPollingResult::TicketCancellationError,
                                                  "Cancelled Matchmaking", nullptr),
                                false});
        return;
    }
    if (!status.Ok()) {
        // A failed status request may carry no text, and the replacement keeps the result message
        // from being empty.
        const std::string message = status.Error().empty() ? std::string("ticket not found") : status.Error();
        Deliver(done, TryResult{ReturnMatchResult(MatchmakerPollingResult::TicketRetrievalError, message, nullptr),
                                false});
        return;
    }
    const bm::TicketStatus& value = status.Value();
    bm::Log::Info("[Matchmaker] Check Ticket: {0}", value.text);
    if (value.assignment) {
        const bm::ServerAssignment& a = *value.assignment;
        bm::Log::Info("[Matchmaker] Match Assignment Ticket Status: {0}", bm::ToString(a.status));
        if (a.status == bm::AssignmentStatus::Found) {
            // Marked as not retryable even though ReturnMatchResult may turn it into an error, so
            // a server without a port or address ends the sequence.
            Deliver(done, TryResult{ReturnMatchResult(MatchmakerPollingResult::Success, "", &a), false});
            return;
        }
        // Must come before the general failure branch below, which would report a full fleet as
        // final.
        if (DoNeedRetry(a)) {
            Deliver(done, TryResult{ReturnMatchResult(MatchmakerPollingResult::MatchAssignmentError,
                                                      AssignmentText(ticketId, a, a.message), &a),
                                    true});
            return;
        }
        if (a.status == bm::AssignmentStatus::InProgress) {
            bm::Log::Info("[Matchmaker] Polled Ticket: {0} Status: {1} ", ticketId, bm::ToString(a.status));
        } else {
            Deliver(done, TryResult{ReturnMatchResult(MatchmakerPollingResult::MatchAssignmentError,
                                                      AssignmentText(ticketId, a, a.message), &a),
                                    false});
            return;
        }
    }
    auto self = shared_from_this();
    // The wait is counted from the answer, not from the request, so polls of one ticket do not
    // overlap.
    tasks_.Delay(k_GetTicketCooldown, [self, ticketId, token, done] {
        Guarded(done, [&] { self->Poll(ticketId, token, done); });
    });
}

// The match is on the start of the message, so details after the known phrase do not matter. Any
// other failure text is final.
bool ClientMatchmaker::DoNeedRetry(const bm::ServerAssignment& assignment) {
    return assignment.status == bm::AssignmentStatus::Failed &&
           std::string_view(assignment.message).starts_with(kCapacityReachedMessage);
}

MatchmakingResult ClientMatchmaker::ReturnMatchResult(MatchmakerPollingResult errorType, const std::string& message,
                                                      const bm::ServerAssignment* assignment) {
    // Building a result marks the end of the try, so this must be called only when the try is
    // over, not for a progress report.
    m_IsMatchmaking = false;
    MatchmakingResult result;
    if (assignment == nullptr) {
        result.result = errorType;
        result.resultMessage = message;
        return result;
    }
    result.ip = assignment->ip;
    // -1 stands for an assignment without a port. Address and port are filled in for failures too,
    // so callers must check result before using them.
    result.port = assignment->port ? static_cast<int32_t>(*assignment->port) : -1;
    if (errorType == MatchmakerPollingResult::Success && (!assignment->port || assignment->ip.empty())) {
        // A server with no port or address cannot be joined; reporting it as found would send the
        // player to a port that does not exist.
        result.result = MatchmakerPollingResult::MatchAssignmentError;
        result.resultMessage = AssignmentText(m_LastUsedTicket, *assignment,
                                              !assignment->port ? "the assignment names no port"
                                                                : "the assignment names no address");
        return result;
    }
    result.result = errorType;
    // On success the message comes from the assignment and the argument is ignored. The connect
    // token is copied only in that case.
    result.resultMessage = errorType == MatchmakerPollingResult::Success ? assignment->message : message;
    if (errorType == MatchmakerPollingResult::Success) result.connectToken = assignment->connectToken;
    return result;
}

void ClientMatchmaker::CancelMatchmaking(std::function<void()> done) {
    // Both flags are needed: the first covers a ticket in progress, including one started directly
    // through TryMatchmaking, and the second covers the pause between Matchmake's tries.
    if (!m_IsMatchmaking && !sequenceRunning_) {
        if (done) done();
        return;
    }
    m_IsMatchmaking = false;
    // Cancelling only marks the token. The running try notices at its next check, so Matchmake's
    // callback can arrive after the one passed here.
    m_CancelToken.Cancel();
    if (m_LastUsedTicket.empty()) {
        if (done) done();
        return;
    }
    bm::Log::Info("Cancelling {0}", m_LastUsedTicket);
    service_.DeleteTicket(m_LastUsedTicket).Then([done = std::move(done)](bm::ServiceResult<bm::ServiceNothing>& deleted) {
        // A ticket that no longer exists is what the cancel wanted, so only other failures are
        // logged. The callback runs in every case.
        if (!deleted.Ok() && !deleted.IsNotFound()) {
            bm::Log::Warning("[Matchmaker] The ticket could not be deleted: {0}", deleted.Error());
        }
        if (done) done();
    });
}

// Does not wait for the deletion. Pending callbacks hold shared pointers to the client, so it
// lives on until they have run.
void ClientMatchmaker::Dispose() { CancelMatchmaking(); }

}  // namespace game
