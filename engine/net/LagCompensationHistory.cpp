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
    // A client never saw the future: clamp to what is kept, and bound the claimed delay.
    NetworkTick seen = commandTick - std::min<uint32_t>(interpolationDelay, Capacity);
    if (seen.IsNewerThan(newest_)) seen = newest_;
    for (int back = 0; back < Capacity; ++back) {
        if (const Slot* slot = At(seen - static_cast<uint32_t>(back))) return slot;
    }
    return nullptr;
}

}  // namespace bm
