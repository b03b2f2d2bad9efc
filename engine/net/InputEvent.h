// A button press counter inside an input command. The client stores ever-growing counts so a
// press survives a lost packet; the server turns them back into presses per tick.
#pragma once

#include <cstdint>

namespace bm {

struct InputEvent {
    uint32_t Count = 0;

    bool IsSet() const { return Count > 0; }
    void Set() { ++Count; }

    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

}  // namespace bm
