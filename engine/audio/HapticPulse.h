// The three strengths of a haptic pulse the game asks for.
#pragma once

#include <cstdint>

namespace bm {

enum class HapticPulse : uint8_t { Light, Medium, Heavy };

}  // namespace bm
