// Token buckets keyed by remote address, checked before authentication.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace bm::services {

class RateLimiter {
public:
    RateLimiter(double perSecond, double burst);
    // Takes one token; false when the bucket is empty.
    bool Allow(const std::string& key, int64_t nowMs);

private:
    struct Bucket {
        double tokens = 0;
        int64_t lastMs = 0;
    };
    double perSecond_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace bm::services
