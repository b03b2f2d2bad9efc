// Name hashes of animator states, parameters and events: xxHash32 with seed 0 over the name's
// UTF-8 bytes. Both the server and clients compare these values, so they must never change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace bm {

// The 32-bit xxHash of `bytes`.
uint32_t XxHash32(std::span<const std::byte> bytes, uint32_t seed);

// xxHash32 (seed 0) of the name; an empty name hashes to 0 so that "no name" compares unequal to
// every real state or event.
uint32_t AnimationNameHash(std::string_view name);

}  // namespace bm
