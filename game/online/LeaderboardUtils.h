// The leaderboard page read of the online services as the match needs it: nothing when the
// caller is not signed in, an empty page when the service fails.
#pragma once

#include "engine/services/ServicesTypes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bm {
class ServicesClient;
}

namespace game {

class LeaderboardUtils {
public:
    using Entries = std::vector<bm::LeaderboardEntry>;
    using Done = std::function<void(std::optional<Entries>)>;

    // `done` runs on the main thread once the answer is in.
    static void GetPaginatedScores(const std::string& LeaderboardId, int Offset, int Limit, Done done);
    // The client the reads go through; null: the process-wide one.
    static void SetServicesClient(bm::ServicesClient* client);
};

}  // namespace game
