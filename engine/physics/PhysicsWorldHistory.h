// Server side of lag compensation: the poses of the moving bodies at each of the last Capacity
// ticks, and the collision world a client saw at a tick given its interpolation delay (the static
// bodies of the current world plus the moving ones as they were). Clients keep no history and
// never rewind.
#pragma once

#include "engine/net/NetworkTick.h"
#include "engine/physics/CollisionWorld.h"

#include <array>
#include <memory>
#include <vector>

namespace bm {

class PhysicsWorld;

class PhysicsWorldHistory {
public:
    static constexpr uint32_t Capacity = 32;

    PhysicsWorldHistory();
    ~PhysicsWorldHistory();
    PhysicsWorldHistory(const PhysicsWorldHistory&) = delete;
    PhysicsWorldHistory& operator=(const PhysicsWorldHistory&) = delete;

    // Keeps the moving bodies of `world` as the pose of `tick`, dropping the tick Capacity before.
    // The world must outlive the history (history views query its static bodies).
    void Record(NetworkTick tick, const PhysicsWorld& world);

    // The collision world as of `tick` minus `interpolationDelay` ticks. The delay is what a
    // client claims: it is capped at Capacity - 1, so the rewind never leaves the ring (a delay of
    // Capacity lands on the oldest kept tick); a tick newer than the newest kept is taken as the
    // newest and one older than the oldest as the oldest. `current` is returned when nothing is
    // kept or the tick is invalid.
    const CollisionWorld& GetCollisionWorldFromTick(NetworkTick tick, uint32_t interpolationDelay,
                                                    const CollisionWorld& current) const;
    // The tick GetCollisionWorldFromTick would rewind to; invalid when it would use `current`.
    NetworkTick ResolveTick(NetworkTick tick, uint32_t interpolationDelay) const;

    NetworkTick NewestTick() const { return newest_; }
    NetworkTick OldestTick() const;

    struct Slot;
    struct Statics;

private:
    const Slot* SlotFor(NetworkTick tick) const;
    void RefreshStatics(const CollisionWorld::Layer& live);

    std::array<std::unique_ptr<Slot>, Capacity> slots_;
    std::unique_ptr<Statics> statics_;
    NetworkTick newest_;
};

}  // namespace bm
