// Order-statistic ranks of the live leaderboards.
#include "services/backend/RankIndex.h"

#include <mutex>

namespace bm::services {

// Keeps each live board twice, as a tree in rank order and as a map from player to current key.
// Apply changes both under the exclusive lock for a whole batch, while Ahead and Count read under
// a shared one. A player in the map has exactly one key in the tree, and ApplyOne uses the map to
// find the key to take out.
void RankIndex::Apply(const std::vector<Change>& changes) {
    if (changes.empty()) return;
    std::unique_lock lock(mutex_);
    for (const Change& change : changes) ApplyOne(change);
}

void RankIndex::ApplyOne(const Change& change) {
    const BoardId id{change.env, change.board};
    if (change.kind == Change::Kind::Clear) {
        boards_.erase(id);
        return;
    }
    if (change.kind == Change::Kind::Remove) {
        const auto board = boards_.find(id);
        if (board == boards_.end()) return;
        const auto own = board->second.byPlayer.find(change.playerId);
        if (own == board->second.byPlayer.end()) return;
        board->second.order.erase(own->second);
        board->second.byPlayer.erase(own);
        if (board->second.byPlayer.empty()) boards_.erase(board);
        return;
    }
    Board& board = boards_[id];
    Key key{change.score, change.updatedMs, change.playerId};
    const auto [own, inserted] = board.byPlayer.try_emplace(change.playerId, key);
    if (!inserted) {
        // The old key has to leave the tree before the map forgets it; otherwise the player would
        // hold two ranks.
        board.order.erase(own->second);
        own->second = key;
    }
    board.order.insert(std::move(key));
}

int64_t RankIndex::Ahead(const std::string& env, const std::string& board, const std::string& playerId,
                         double score, int64_t updatedMs) const {
    std::shared_lock lock(mutex_);
    const auto found = boards_.find(BoardId{env, board});
    if (found == boards_.end()) return 0;
    const Key key{score, updatedMs, playerId};
    auto ahead = static_cast<int64_t>(found->second.order.order_of_key(key));
    const auto own = found->second.byPlayer.find(playerId);
    // With the player indexed at 50 and others at 60 and 40, asking for score 45 finds two keys
    // before it and returns 1.
    if (own != found->second.byPlayer.end() && Before{}(own->second, key)) --ahead;
    return ahead;
}

int64_t RankIndex::Count(const std::string& env, const std::string& board) const {
    std::shared_lock lock(mutex_);
    const auto found = boards_.find(BoardId{env, board});
    return found == boards_.end() ? 0 : static_cast<int64_t>(found->second.byPlayer.size());
}

}  // namespace bm::services
