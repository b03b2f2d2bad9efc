// Leaderboard rules over the store.
#include "services/backend/Leaderboards.h"

#include "services/backend/ApiError.h"

#include <algorithm>
#include <cmath>

namespace bm::services {
namespace {

// Checks what a caller sends, brings the board's period up to date and only then reads or writes
// the store, turning its rows into JSON. The methods that use the store all go through Open first,
// so an unknown board ends in a 404 and a daily or weekly board is rolled over on access, with no
// timer here. Methods with limits on their arguments check them before Open, so a refused argument
// leaves the board untouched.
constexpr int64_t kDayMs = 86'400'000;

}  // namespace

// The store and the settings are held by reference, so both must outlive this object.
Leaderboards::Leaderboards(Store& store, const ServicesSettings& settings, NowFunction now)
    : store_(store), settings_(settings), now_(std::move(now)) {}

// Any name other than the two periodic boards gives None, unknown names included; rejecting those
// is left to Open.
ResetPeriod Leaderboards::PeriodOf(const std::string& board) {
    if (board == "Daily_longestTimeInGame") return ResetPeriod::Daily;
    if (board == "Weekly_longestTimeInGame") return ResetPeriod::Weekly;
    return ResetPeriod::None;
}

void Leaderboards::Open(const std::string& env, const std::string& board) {
    static const char* const kBoards[] = {"InGameLiveLeaderboard", "Daily_longestTimeInGame",
                                          "Weekly_longestTimeInGame", "longestTimeInGame"};
    if (std::find(std::begin(kBoards), std::end(kBoards), board) == std::end(kBoards)) {
        throw ApiError::NotFound("unknown leaderboard '" + board + "'");
    }
    // One clock reading serves the whole call. The store gets the start of the current period and
    // its length: 86,400,000 ms for a day, 604,800,000 ms for a week.
    const int64_t now = now_();
    switch (PeriodOf(board)) {
        case ResetPeriod::Daily: store_.RollOverPeriod(env, board, DayStartMs(now), kDayMs); break;
        case ResetPeriod::Weekly: store_.RollOverPeriod(env, board, WeekStartMs(now), 7 * kDayMs); break;
        case ResetPeriod::None: break;
    }
}

// The metadata goes out as the stored text, so a client receives a JSON string holding the dumped
// object, not a nested object.
nlohmann::json Leaderboards::ToJson(const LeaderboardEntryRow& row) {
    return {{"playerId", row.playerId},
            {"playerName", row.playerName},
            {"rank", row.rank},
            {"score", row.score},
            {"metadata", row.metadata},
            {"updatedTime", IsoUtc(row.updatedMs)}};
}

double Leaderboards::CheckScore(const nlohmann::json& score) const {
    // The type has to be checked first, because get<double>() on text would throw the JSON
    // library's own exception instead of an ApiError.
    if (!score.is_number()) throw ApiError::BadRequest("score must be a number");
    const double value = score.get<double>();
    // NaN compares false with everything, so only isfinite stops it. Both 0 and maxScore itself
    // are accepted.
    if (!std::isfinite(value) || value < 0 || value > settings_.maxScore) {
        throw ApiError::BadRequest("score must be finite, not negative and at most " +
                                   std::to_string(settings_.maxScore));
    }
    return value;
}

nlohmann::json Leaderboards::AddScore(const std::string& env, const std::string& board, const std::string& playerId,
                                      const std::string& playerName, const nlohmann::json& score,
                                      const nlohmann::json& metadata) {
    const double value = CheckScore(score);
    std::string metadataText;
    if (!metadata.is_null()) {
        if (!metadata.is_object()) throw ApiError::BadRequest("metadata must be an object of text values");
        for (const auto& [name, member] : metadata.items()) {
            if (!member.is_string()) throw ApiError::BadRequest("metadata member '" + name + "' must be text");
        }
        metadataText = metadata.dump();
        // The limit counts the dumped bytes with quotes and braces, so {"a":"b"} uses 9. Null
        // metadata skips this block and is stored as empty text.
        if (metadataText.size() > settings_.maxMetadataBytes) {
            throw ApiError::BadRequest("metadata is larger than " + std::to_string(settings_.maxMetadataBytes) +
                                       " bytes");
        }
    }
    Open(env, board);
    // The 0 only fills the rank field; the answer is built from the row the store returns, not
    // from the values posted.
    return ToJson(store_.UpsertBestScore(env, board, {playerId, playerName, 0, value, metadataText, now_()}));
}

nlohmann::json Leaderboards::Page(const std::string& env, const std::string& board, const std::string& version,
                                  int64_t offset, int64_t limit) {
    if (offset < 0 || limit < 1 || limit > 100) throw ApiError::BadRequest("offset >= 0 and limit 1..100");
    Open(env, board);
    nlohmann::json results = nlohmann::json::array();
    for (const auto& row : store_.GetScores(env, board, version, offset, limit)) results.push_back(ToJson(row));
    // The total counts the entries of the whole version, so it can exceed the number of results on
    // this page.
    return {{"offset", offset}, {"limit", limit}, {"total", store_.CountScores(env, board, version)},
            {"results", results}};
}

std::optional<nlohmann::json> Leaderboards::Entry(const std::string& env, const std::string& board,
                                                  const std::string& version, const std::string& playerId) {
    Open(env, board);
    const auto row = store_.GetEntry(env, board, version, playerId);
    // A missing entry is an ordinary result here, whereas Range answers it with a 404.
    if (!row) return std::nullopt;
    return ToJson(*row);
}

nlohmann::json Leaderboards::ByPlayerIds(const std::string& env, const std::string& board,
                                         const std::vector<std::string>& ids) {
    if (ids.size() > 100) throw ApiError::BadRequest("at most 100 player ids");
    Open(env, board);
    std::vector<LeaderboardEntryRow> rows;
    for (const std::string& id : ids) {
        // Ids without an entry are skipped, so there may be fewer results than ids.
        if (auto row = store_.GetEntry(env, board, "", id)) rows.push_back(*row);
    }
    // std::unique removes only neighbouring duplicates, so the sort must come first: an id given
    // twice yields two rows of equal rank, which end up together.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.rank < b.rank; });
    rows.erase(std::unique(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.playerId == b.playerId; }),
               rows.end());
    nlohmann::json results = nlohmann::json::array();
    for (const auto& row : rows) results.push_back(ToJson(row));
    return {{"results", results}};
}

