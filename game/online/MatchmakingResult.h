// What the ticket client hands back: the server found, or why none was.
#pragma once

#include "game/online/MatchmakerPollingResult.h"

#include <cstdint>
#include <string>

namespace game {

struct MatchmakingResult {
    std::string ip;
    int32_t port = -1;  // -1 when the assignment names no port
    MatchmakerPollingResult result = MatchmakerPollingResult::Success;
    std::string resultMessage;
    // The assigned server's admission token in the matchmaker's text form; empty when none came.
    std::string connectToken;
};

}  // namespace game
