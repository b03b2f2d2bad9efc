// An input event stamped with the fixed tick it happened in, so fixed-step code can ask whether
// it happened in a given step.
#pragma once

#include <cstdint>

namespace game {

struct FixedInputEvent {
    uint8_t _wasEverSet = 0;
    uint32_t _lastSetTick = 0;

    void Set(uint32_t tick) {
        _lastSetTick = tick;
        _wasEverSet = 1;
    }
    bool IsSet(uint32_t tick) const { return _wasEverSet == 1 && tick == _lastSetTick; }
};

}  // namespace game
