// Leaderboard operations over the services client; failures become the callers' fallbacks.
#include "game/online/LeaderboardUtils.h"

#include "engine/core/Log.h"
#include "engine/services/ServicesClient.h"
#include "game/online/AuthenticationUtils.h"
#include "game/online/OnlineContext.h"

#include <charconv>
#include <cmath>

namespace game {

namespace {

using Json = nlohmann::json;

// Each board operation checks the sign-in, sends a request through the services client of the
// current OnlineContext and handles the answer in a continuation. Operations that take a callback
// also run it on the early exits, so a caller waiting for it is not left hanging; those without
// one only log the answer. The two posts that carry metadata also ask the development settings
// before sending. Continuations capture ids and callbacks by value, because the caller's
// references may be gone when the answer arrives.
bm::ServicesClient& Services() { return OnlineContext::Current().Services(); }

bool SignedIn() {
    if (AuthenticationUtils::isSignedInWithAccount()) return true;
    bm::Log::Warning("[Leaderboard] The player is not signed in");
    return false;
}

Json EntriesJson(const std::vector<bm::LeaderboardEntry>& entries) {
    // Starting from an explicit array makes an empty list print as [] in the log; a default Json
    // would print null.
    Json list = Json::array();
    for (const auto& e : entries) list.push_back(bm::ToJson(e));
    return list;
}

void Call(const std::function<void()>& done) {
    // Calling an empty std::function throws std::bad_function_call, and the callers' done is
    // optional.
    if (done) done();
}

}  // namespace

void LeaderboardUtils::AddScore(const std::string& id, double score, std::function<void()> done) {
    // done also runs when nothing was sent, so it means that the attempt is over, not that the
    // score was posted.
    if (!SignedIn()) return Call(done);
    Services().AddScore(id, score).Then([id, done](bm::ServiceResult<bm::LeaderboardEntry>& result) {
        if (!result.Ok()) bm::Log::Error("Error adding score to leaderboard {0}: {1}", id, result.Error());
        Call(done);
    });
}

void LeaderboardUtils::AddScore_WithMeta(const std::string& id, double score, const Metadata& metadata, std::function<void()> done) {
    if (!SignedIn()) return Call(done);
    // The setting can hold the post back; done then runs inside this call, with no error logged.
    if (!OnlineContext::Current().development.AllowsLeaderboardPost()) return Call(done);
    Services().AddScore(id, score, metadata).Then([id, done](bm::ServiceResult<bm::LeaderboardEntry>& result) {
        if (!result.Ok()) bm::Log::Error("Error adding score to leaderboard {0}: {1}", id, result.Error());
        Call(done);
    });
}

void LeaderboardUtils::GetScores(const std::string& id, Done done) {
    if (!SignedIn()) {
        if (done) done(std::nullopt);
        return;
    }
    Services().GetScores(id).Then([id, done](bm::ServiceResult<bm::LeaderboardPage>& result) {
        if (!result.Ok()) {
            bm::Log::Error("Error getting scores from leaderboard {0}: {1}", id, result.Error());
            // A failed request and a board without entries both reach the caller as an empty list;
            // only the log tells them apart.
            if (done) done(Entries{});
            return;
        }
        // Logged before the results are moved out below; in the other order the log would show an
        // emptied page.
        bm::Log::Info("GetScores : {0} => {1}", id, bm::ToJson(result.Value()).dump());
        if (done) done(std::move(result.Value().results));
    });
}

void LeaderboardUtils::GetPaginatedScores(const std::string& id, int Offset, int Limit, Done done) {
    if (!SignedIn()) {
        if (done) done(std::nullopt);
        return;
    }
    Services().GetScores(id, Offset, Limit).Then([id, done](bm::ServiceResult<bm::LeaderboardPage>& result) {
        if (!result.Ok()) {
            bm::Log::Error("Error getting paginated scores from leaderboard {0}: {1}", id, result.Error());
            if (done) done(Entries{});
            return;
        }
        if (done) done(std::move(result.Value().results));
    });
}

// Not signed in, no entry yet and a failed request all reach the callback as an empty optional, so
// an empty one does not prove that the player is new to the board.
void LeaderboardUtils::GetPlayerScore(const std::string& id, std::function<void(std::optional<bm::LeaderboardEntry>)> done) {
    if (!SignedIn()) {
        if (done) done(std::nullopt);
        return;
    }
    Services().GetPlayerScore(id).Then([id, done](bm::ServiceResult<bm::LeaderboardEntry>& result) {
        if (result.Ok()) {
            bm::Log::Info("GetPlayerScore : {0} => {1}", id, bm::ToJson(result.Value()).dump());
            if (done) done(result.Value());
            return;
        }
        // No entry yet is the normal case of a new player, not a failure.
        if (!result.IsNotFound()) bm::Log::Warning("Error getting player score from leaderboard {0}: {1}", id, result.Error());
        if (done) done(std::nullopt);
    });
}

// Passes on only how many entries came back; the entries themselves go to the log. An answer with
// three entries gives 3, while a missing sign-in, a failure and an empty answer all give 0.
void LeaderboardUtils::GetScoresByPlayerIds(const std::string& id, const std::vector<std::string>& ids, std::function<void(int)> done) {
    if (!SignedIn()) {
        if (done) done(0);
        return;
    }
    // Taken as a number here, so that the continuation can log it without a copy of the list or a
    // reference that may have expired.
    const size_t asked = ids.size();
    Services().GetScoresByPlayerIds(id, ids).Then([id, asked, done](bm::ServiceResult<std::vector<bm::LeaderboardEntry>>& result) {
        if (!result.Ok()) {
            bm::Log::Warning("Error getting scores by player IDs from leaderboard {0}: {1}", id, result.Error());
            if (done) done(0);
            return;
        }
        bm::Log::Info("GetScoresByPlayerIds : {0} : {1} => {2}", id, asked, EntriesJson(result.Value()).dump());
        if (done) done(static_cast<int>(result.Value().size()));
    });
}

void LeaderboardUtils::GetPlayerRange(const std::string& id, int RangeLimit) {
    if (!SignedIn()) return;
    Services().GetPlayerRange(id, RangeLimit).Then([id, RangeLimit](bm::ServiceResult<std::vector<bm::LeaderboardEntry>>& result) {
        if (!result.Ok()) {
            bm::Log::Error("Error getting player range from leaderboard {0}: {1}", id, result.Error());
            return;
        }
        bm::Log::Info("GetPlayerRange : {0} : {1} => {2}", id, RangeLimit, EntriesJson(result.Value()).dump());
    });
}

void LeaderboardUtils::GetVersions(const std::string& id) {
    if (!SignedIn()) return;
    Services().GetVersions(id).Then([id](bm::ServiceResult<std::vector<bm::LeaderboardVersion>>& result) {
        if (!result.Ok()) {
            bm::Log::Error("Error getting versions from leaderboard {0}: {1}", id, result.Error());
            return;
        }
        // A board that was never archived has no first version to name.
        if (result.Value().empty()) {
            bm::Log::Error("Error getting versions from leaderboard {0}: {1}", id, "the board has no archived versions");
            return;
        }
        Json list = Json::array();
        for (const auto& v : result.Value()) list.push_back({{"id", v.id}, {"start", v.start}, {"end", v.end}});
        // front() relies on the return for an empty list above; on an empty vector it is undefined
        // behaviour.
        bm::Log::Info("GetVersions : {0} : {1} => {2}", id, result.Value().front().id, list.dump());
    });
}

void LeaderboardUtils::GetVersionScores(const std::string& id, const std::string& versionId) {
    if (!SignedIn()) return;
    Services().GetVersionScores(id, versionId).Then([id, versionId](bm::ServiceResult<bm::LeaderboardPage>& result) {
        if (!result.Ok()) {
            bm::Log::Error("Error getting version scores from leaderboard {0} (Version: {1}): {2}", id, versionId, result.Error());
            return;
        }
        bm::Log::Info("GetVersionScores : {0} : {1} => {2}", id, versionId, bm::ToJson(result.Value()).dump());
    });
}

void LeaderboardUtils::GetPaginatedVersionScores(const std::string& id, const std::string& versionId, int Offset, int Limit) {
    if (!SignedIn()) return;
    // The default capture copies id, versionId, Offset and Limit; a static method has no this that
    // could slip in with them.
    Services().GetVersionScores(id, versionId, Offset, Limit).Then([=](bm::ServiceResult<bm::LeaderboardPage>& result) {
        if (!result.Ok()) {
            bm::Log::Error("Error getting paginated version scores from leaderboard {0} (Version: {1}): {2}", id, versionId,
                           result.Error());
            return;
        }
        bm::Log::Info("GetPaginatedVersionScores : {0} : {1} : {2} : {3} => {4}", id, versionId, Offset, Limit,
                      bm::ToJson(result.Value()).dump());
    });
}

void LeaderboardUtils::GetPlayerVersionScore(const std::string& id, const std::string& versionId) {
    if (!SignedIn()) return;
    Services().GetPlayerVersionScore(id, versionId).Then([id, versionId](bm::ServiceResult<bm::LeaderboardEntry>& result) {
        // A not-found answer is logged as an error like other failures here, unlike in
        // GetPlayerScore.
        if (!result.Ok()) {
            bm::Log::Error("Error getting player version score from leaderboard {0} (Version: {1}): {2}", id, versionId,
                           result.Error());
            return;
        }
        bm::Log::Info("GetPlayerVersionScore : {0} : {1} => {2}", id, versionId, bm::ToJson(result.Value()).dump());
    });
}

void LeaderboardUtils::SubmitLeaderboardEntry(const std::string& leaderboardId, const std::string& playerId, double score,
                                              const Metadata& metadata, std::function<void()> done) {
    // Asks for the sign-in directly and not through SignedIn(), so a skipped post leaves no
    // warning in the log.
    if (!AuthenticationUtils::isSignedInWithAccount()) return Call(done);
    if (!OnlineContext::Current().development.AllowsLeaderboardPost()) return Call(done);
    // The name and value pairs become one JSON object, with metadata nested in it as an object of
    // strings. The names are part of the request, so renaming one changes what the script
    // receives.
    const Json arguments{{"leaderboardId", leaderboardId}, {"PlayerIdRef", playerId}, {"score", score}, {"metadata", metadata}};
    Services().CallScript("AddLeaderboardEntry", arguments).Then([done](bm::ServiceResult<Json>& result) {
        if (!result.Ok()) bm::Log::Error("Cloud Code error: {0}", result.Error());
        Call(done);
    });
}

// Takes the count as a JSON integer or as a string of digits. A Kills of 12 or "12" gives 12; 1.5,
// "12a" and "" give 0.
int LeaderboardUtils::KillsFromMetadata(std::string_view metadata) {
    std::string text;
    for (const char c : metadata) {
        // Metadata can come as escaped text. Dropping the backslashes turns {\"Kills\":\"7\"} into
        // {"Kills":"7"}, which parses; text without them passes through unchanged.
        if (c != '\\') text += c;
    }
    // With exceptions turned off, unparsable or empty text gives a discarded value. That is not an
    // object, so the next test sends it to 0 along with arrays and plain numbers.
    const Json json = Json::parse(text, nullptr, false);
    if (!json.is_object()) return 0;
    const auto kills = json.find("Kills");
    if (kills == json.end()) return 0;
    if (kills->is_number_integer()) return kills->get<int>();
    if (!kills->is_string()) return 0;
    const std::string& digits = kills->get_ref<const std::string&>();
    int value = 0;
    // from_chars stops without an error at the first character that is not part of the number: for
    // "12a" it reads 12 and stops at the a. The end must therefore be compared too. An empty
    // string or a number too large for int sets the error.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return 0;
    return value;
}

// The count is written as text because Metadata maps strings to strings. KillsFromMetadata reads
// this form back, so 7 is stored as "7" and returns as 7.
LeaderboardUtils::Metadata LeaderboardUtils::KillsMetadata(int kills) { return {{"Kills", std::to_string(kills)}}; }

}  // namespace game
