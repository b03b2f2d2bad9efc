// How one matchmaking attempt ended.
#pragma once

#include <cstdint>
#include <string_view>

namespace game {

// Numbers the outcomes of an attempt explicitly, 0 for success and 1 to 4 for the errors.
enum class MatchmakerPollingResult : int32_t {
    Success = 0,
    TicketCreationError = 1,
    TicketCancellationError = 2,
    TicketRetrievalError = 3,
    MatchAssignmentError = 4,
};

std::string_view MatchmakerPollingResultName(MatchmakerPollingResult result);

}  // namespace game
