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
#include <array>
#include <limits>

namespace bm {

using namespace physics_detail;

namespace {

// A Bullet tree over a slot's bodies, built whole from their boxes at each record: the boxes are
// put in Morton order of their centres and the run is halved down to single leaves. A thousand
// leaves cost far less this way than moved one by one through Bullet's own tree (each a removal
// and a reinsertion from the root). The nodes live here, reused from record to record; the btDbvt
// only points at them, so it is never changed through Bullet's own calls, and it lets go of them
// before it is destroyed.
class BuiltTree {
public:
    BuiltTree() = default;
    BuiltTree(const BuiltTree&) = delete;
    BuiltTree& operator=(const BuiltTree&) = delete;
    ~BuiltTree() { tree_.m_root = nullptr; }

    const btDbvt& Tree() const { return tree_; }

    // Leaf i holds volumes[i] and the body index i.
    void Build(const std::vector<btDbvtVolume>& volumes) {
        const size_t count = volumes.size();
        tree_.m_root = nullptr;
        tree_.m_leaves = int(count);
        if (count == 0) return;
        btVector3 lo = volumes[0].Center(), hi = lo;
        for (const btDbvtVolume& v : volumes) {
            lo.setMin(v.Center());
            hi.setMax(v.Center());
        }
        const btVector3 extent = hi - lo;
        btVector3 scale;
        for (int axis = 0; axis < 3; ++axis) scale[axis] = extent[axis] > btScalar(0) ? btScalar(1023) / extent[axis] : btScalar(0);
        keys_.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const btVector3 at = (volumes[i].Center() - lo) * scale;
            uint64_t code = 0;
            // NaN or far-off centres clamp to the ends of the range: the order only shapes the tree.
            for (int axis = 0; axis < 3; ++axis) code |= Spread(uint32_t(std::clamp(at[axis], btScalar(0), btScalar(1023)))) << axis;
            keys_[i] = (code << 32) | uint64_t(i);
        }
        SortKeys();
        nodes_.resize(2 * count - 1);
        used_ = 0;
        tree_.m_root = Split(volumes, 0, count, nullptr);
    }

private:
    // Ascending keys: the 30-bit codes in three stable passes of ten bits each. The keys were
    // made in index order, so ties keep it, which is the order of the whole keys.
    void SortKeys() {
        spare_.resize(keys_.size());
        for (int pass = 0; pass < 3; ++pass) {
            const int shift = 32 + 10 * pass;
            std::array<uint32_t, 1025> starts{};
            for (const uint64_t key : keys_) ++starts[size_t((key >> shift) & 0x3FFu) + 1];
            for (size_t d = 1; d < starts.size(); ++d) starts[d] += starts[d - 1];
            for (const uint64_t key : keys_) spare_[starts[size_t((key >> shift) & 0x3FFu)]++] = key;
            keys_.swap(spare_);
        }
    }

    // The ten low bits of v, two zero bits after each.
    static uint64_t Spread(uint32_t v) {
        uint64_t x = v & 0x3FFu;
        x = (x | (x << 16)) & 0x30000FFull;
        x = (x | (x << 8)) & 0x300F00Full;
        x = (x | (x << 4)) & 0x30C30C3ull;
        x = (x | (x << 2)) & 0x9249249ull;
        return x;
    }

    btDbvtNode* Split(const std::vector<btDbvtVolume>& volumes, size_t begin, size_t end, btDbvtNode* parent) {
        btDbvtNode* node = &nodes_[used_++];
        node->parent = parent;
        if (end - begin == 1) {
            const uint32_t index = uint32_t(keys_[begin]);
            node->volume = volumes[index];
            node->childs[0] = node->childs[1] = nullptr;
            node->dataAsInt = int(index);
            return node;
        }
        const size_t middle = begin + (end - begin) / 2;
        btDbvtNode* first = Split(volumes, begin, middle, node);
        btDbvtNode* second = Split(volumes, middle, end, node);
        node->childs[0] = first;
        node->childs[1] = second;
        Merge(first->volume, second->volume, node->volume);
        return node;
    }

    btDbvt tree_;
    std::vector<btDbvtNode> nodes_;
    std::vector<uint64_t> keys_;  // Morton code of the centre, then the leaf's index
    std::vector<uint64_t> spare_;  // the other half of each sorting pass
    size_t used_ = 0;
};

}  // namespace

struct PhysicsWorldHistory::Slot {
    NetworkTick tick;
    std::vector<RigidBody> bodies;
    std::vector<std::shared_ptr<const Collider>> colliders;
    std::vector<std::shared_ptr<const ColliderShape>> shapes;
    BuiltTree tree;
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
    // What the leaves were read from: the live world and its statics version.
    const PhysicsWorld* world = nullptr;
    uint64_t version = 0;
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
    // Each moving body with the box its leaf would have if it stood still: its own box with the
    // margin the live tree adds, but not grown ahead of where it heads (so that the live tree
    // need not move it every step). A rewound query walks fewer boxes and meets the same bodies,
    // at the same hits, as a live one did at that tick: Bullet's convex ray test can report a
    // grazing hit a little outside a shape's box, which that margin takes in, as it does in the
    // live tree. The boxes are only read (each a few cold loads), so the workers fetch them.
    slot.volumes.resize(count);
    Jobs::ScheduleParallelFor(int(count), 128, [&](int begin, int end) {
        for (size_t i = size_t(begin); i < size_t(end); ++i) {
            float3 lo, hi;
            if (world.BodyBox(slot.bodies[i].Index, lo, hi)) {
                lo -= float3(float(gDbvtMargin));
                hi += float3(float(gDbvtMargin));
            } else {
                // Not in the live trees, so never met: a box that meets nothing.
                lo = float3(std::numeric_limits<float>::max());
                hi = float3(-std::numeric_limits<float>::max());
            }
            slot.volumes[i] = btDbvtVolume::FromMM(ToBt(lo), ToBt(hi));
        }
    }).Complete();
    slot.tree.Build(slot.volumes);
    CollisionWorld::Layer layers[2];
    const auto live = world.GetCollisionWorld().Layers();
    if (!live.empty()) {
        // The statics' boxes are read again only when the static bodies changed.
        if (statics_->world != &world || statics_->version != world.StaticsVersion() || statics_->layer.Bodies != live[0].Bodies) {
            RefreshStatics(live[0]);
            statics_->world = &world;
            statics_->version = world.StaticsVersion();
        }
        layers[0] = statics_->layer;
    }
    layers[1].Trees[0] = &slot.tree.Tree();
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
