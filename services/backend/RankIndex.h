// Ranks of the live leaderboard entries kept in memory as order-statistic trees, one per board,
// so that an entry's rank costs a tree descent instead of counting the rows ahead of it.
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <cstdint>
#include <map>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bm::services {

class RankIndex {
public:
    // One committed change of a live board. Changes are applied a commit at a time, so readers
    // never see half of a transaction.
    struct Change {
        enum class Kind { Set, Remove, Clear };
        Kind kind = Kind::Set;
        std::string env;
        std::string board;
        std::string playerId;  // Set, Remove
        double score = 0;      // Set
        int64_t updatedMs = 0; // Set
    };

    void Apply(const std::vector<Change>& changes);

    // How many other players' entries order before (score, updatedMs, playerId): the zero-based
    // rank of an entry with that key. The player's own indexed entry is never counted, so a key
    // read a moment before the player improved again still ranks among the others.
    int64_t Ahead(const std::string& env, const std::string& board, const std::string& playerId, double score,
                  int64_t updatedMs) const;
    int64_t Count(const std::string& env, const std::string& board) const;

private:
    struct Key {
        double score = 0;
        int64_t updatedMs = 0;
        std::string playerId;
    };
    // The leaderboard order: higher score, then the earlier post, then player id (bytewise, as
    // the database compares text).
    struct Before {
        bool operator()(const Key& a, const Key& b) const {
            if (a.score != b.score) return a.score > b.score;
            if (a.updatedMs != b.updatedMs) return a.updatedMs < b.updatedMs;
            return a.playerId < b.playerId;
        }
    };
    using Tree = __gnu_pbds::tree<Key, __gnu_pbds::null_type, Before, __gnu_pbds::rb_tree_tag,
                                  __gnu_pbds::tree_order_statistics_node_update>;
    struct Board {
        Tree order;
        std::unordered_map<std::string, Key> byPlayer;
    };
    using BoardId = std::pair<std::string, std::string>;  // environment, board

    void ApplyOne(const Change& change);

    mutable std::shared_mutex mutex_;
    std::map<BoardId, Board> boards_;
};

}  // namespace bm::services
