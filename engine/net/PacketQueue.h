// The packets one connection received in an update and a system will take: kept back to back in
// one byte buffer that keeps its capacity across updates, so queuing a packet allocates nothing
// once the connection's traffic has been seen. Bounded: past the limit the oldest gives way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace bm {

class PacketQueue {
public:
    explicit PacketQueue(size_t limit) : limit_(std::max<size_t>(1, limit)) {}

    void Push(std::span<const uint8_t> packet) {
        if (ends_.size() >= limit_) DropOldest();
        bytes_.insert(bytes_.end(), packet.begin(), packet.end());
        ends_.push_back(static_cast<uint32_t>(bytes_.size()));
    }
    void Push(std::initializer_list<uint8_t> packet) { Push(std::span<const uint8_t>(packet.begin(), packet.size())); }
    void clear() {
        bytes_.clear();
        ends_.clear();
    }
    bool empty() const { return ends_.empty(); }
    // Packets that gave way to newer ones since the queue was made.
    uint64_t Dropped() const { return dropped_; }
    size_t size() const { return ends_.size(); }
    std::span<const uint8_t> operator[](size_t i) const {
        const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
        return {bytes_.data() + begin, ends_[i] - begin};
    }

    class Iterator {
    public:
        Iterator(const PacketQueue& queue, size_t at) : queue_(&queue), at_(at) {}
        std::span<const uint8_t> operator*() const { return (*queue_)[at_]; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

    private:
        const PacketQueue* queue_;
        size_t at_;
    };
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, ends_.size()}; }

private:
    void DropOldest() {
        ++dropped_;
        const uint32_t first = ends_.front();
        bytes_.erase(bytes_.begin(), bytes_.begin() + first);
        ends_.erase(ends_.begin());
        for (uint32_t& e : ends_) e -= first;
    }

    size_t limit_;
    std::vector<uint8_t> bytes_;
    std::vector<uint32_t> ends_;  // where each packet ends in bytes_
    uint64_t dropped_ = 0;
};

}  // namespace bm
