// Ghost id to a position in a dense array, in constant time: a flat table for the ids a server
// hands out (it reuses freed ids, so they stay small) and a hash map for any larger id, so an
// id from a hostile server cannot make the table huge.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bm {

class GhostIdIndex {
public:
    static constexpr uint32_t None = UINT32_MAX;
    static constexpr int32_t FlatIds = 1 << 16;

    uint32_t Find(int32_t id) const {
        if (id >= 0 && id < FlatIds) {
            const auto at = static_cast<size_t>(id);
            return at < flat_.size() ? flat_[at] : None;
        }
        const auto it = far_.find(id);
        return it == far_.end() ? None : it->second;
    }
    void Set(int32_t id, uint32_t position) {
        if (id >= 0 && id < FlatIds) {
            const auto at = static_cast<size_t>(id);
            if (at >= flat_.size()) flat_.resize(std::max(at + 1, flat_.size() * 2), None);
            flat_[at] = position;
            return;
        }
        far_[id] = position;
    }
    void Erase(int32_t id) {
        if (id >= 0 && id < FlatIds) {
            const auto at = static_cast<size_t>(id);
            if (at < flat_.size()) flat_[at] = None;
            return;
        }
        far_.erase(id);
    }
    void Clear() {
        flat_.clear();
        far_.clear();
    }

private:
    std::vector<uint32_t> flat_;
    std::unordered_map<int32_t, uint32_t> far_;
};

// Values kept densely by ghost id: constant-time lookup, insertion and removal. The last value
// takes a removed one's place, so a pointer into the table lasts only until the next change.
template <typename T>
class GhostIdTable {
public:
    T* Find(int32_t id) {
        const uint32_t at = index_.Find(id);
        return at == GhostIdIndex::None ? nullptr : &values_[at];
    }
    const T* Find(int32_t id) const {
        const uint32_t at = index_.Find(id);
        return at == GhostIdIndex::None ? nullptr : &values_[at];
    }
    // Replaces the value an id already has.
    T& Insert(int32_t id, T value) {
        if (T* held = Find(id)) {
            *held = std::move(value);
            return *held;
        }
        index_.Set(id, static_cast<uint32_t>(values_.size()));
        ids_.push_back(id);
        values_.push_back(std::move(value));
        return values_.back();
    }
    bool Erase(int32_t id) {
        const uint32_t at = index_.Find(id);
        if (at == GhostIdIndex::None) return false;
        index_.Erase(id);
        const uint32_t last = static_cast<uint32_t>(values_.size() - 1);
        if (at != last) {
            values_[at] = std::move(values_[last]);
            ids_[at] = ids_[last];
            index_.Set(ids_[at], at);
        }
        values_.pop_back();
        ids_.pop_back();
        return true;
    }
    void Clear() {
        values_.clear();
        ids_.clear();
        index_.Clear();
    }

    size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    auto begin() { return values_.begin(); }
    auto end() { return values_.end(); }
    auto begin() const { return values_.begin(); }
    auto end() const { return values_.end(); }

private:
    std::vector<T> values_;
    std::vector<int32_t> ids_;
    GhostIdIndex index_;
};

}  // namespace bm
