// The ring of moving-body poses behind lag-compensated queries; each slot has its own small
// Bullet tree of those bodies and borrows the static bodies from the live world, through a tree
// of only those (the live trees also hold every moving body, which a rewound query passes over).
#include "engine/physics/PhysicsWorldHistory.h"

#include "engine/ecs/Jobs.h"
#include "engine/physics/BulletConvert.h"
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>

#include <algorithm>

namespace bm {

using namespace physics_detail;

struct PhysicsWorldHistory::Slot {
    NetworkTick tick;
    std::vector<RigidBody> bodies;
    std::vector<std::shared_ptr<const Collider>> colliders;
    std::vector<std::shared_ptr<const ColliderShape>> shapes;
    btDbvt tree;
    std::vector<btDbvtNode*> leaves;
    std::vector<btDbvtVolume> volumes;  // scratch of Record
    CollisionWorld view;
};

// The live world's static bodies, each with the very box the live trees give it, so a rewound
// query meets exactly the bodies a live one would.
struct PhysicsWorldHistory::Statics {
    struct Leaf {
        int index;
        btDbvtVolume volume;
        bool operator==(const Leaf& o) const {
            return index == o.index && o.volume.Mins() == volume.Mins() && o.volume.Maxs() == volume.Maxs();
        }
    };
    btDbvt tree;
    std::vector<Leaf> leaves, seen;
    CollisionWorld::Layer layer;
};

PhysicsWorldHistory::PhysicsWorldHistory() : statics_(std::make_unique<Statics>()) {
    for (auto& slot : slots_) slot = std::make_unique<Slot>();
}

void PhysicsWorldHistory::RefreshStatics(const CollisionWorld::Layer& live) {
    struct Collect : btDbvt::ICollide {
        const CollisionWorld::Layer& layer;
        std::vector<Statics::Leaf>& out;
        Collect(const CollisionWorld::Layer& l, std::vector<Statics::Leaf>& o) : layer(l), out(o) {}
        void Process(const btDbvtNode* leaf) override {
            const int index = layer.LeavesAreProxies
                                  ? static_cast<const btCollisionObject*>(static_cast<const btDbvtProxy*>(leaf->data)->m_clientObject)->getUserIndex()
                                  : leaf->dataAsInt;
            if (index < 0 || size_t(index) >= layer.Bodies->size() || !(*layer.Bodies)[size_t(index)].IsStatic) return;
            out.push_back({index, leaf->volume});
        }
    };
    Statics& s = *statics_;
    s.seen.clear();
    Collect collect(live, s.seen);
    for (const btDbvt* tree : live.Trees) {
        if (tree && tree->m_root) btDbvt::enumLeaves(tree->m_root, collect);
    }
    std::sort(s.seen.begin(), s.seen.end(), [](const Statics::Leaf& a, const Statics::Leaf& b) { return a.index < b.index; });
    // The scenery rarely changes: the tree is rebuilt only when it does.
    if (s.seen != s.leaves || s.layer.Bodies != live.Bodies) {
        s.tree.clear();
        for (const Statics::Leaf& leaf : s.seen) s.tree.insert(leaf.volume, nullptr)->dataAsInt = leaf.index;
        s.leaves.swap(s.seen);
    }
    s.layer = CollisionWorld::Layer{};
    s.layer.Trees[0] = &s.tree;
    s.layer.Bodies = live.Bodies;
    s.layer.LeavesAreProxies = false;
    s.layer.StaticOnly = true;
}

PhysicsWorldHistory::~PhysicsWorldHistory() = default;

void PhysicsWorldHistory::Record(NetworkTick tick, const PhysicsWorld& world) {
    if (!tick.IsValid()) return;
    Slot& slot = *slots_[tick.TickIndexForValidTick() % Capacity];
    slot.tick = tick;
    const auto all = world.Bodies();
    const size_t first = size_t(world.NumStaticBodies());
    const size_t count = all.size() - first;
    slot.bodies.assign(all.begin() + long(first), all.end());
    slot.colliders.resize(count);
    slot.shapes.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // Most bodies share a few colliders: taking a new reference to the one already held would
        // only bounce its count between threads.
        const RigidBody& body = slot.bodies[i];
        if (slot.colliders[i].get() != body.Collider) slot.colliders[i] = world.ColliderOf(body.Index);
        if (slot.shapes[i].get() != body.Shape) slot.shapes[i] = world.ShapeOf(body.Index);
    }
    // Bounds on the workers (shapes are only read); the tree is changed on this thread.
    slot.volumes.resize(count);
    Jobs::ScheduleParallelFor(int(count), 64, [&slot](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const RigidBody& body = slot.bodies[size_t(i)];
            btVector3 lo(0, 0, 0), hi(0, 0, 0);
            if (body.Shape) body.Shape->Root->getAabb(ToBt(body.WorldFromBody), lo, hi);
            slot.volumes[size_t(i)] = btDbvtVolume::FromMM(lo, hi);
        }
    }).Complete();
    // Same number of bodies as the last time this slot was used: move the leaves, else rebuild.
    const bool reuse = slot.leaves.size() == count;
    if (!reuse) {
        slot.tree.clear();
        slot.leaves.assign(count, nullptr);
    }
    for (size_t i = 0; i < count; ++i) {
        const btDbvtVolume& volume = slot.volumes[i];
        if (reuse) {
            btDbvtVolume copy = volume;
            slot.tree.update(slot.leaves[i], copy);
        } else {
            slot.leaves[i] = slot.tree.insert(volume, nullptr);
            slot.leaves[i]->dataAsInt = int(i);
        }
    }
    CollisionWorld::Layer layers[2];
    const auto live = world.GetCollisionWorld().Layers();
    if (!live.empty()) {
        RefreshStatics(live[0]);
        layers[0] = statics_->layer;
    }
    layers[1].Trees[0] = &slot.tree;
    layers[1].Bodies = &slot.bodies;
    layers[1].LeavesAreProxies = false;
    slot.view.SetLayers(layers, live.empty() ? 0 : 2);
    if (!newest_.IsValid() || tick.IsNewerThan(newest_)) newest_ = tick;
}

