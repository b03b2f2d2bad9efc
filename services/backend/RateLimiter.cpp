// Token bucket rate limiting.
#include "services/backend/RateLimiter.h"

#include <algorithm>

namespace bm::services {

RateLimiter::RateLimiter(double perSecond, double burst) : perSecond_(perSecond), burst_(burst) {}

bool RateLimiter::Allow(const std::string& key, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    if (buckets_.size() > 100'000) {
        // Full buckets carry no state worth keeping; drop them so the map stays bounded.
        std::erase_if(buckets_, [&](const auto& entry) {
            return entry.second.tokens + double(nowMs - entry.second.lastMs) / 1000.0 * perSecond_ >= burst_;
        });
    }
    auto [it, inserted] = buckets_.try_emplace(key, Bucket{burst_, nowMs});
    Bucket& bucket = it->second;
    if (!inserted) {
        const double elapsed = double(std::max<int64_t>(0, nowMs - bucket.lastMs)) / 1000.0;
        bucket.tokens = std::min(burst_, bucket.tokens + elapsed * perSecond_);
        bucket.lastMs = nowMs;
    }
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
}

}  // namespace bm::services
