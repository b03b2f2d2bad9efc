// JSON forms of leaderboard values, for logs and callers that show the service's answer.
#include "engine/services/ServicesTypes.h"

namespace bm {

nlohmann::json ToJson(const LeaderboardEntry& entry) {
    return {{"playerId", entry.playerId}, {"playerName", entry.playerName}, {"rank", entry.rank},
            {"score", entry.score},       {"metadata", entry.metadata},     {"updatedTime", entry.updatedTime}};
}

nlohmann::json ToJson(const LeaderboardPage& page) {
    nlohmann::json results = nlohmann::json::array();
    for (const LeaderboardEntry& entry : page.results) results.push_back(ToJson(entry));
    return {{"offset", page.offset}, {"limit", page.limit}, {"total", page.total}, {"results", results}};
}

}  // namespace bm