nlohmann::json Leaderboards::Range(const std::string& env, const std::string& board, const std::string& playerId,
                                   int64_t rangeLimit) {
    if (rangeLimit < 0 || rangeLimit > 50) throw ApiError::BadRequest("rangeLimit must be 0..50");
    Open(env, board);
    const auto own = store_.GetEntry(env, board, "", playerId);
    if (!own) throw ApiError::NotFound("the player has no entry on '" + board + "'");
    // The rank serves as a zero-based offset. Rank 10 with rangeLimit 5 reads 11 rows from offset
    // 5; rank 2 starts at 0 and reads 8, so the window is cut at the top and not shifted down.
    const int64_t first = std::max<int64_t>(0, own->rank - rangeLimit);
    nlohmann::json results = nlohmann::json::array();
    for (const auto& row : store_.GetScores(env, board, "", first, own->rank - first + rangeLimit + 1)) {
        results.push_back(ToJson(row));
    }
    return {{"results", results}};
}

nlohmann::json Leaderboards::Versions(const std::string& env, const std::string& board) {
    Open(env, board);
    nlohmann::json results = nlohmann::json::array();
    for (const auto& v : store_.ListVersions(env, board)) {
        results.push_back({{"id", v.id}, {"start", IsoUtc(v.startMs)}, {"end", IsoUtc(v.endMs)}});
    }
    return {{"results", results}};
}

bool Leaderboards::Delete(const std::string& env, const std::string& board, const std::string& playerId) {
    Open(env, board);
    return store_.DeleteEntry(env, board, playerId);
}

void Leaderboards::Reset(const std::string& env, const std::string& board) {
    // Open comes first so that a period that is already over is rolled over before the live
    // entries are archived under the current time.
    Open(env, board);
    const int64_t now = now_();
    store_.ArchiveBoard(env, board, {IsoUtc(now), now, now});
}

}  // namespace bm::services
