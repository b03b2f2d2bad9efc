// A matchmaking ticket as the game asks for it: the players, the queue and the attributes.
#pragma once

#include <map>
#include <string>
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

}  // namespace bm
