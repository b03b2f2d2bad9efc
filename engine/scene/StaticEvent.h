// A multicast event that lives as a static member of the class that raises it; menus and systems
// meet through these. Main thread only. Handlers may subscribe or unsubscribe while it is raised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace bm {

// Identifies one subscription; a default handle refers to none.
struct EventSubscription {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(const EventSubscription&, const EventSubscription&) = default;
};

template <typename... Args>
class StaticEvent {
public:
    using Handler = std::function<void(Args...)>;

    StaticEvent() = default;
    StaticEvent(const StaticEvent&) = delete;
    StaticEvent& operator=(const StaticEvent&) = delete;

    EventSubscription Subscribe(Handler handler) {
        if (!handler) return {};
        auto entry = std::make_shared<Entry>();
        entry->id = ++lastId_;
        entry->handler = std::move(handler);
        entries_.push_back(entry);
        return EventSubscription{entry->id};
    }

    // Returns false when the handle was not subscribed (already removed, or from another event).
    bool Unsubscribe(EventSubscription subscription) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if ((*it)->id != subscription.id || !(*it)->live) continue;
            (*it)->live = false;
            // During Invoke the list is being walked; dead entries are swept once it returns.
            if (invokeDepth_ == 0) entries_.erase(it);
            return true;
        }
        return false;
    }

    // Calls the handlers in subscription order. A handler unsubscribed during the call is not
    // called afterwards (its owner may be gone); one subscribed during the call waits for the next.
    void Invoke(Args... args) {
        const size_t count = entries_.size();
        ++invokeDepth_;
        for (size_t i = 0; i < count; ++i) {
            // Holding the entry keeps the handler alive even if the list reallocates meanwhile.
            const std::shared_ptr<Entry> entry = entries_[i];
            if (entry->live) entry->handler(args...);
        }
        if (--invokeDepth_ == 0) Sweep();
    }

    bool HasSubscribers() const {
        for (const auto& entry : entries_) {
            if (entry->live) return true;
        }
        return false;
    }

    size_t SubscriberCount() const {
        size_t count = 0;
        for (const auto& entry : entries_) count += entry->live ? 1 : 0;
        return count;
    }

    void Clear() {
        for (auto& entry : entries_) entry->live = false;
        if (invokeDepth_ == 0) entries_.clear();
    }

private:
    struct Entry {
        uint64_t id = 0;
        bool live = true;
        Handler handler;
    };

    void Sweep() {
        std::erase_if(entries_, [](const std::shared_ptr<Entry>& entry) { return !entry->live; });
    }

    std::vector<std::shared_ptr<Entry>> entries_;
    uint64_t lastId_ = 0;
    int invokeDepth_ = 0;
};

}  // namespace bm