const PhysicsWorldHistory::Slot* PhysicsWorldHistory::SlotFor(NetworkTick tick) const {
    if (!tick.IsValid()) return nullptr;
    const Slot& slot = *slots_[tick.TickIndexForValidTick() % Capacity];
    return slot.tick == tick ? &slot : nullptr;
}

NetworkTick PhysicsWorldHistory::OldestTick() const {
    NetworkTick oldest;
    if (!newest_.IsValid()) return oldest;
    for (const auto& slot : slots_) {
        if (!slot->tick.IsValid()) continue;
        const int32_t age = newest_.TicksSince(slot->tick);
        if (age < 0 || age >= int32_t(Capacity)) continue;
        if (!oldest.IsValid() || oldest.IsNewerThan(slot->tick)) oldest = slot->tick;
    }
    return oldest;
}

NetworkTick PhysicsWorldHistory::ResolveTick(NetworkTick tick, uint32_t interpolationDelay) const {
    if (!tick.IsValid() || !newest_.IsValid()) return {};
    NetworkTick seen = tick - std::min(interpolationDelay, Capacity - 1);
    if (seen.IsNewerThan(newest_)) seen = newest_;
    const NetworkTick oldest = OldestTick();
    if (oldest.IsValid() && oldest.IsNewerThan(seen)) seen = oldest;
    return SlotFor(seen) ? seen : NetworkTick{};
}

const CollisionWorld& PhysicsWorldHistory::GetCollisionWorldFromTick(NetworkTick tick, uint32_t interpolationDelay,
                                                                     const CollisionWorld& current) const {
    const Slot* slot = SlotFor(ResolveTick(tick, interpolationDelay));
    return slot ? slot->view : current;
}

}  // namespace bm
