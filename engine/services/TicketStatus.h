// A matchmaking ticket's state as last polled: an assignment once the service has one.
#pragma once

#include "engine/services/ServerAssignment.h"

#include <optional>
#include <string>

namespace bm {

// A ticket's state as last polled: an assignment once the service has one.
struct TicketStatus {
    std::optional<ServerAssignment> assignment;
    std::string text;  // the answer as the service sent it, for logs
};

}  // namespace bm
