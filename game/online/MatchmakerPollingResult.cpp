// Names of the matchmaking outcomes, as shown in status lines.
#include "game/online/MatchmakerPollingResult.h"

namespace game {

// Maps an outcome to its enumerator's name for display. The view returned points at a string
// literal, so it never dangles, and a value outside the enumerators, say 9, gives "Unknown".
std::string_view MatchmakerPollingResultName(MatchmakerPollingResult result) {
    switch (result) {
        case MatchmakerPollingResult::Success: return "Success";
        case MatchmakerPollingResult::TicketCreationError: return "TicketCreationError";
        case MatchmakerPollingResult::TicketCancellationError: return "TicketCancellationError";
        case MatchmakerPollingResult::TicketRetrievalError: return "TicketRetrievalError";
        case MatchmakerPollingResult::MatchAssignmentError: return "MatchAssignmentError";
    }
    return "Unknown";
}

}  // namespace game
