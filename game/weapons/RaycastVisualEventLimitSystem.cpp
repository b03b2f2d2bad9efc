// Pruning of the shot-result buffers to the snapshot's buffer limit.
#include "game/weapons/RaycastVisualEventLimitSystem.h"

#include "engine/net/GhostSnapshotFormat.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace game {

namespace {

// Tick indices wrap; a shot is older when the signed distance says so.
bool IsOlder(uint32_t tick, uint32_t than) { return static_cast<int32_t>(tick - than) < 0; }

}  // namespace

void RaycastVisualEventLimitSystem::OnCreate() {
    weapons_ = GetEntityQuery(bm::QueryDesc().WithAllRW<RaycastWeaponVisualProjectileEvent>());
}

void RaycastVisualEventLimitSystem::OnUpdate() {
    constexpr int limit = bm::GhostSnapshotLimits::MaxBufferElements;
    weapons_.ForEach([](bm::DynamicBuffer<RaycastWeaponVisualProjectileEvent> events) {
        if (events.Length() > limit) KeepNewest(events, limit);
    });
}

void RaycastVisualEventLimitSystem::KeepNewest(bm::DynamicBuffer<RaycastWeaponVisualProjectileEvent> events, int limit) {
    const int length = events.Length();
    if (limit < 0 || length <= limit) return;
    if (limit == 0) {
        events.Clear();
        return;
    }
    std::vector<uint32_t> ticks(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) ticks[size_t(i)] = events[i].Tick;
    // The tick of the limit-th newest entry: everything older goes, and of that tick itself only
    // as many stay as still fit.
    std::nth_element(ticks.begin(), ticks.begin() + (limit - 1), ticks.end(),
                     [](uint32_t a, uint32_t b) { return IsOlder(b, a); });
    const uint32_t oldestKept = ticks[size_t(limit - 1)];
    int newer = 0;
    for (int i = 0; i < length; ++i) newer += IsOlder(oldestKept, events[i].Tick) ? 1 : 0;
    int sameTickSkip = newer - limit;
    for (int i = 0; i < length; ++i) sameTickSkip += events[i].Tick == oldestKept ? 1 : 0;
    int write = 0;
    for (int i = 0; i < length; ++i) {
        const RaycastWeaponVisualProjectileEvent e = events[i];
        if (IsOlder(e.Tick, oldestKept)) continue;
        if (e.Tick == oldestKept && sameTickSkip > 0) {
            --sameTickSkip;
            continue;
        }
        events[write++] = e;
    }
    events.Resize(write);
}

}  // namespace game
