// The server a matchmaking ticket was given, with the assignment state and its text forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bm {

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

}  // namespace bm
