// The matchmaker calls the game makes (create a ticket, poll it, delete it), as an interface so
// the matchmaking flow runs the same against the services client and against a test double.
#pragma once

#include "engine/services/ServiceCall.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

struct MatchmakerPlayer {
    std::string id;
};

struct TicketRequest {
    std::vector<MatchmakerPlayer> players;
    std::string queueName;
    std::map<std::string, std::string> attributes;
};

enum class AssignmentStatus { Timeout, Failed, InProgress, Found };

std::string_view ToString(AssignmentStatus status);
std::optional<AssignmentStatus> ParseAssignmentStatus(std::string_view text);

// The server a ticket was given, once the matchmaker has decided.
struct ServerAssignment {
    AssignmentStatus status = AssignmentStatus::InProgress;
    std::string message;
    std::string ip;
    std::optional<uint16_t> port;  // absent when the answer names no usable port
    std::string connectToken;      // admission token for the assigned server, when one was issued
};

// A ticket's state as last polled: an assignment once the service has one.
struct TicketStatus {
    std::optional<ServerAssignment> assignment;
    std::string text;  // the answer as the service sent it, for logs
};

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
