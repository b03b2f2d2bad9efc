// The state a stateful physics event carries: whether its pair began touching this step, still
// touches, or stopped touching. Freshly collected events are Undefined until the merge decides.
#pragma once

#include <cstdint>

namespace game {

enum class StatefulEventState : uint8_t { Undefined = 0, Enter = 1, Stay = 2, Exit = 3 };

}  // namespace game
