// The per-tick rewind ring of server worlds.
#include "engine/net/LagCompensationHistory.h"

#include "engine/net/NetworkTime.h"

namespace bm {

namespace {
size_t SlotOf(NetworkTick tick) { return tick.TickIndexForValidTick() % LagCompensationHistory::Capacity; }
}  // namespace

LagCompensationHistory::Slot& LagCompensationHistory::BeginTick(NetworkTick tick) {
    Slot& slot = slots_[SlotOf(tick)];
    slot.Tick = tick;
    slot.Data.reset();
    if (!newest_.IsValid() || tick.IsNewerThan(newest_)) newest_ = tick;
    return slot;
}

LagCompensationHistory::Slot* LagCompensationHistory::At(NetworkTick tick) {
    if (!tick.IsValid()) return nullptr;
    Slot& slot = slots_[SlotOf(tick)];
    return slot.Tick == tick ? &slot : nullptr;
}

const LagCompensationHistory::Slot* LagCompensationHistory::At(NetworkTick tick) const {
    return const_cast<LagCompensationHistory*>(this)->At(tick);
}

const LagCompensationHistory::Slot* LagCompensationHistory::ForCommand(NetworkTick commandTick,
                                                                        uint32_t interpolationDelay) const {
    if (!commandTick.IsValid() || !newest_.IsValid()) return nullptr;
    // A client never saw the future, nor further back than the ring holds: the ring keeps the
    // newest tick and the Capacity - 1 before it, so a delay of Capacity would name a slot that
    // the newest tick has already taken.
    constexpr uint32_t kOldest = Capacity - 1;
    NetworkTick seen = commandTick - std::min<uint32_t>(interpolationDelay, kOldest);
    if (seen.IsNewerThan(newest_)) seen = newest_;
    if (newest_.TicksSince(seen) > static_cast<int32_t>(kOldest)) seen = newest_ - kOldest;
    for (int back = 0; back < Capacity; ++back) {
        if (const Slot* slot = At(seen - static_cast<uint32_t>(back))) return slot;
    }
    return nullptr;
}

}  // namespace bm
