// Text forms of the matchmaker's assignment states.
#include "engine/services/ServerAssignment.h"

namespace bm {

// Converts assignment states to fixed names and back, with parsing built on the same names, so a
// spelling is kept in one place and matching is case-sensitive.
std::string_view ToString(AssignmentStatus status) {
    switch (status) {
        case AssignmentStatus::Timeout: return "Timeout";
        case AssignmentStatus::Failed: return "Failed";
        case AssignmentStatus::InProgress: return "InProgress";
        case AssignmentStatus::Found: return "Found";
    }
    return "Unknown";
}

std::optional<AssignmentStatus> ParseAssignmentStatus(std::string_view text) {
    // A new state must also be listed here, or its name will not parse.
    for (const AssignmentStatus s : {AssignmentStatus::Timeout, AssignmentStatus::Failed, AssignmentStatus::InProgress,
                                     AssignmentStatus::Found}) {
        if (ToString(s) == text) return s;
    }
    return std::nullopt;
}

}  // namespace bm
