// Storing one received command packet's commands in a target's input ring: the ring as
// AddCommandData leaves it command by command, from one read of the ring's ticks in the usual case.
#pragma once

#include "engine/net/CommandStream.h"
#include "engine/net/InputBufferData.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace bm {

// Stores `commands` (newest first, as a packet carries them) in order, each as AddCommandData
// would, skipping those already simulated at `tick` or too far ahead of it, and passing each kept
// one through sanitize(T&) first. A packet repeats the few ticks before its newest, which the ring
// mostly holds already: one pass over the ring finds those slots and where the first new tick
// goes; only a second new tick in one packet (a packet was lost) reads the ring again.
template <typename T, typename Sanitize>
void StoreReceivedCommands(std::span<InputBufferData<T>> ring, std::span<TickedCommand<T>> commands, NetworkTick tick,
                           const Sanitize& sanitize) {
    constexpr size_t kMax = CommandStreamHeader::MaxCommands;
    const size_t n = ring.size();
    if (n == 0 || commands.empty()) return;
    const size_t count = commands.size() < kMax ? commands.size() : kMax;
    // What AddCommandData's loop finds for each tick, from one read: the slot holding it, and,
    // for a tick the ring lacks, the first free slot and the oldest.
    std::array<size_t, kMax> holding;
    holding.fill(n);
    size_t firstFree = n;
    size_t oldest = n;
    for (size_t i = 0; i < n; ++i) {
        const NetworkTick slot = ring[i].Tick;
        if (!slot.IsValid()) {
            if (firstFree == n) firstFree = i;
            continue;
        }
        for (size_t k = 0; k < count; ++k)
            if (slot == commands[k].tick && holding[k] == n) holding[k] = i;
        if (oldest == n || ring[oldest].Tick.IsNewerThan(slot)) oldest = i;
    }
    // Replacing a slot's input leaves every tick where it was; taking a free or the oldest slot
    // does not, and after that a new tick goes through AddCommandData itself.
    bool scanHolds = true;
    for (size_t k = 0; k < count; ++k) {
        TickedCommand<T>& command = commands[k];
        const int32_t ahead = command.tick.TicksSince(tick);
        if (ahead < 0 || ahead > static_cast<int32_t>(InputBufferCapacity)) continue;
        sanitize(command.input);
        if (!command.tick.IsValid()) continue;
        // A slot found holding the tick still does unless a new tick took it since.
        if (holding[k] != n && ring[holding[k]].Tick == command.tick) {
            ring[holding[k]].InternalInput = command.input;
            continue;
        }
        if (!scanHolds) {
            AddCommandData<T>(ring, command.tick, command.input);
            continue;
        }
        size_t target = firstFree;
        if (target == n) {
            // Older than all of a full ring: dropped, and the ring is as it was.
            if (oldest == n || ring[oldest].Tick.IsNewerThan(command.tick)) continue;
            target = oldest;
        }
        scanHolds = false;
        ring[target].Tick = command.tick;
        ring[target].InternalInput = command.input;
    }
}

}  // namespace bm
