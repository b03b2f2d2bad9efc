// The callback registry of a typed action-map wrapper: receivers implement one method per action,
// and each registered receiver is subscribed once to started, performed and canceled of every action.
#pragma once

#include "engine/input/InputAction.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace bm {

template <typename Receiver>
class InputActionCallbacks {
public:
    using Method = void (Receiver::*)(const InputActionContext&);
    struct Slot {
        InputAction* action = nullptr;
        Method method = nullptr;
    };

    InputActionCallbacks() = default;
    // Slots in the order the receivers' methods are to be subscribed.
    explicit InputActionCallbacks(std::vector<Slot> slots) : slots_(std::move(slots)) {}
    InputActionCallbacks(const InputActionCallbacks&) = delete;
    InputActionCallbacks& operator=(const InputActionCallbacks&) = delete;
    ~InputActionCallbacks() {
        for (Registered& registered : registered_) Unsubscribe(registered);
    }

    // Null and already registered receivers are ignored, however often they are added.
    void Add(Receiver* receiver) {
        if (!receiver || Find(receiver) != registered_.end()) return;
        Registered registered{receiver, {}};
        for (const Slot& slot : slots_) {
            const auto handler = [receiver, method = slot.method](const InputActionContext& context) {
                (receiver->*method)(context);
            };
            for (Event* event : {&slot.action->started, &slot.action->performed, &slot.action->canceled}) {
                registered.subscriptions.push_back({event, event->Subscribe(handler)});
            }
        }
        registered_.push_back(std::move(registered));
    }

    // Unsubscribes the receiver's methods; it stays registered (Remove also forgets it).
    void Unregister(Receiver* receiver) {
        if (const auto it = Find(receiver); it != registered_.end()) Unsubscribe(*it);
    }

    void Remove(Receiver* receiver) {
        const auto it = Find(receiver);
        if (it == registered_.end()) return;
        Unsubscribe(*it);
        registered_.erase(it);
    }

    // Leaves `receiver` as the only one registered (none for null).
    void Set(Receiver* receiver) {
        for (Registered& registered : registered_) Unsubscribe(registered);
        registered_.clear();
        Add(receiver);
    }

    size_t ReceiverCount() const { return registered_.size(); }

    // Forgets every receiver without touching the actions: for when their asset is already gone.
    void Abandon() { registered_.clear(); }

private:
    using Event = StaticEvent<const InputActionContext&>;
    struct Subscription {
        Event* event;
        EventSubscription handle;
    };
    struct Registered {
        Receiver* receiver;
        std::vector<Subscription> subscriptions;
    };

    auto Find(Receiver* receiver) {
        return std::find_if(registered_.begin(), registered_.end(),
                            [receiver](const Registered& r) { return r.receiver == receiver; });
    }

    static void Unsubscribe(Registered& registered) {
        for (const Subscription& s : registered.subscriptions) s.event->Unsubscribe(s.handle);
        registered.subscriptions.clear();
    }

    std::vector<Slot> slots_;
    std::vector<Registered> registered_;
};

}  // namespace bm
