// The leaderboard facade: every board operation with its signed-in check, development guard and
// fallback (none when not signed in, an empty list when the service fails), plus the reader of
// the entries' "Kills" metadata. Continuations run on the main thread.
#pragma once

#include "engine/services/ServicesTypes.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

class LeaderboardUtils {
public:
    static constexpr const char* kLiveLeaderboard = "InGameLiveLeaderboard";

    using Entries = std::vector<bm::LeaderboardEntry>;
    using Done = std::function<void(std::optional<Entries>)>;
    using Metadata = std::map<std::string, std::string>;

    static void AddScore(const std::string& LeaderboardId, double score, std::function<void()> done = {});
    static void AddScore_WithMeta(const std::string& LeaderboardId, double score, const Metadata& metadata,
                                  std::function<void()> done = {});
    static void GetScores(const std::string& LeaderboardId, Done done);
    static void GetPaginatedScores(const std::string& LeaderboardId, int Offset, int Limit, Done done);
    static void GetPlayerScore(const std::string& LeaderboardId, std::function<void(std::optional<bm::LeaderboardEntry>)> done);
    static void GetScoresByPlayerIds(const std::string& LeaderboardId, const std::vector<std::string>& FriendIds,
                                     std::function<void(int)> done);
    static void GetPlayerRange(const std::string& LeaderboardId, int RangeLimit);
    static void GetVersions(const std::string& LeaderboardId);
    static void GetVersionScores(const std::string& LeaderboardId, const std::string& VersionId);
    static void GetPaginatedVersionScores(const std::string& LeaderboardId, const std::string& VersionId, int Offset, int Limit);
    static void GetPlayerVersionScore(const std::string& LeaderboardId, const std::string& VersionId);
    // Posts an entry for another player (a bot) through the "AddLeaderboardEntry" script;
    // `done` (optional) runs once the answer is in or nothing was sent.
    static void SubmitLeaderboardEntry(const std::string& leaderboardId, const std::string& playerId, double score,
                                       const Metadata& metadata, std::function<void()> done = {});

    // The kill count an entry's metadata carries; 0 when it is empty, not an object, or its
    // "Kills" is not a whole number.
    static int KillsFromMetadata(std::string_view metadata);
    static Metadata KillsMetadata(int kills);
};

}  // namespace game
