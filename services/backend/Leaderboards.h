// Leaderboards of survival time: the board table with its reset periods, score validation,
// keep-best posts, pages, own entry, entries by ids, range around a player and archives.
#pragma once

#include "services/backend/ServicesSettings.h"
#include "services/backend/Store.h"
#include "services/backend/TimeText.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace bm::services {

enum class ResetPeriod { None, Daily, Weekly };

class Leaderboards {
public:
    Leaderboards(Store& store, const ServicesSettings& settings, NowFunction now);

    // Throws ApiError 404 for an unknown board; rolls a periodic board over first.
    void Open(const std::string& env, const std::string& board);
    static ResetPeriod PeriodOf(const std::string& board);

    // A posted score in seconds: finite, not negative, at most maxScore; ApiError 400 otherwise.
    double CheckScore(const nlohmann::json& score) const;
    // Posts a score; keeps the player's better one. `metadata` is a JSON object of text values. The
    // entry is named after the stored player; `playerName` names ids without one (bots).
    nlohmann::json AddScore(const std::string& env, const std::string& board, const std::string& playerId,
                            const std::string& playerName, const nlohmann::json& score, const nlohmann::json& metadata);
    nlohmann::json Page(const std::string& env, const std::string& board, const std::string& version,
                        int64_t offset, int64_t limit);
    std::optional<nlohmann::json> Entry(const std::string& env, const std::string& board, const std::string& version,
                                        const std::string& playerId);
    nlohmann::json ByPlayerIds(const std::string& env, const std::string& board, const std::vector<std::string>& ids);
    nlohmann::json Range(const std::string& env, const std::string& board, const std::string& playerId,
                         int64_t rangeLimit);
    nlohmann::json Versions(const std::string& env, const std::string& board);
    bool Delete(const std::string& env, const std::string& board, const std::string& playerId);
    // Archives the live entries as a version named after now and empties the board.
    void Reset(const std::string& env, const std::string& board);

    static nlohmann::json ToJson(const LeaderboardEntryRow& row);

private:
    Store& store_;
    const ServicesSettings& settings_;
    NowFunction now_;
};

}  // namespace bm::services
