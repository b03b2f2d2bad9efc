// The matchmaker calls the game makes (create a ticket, poll it, delete it), as an interface so
// the matchmaking flow runs the same against the services client and against a test double.
#pragma once

#include "engine/services/ServiceCall.h"
#include "engine/services/TicketRequest.h"
#include "engine/services/TicketStatus.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

class MatchmakerService {
public:
    virtual ~MatchmakerService() = default;

    // False when this program has no services to talk to (no base address or environment).
    virtual bool IsConfigured() const = 0;

    virtual ServiceCall<std::string> CreateTicket(const TicketRequest& request) = 0;  // the ticket id
    virtual ServiceCall<TicketStatus> GetTicketStatus(const std::string& ticketId) = 0;
    virtual ServiceCall<ServiceNothing> DeleteTicket(const std::string& ticketId) = 0;
};

}  // namespace bm
