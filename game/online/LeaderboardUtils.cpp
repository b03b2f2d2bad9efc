// Leaderboard page reads through the online-services client.
#include "game/online/LeaderboardUtils.h"

#include "engine/core/Log.h"
#include "engine/services/ServicesClient.h"

namespace game {

namespace {

bm::ServicesClient* client = nullptr;

}  // namespace

void LeaderboardUtils::SetServicesClient(bm::ServicesClient* value) { client = value; }

void LeaderboardUtils::GetPaginatedScores(const std::string& LeaderboardId, int Offset, int Limit, Done done) {
    bm::ServicesClient& services = client != nullptr ? *client : bm::ServicesClient::Default();
    if (!services.IsSignedIn()) {
        bm::Log::Warning("[Leaderboard] The account is not signed in");
        if (done) done(std::nullopt);
        return;
    }
    services.GetScores(LeaderboardId, Offset, Limit)
        .Then([LeaderboardId, done = std::move(done)](bm::ServiceResult<bm::LeaderboardPage>& result) {
            if (!result.Ok()) {
                bm::Log::Error("Error getting paginated scores from leaderboard {0}: {1}", LeaderboardId, result.Error());
                if (done) done(Entries{});
                return;
            }
            if (done) done(std::move(result.Value().results));
        });
}

}  // namespace game
