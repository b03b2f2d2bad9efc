// Registration and the order-sensitive hash of the RPC collection.
#include "engine/net/RpcCollection.h"

#include "engine/core/Log.h"

namespace bm {

uint16_t RpcCollection::Add(const std::string& name, uint64_t typeHash, ExecuteFn execute) {
    const int existing = Find(typeHash);
    if (existing >= 0) return static_cast<uint16_t>(existing);
    if (entries_.size() >= 0xffff) {
        Log::Error("[Net] Too many RPC types; {0} is not registered", name);
        return 0xffff;
    }
    entries_.push_back({name, typeHash, execute});
    // FNV-1a over the type hashes in order: a different order is a different collection.
    uint64_t h = 14695981039346656037ull;
    for (const Entry& e : entries_) {
        for (int i = 0; i < 8; ++i) {
            h ^= (e.typeHash >> (8 * i)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    hash_ = h;
    return static_cast<uint16_t>(entries_.size() - 1);
}

int RpcCollection::Find(uint64_t typeHash) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].typeHash == typeHash) return static_cast<int>(i);
    return -1;
}

}  // namespace bm
