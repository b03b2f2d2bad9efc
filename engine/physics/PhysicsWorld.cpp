// Keeping the Bullet collision world in step with the entities, and turning Bullet's contact
// manifolds into the step's trigger and collision pairs.
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Log.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/Transforms.h"
#include "engine/physics/BulletConvert.h"
#include "engine/physics/PhysicsComponents.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace bm {

using namespace physics_detail;

const CollisionWorld& PhysicsWorldSingleton::GetCollisionWorld() const {
    static const CollisionWorld empty;
    return Physics ? Physics->GetCollisionWorld() : empty;
}

bool SetPhysicsCollider(World& world, Entity entity, std::shared_ptr<const Collider> collider) {
    if (!collider || !world.Exists(entity)) return false;
    world.AddComponent<PhysicsCollider>(entity, PhysicsCollider{collider.get()});
    world.SetComponent<PhysicsCollider>(entity, PhysicsCollider{collider.get()});
    world.AddComponentObject<PhysicsColliderBlob>(entity, PhysicsColliderBlob{std::move(collider)});
    return true;
}

namespace {

// Pairs are only worth Bullet's narrow phase when something would be reported: never between two
// static bodies, never when neither side raises events, never against the filters.
bool MayPair(const RigidBody& a, const RigidBody& b) {
    if (!a.Collider || !b.Collider || (a.IsStatic && b.IsStatic)) return false;
    if (!a.Collider->RaisesEvents() && !b.Collider->RaisesEvents()) return false;
    return CollisionFilter::IsCollisionEnabled(a.Collider->Filter(), b.Collider->Filter());
}

const RigidBody* BodyOf(const std::vector<RigidBody>& bodies, const btCollisionObject* object) {
    const int index = object->getUserIndex();
    return index >= 0 && size_t(index) < bodies.size() ? &bodies[size_t(index)] : nullptr;
}

struct PairFilter : btOverlapFilterCallback {
    const std::vector<RigidBody>* bodies = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const RigidBody* a = BodyOf(*bodies, static_cast<const btCollisionObject*>(p0->m_clientObject));
        const RigidBody* b = BodyOf(*bodies, static_cast<const btCollisionObject*>(p1->m_clientObject));
        return a && b && MayPair(*a, *b);
    }
};

class FilteringDispatcher : public btCollisionDispatcher {
public:
    FilteringDispatcher(btCollisionConfiguration* configuration, const std::vector<RigidBody>& bodies)
        : btCollisionDispatcher(configuration), bodies_(bodies) {}
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        const RigidBody* ba = BodyOf(bodies_, a);
        const RigidBody* bb = BodyOf(bodies_, b);
        return ba && bb && MayPair(*ba, *bb);
    }
    bool needsResponse(const btCollisionObject*, const btCollisionObject*) override { return false; }

private:
    const std::vector<RigidBody>& bodies_;
};

// Bullet's broadphase with the pair search narrowed to the bodies that raise events. A pair is only
// kept when one side raises events (MayPair), and those are few (trigger zones), while every
// character's box meets the scenery's every step: crossing the whole moving tree with both trees
// would mostly find pairs the filter throws away. Instead each raising body's leaf is looked up in
// the trees, which finds the very pairs the full crossing keeps (a fixed-tree body only against
// the moving tree, as the crossing does). Bullet's step does the rest as before: the hand-over
// of still bodies to the fixed tree, its incremental optimisation and the cleanup of pairs whose
// boxes no longer meet, which here looks at every pair each step (a stale pair reports nothing,
// so how soon it goes changes no event).
class EventPairBroadphase : public btDbvtBroadphase {
public:
    PhysicsWorld::PairSearch search = PhysicsWorld::PairSearch::EventBodies;
    std::vector<btBroadphaseProxy*> raisers;  // set before each step's pair search

    // Moving bodies stay out of Bullet's stage lists. Those lists only serve to hand bodies that
    // were not updated for a few steps over to the fixed tree, and every moving body is kept in
    // the moving tree regardless, as updating each one every step did: so a moving body whose box
    // still fits its leaf needs no serial pass through the broadphase at all. Bullet's own calls
    // that unlink a proxy (its box update, its destruction) must see it linked: Attach first.
    static void Detach(btBroadphaseProxy* handle, btDbvtProxy*& root) {
        auto* proxy = static_cast<btDbvtProxy*>(handle);
        if (proxy->links[0]) {
            proxy->links[0]->links[1] = proxy->links[1];
        } else {
            root = proxy->links[1];
        }
        if (proxy->links[1]) proxy->links[1]->links[0] = proxy->links[0];
        proxy->links[0] = proxy->links[1] = nullptr;
    }
    void Detach(btBroadphaseProxy* handle) { Detach(handle, m_stageRoots[static_cast<btDbvtProxy*>(handle)->stage]); }
    void Attach(btBroadphaseProxy* handle) {
        auto* proxy = static_cast<btDbvtProxy*>(handle);
        btDbvtProxy*& root = m_stageRoots[proxy->stage];
        proxy->links[0] = nullptr;
        proxy->links[1] = root;
        if (root) root->links[0] = proxy;
        root = proxy;
    }

    void calculateOverlappingPairs(btDispatcher* dispatcher) override {
        if (search == PhysicsWorld::PairSearch::AllBodies) {
            btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
            return;
        }
        // Bullet's collide crosses its trees only when collisions are deferred to it.
        m_deferedcollide = false;
        m_needcleanup = true;
        m_newpairs = std::numeric_limits<int>::max();
        collide(dispatcher);
        m_deferedcollide = true;
        struct Pairs : btDbvt::ICollide {
            btOverlappingPairCache* cache = nullptr;
            btDbvtProxy* proxy = nullptr;
            void Process(const btDbvtNode* leaf) override {
                auto* other = static_cast<btDbvtProxy*>(leaf->data);
                if (other != proxy) cache->addOverlappingPair(proxy, other);
            }
        } pairs;
        pairs.cache = m_paircache;
        for (btBroadphaseProxy* raiser : raisers) {
            auto* proxy = static_cast<btDbvtProxy*>(raiser);
            if (!proxy || !proxy->leaf) continue;
            pairs.proxy = proxy;
            const btDbvtVolume volume = proxy->leaf->volume;
            if (m_sets[DYNAMIC_SET].m_root) m_sets[DYNAMIC_SET].collideTV(m_sets[DYNAMIC_SET].m_root, volume, pairs);
            if (proxy->stage != STAGECOUNT && m_sets[FIXED_SET].m_root) m_sets[FIXED_SET].collideTV(m_sets[FIXED_SET].m_root, volume, pairs);
        }
        performDeferredRemoval(dispatcher);
    }
};

// What the pose pass did for a moving body this step: its object took its pose, and its box too.
constexpr uint8_t kPosed = 1, kSettled = 2;

// Bullet's collision world with the bounds pass split: the moving bodies' bounds are computed on
// the workers (shapes and the tree are only read), and a moving body whose box still fits its
// leaf only takes its new box there (what Bullet's update of it would do, bar relinking it in the
// stage lists it is kept out of). The others are handed to the broadphase on this thread in
// object order, as Bullet's own pass does. Bodies with absurd bounds take Bullet's own path.
class CollisionWorldWithParallelBounds : public btCollisionWorld {
    struct Bounds {
        btVector3 lo, hi;
        bool detached = false;  // a moving body, kept out of the stage lists
    };

public:
    using btCollisionWorld::btCollisionWorld;

    // Moving bodies whose box the pose pass already settled this step (by body index less the
    // statics' count); empty when it settled none.
    const std::vector<uint8_t>* settled = nullptr;
    int firstMoving = 0;

    // What the bounds pass does for a moving body on the workers: its box, and when the box still
    // fits the body's leaf, the box taken there (true). Doing it again gives the same.
    static bool SettleInLeaf(btCollisionObject& object) {
        if (!object.isActive() || !object.isKinematicObject()) return false;
        Bounds b;
        BoundsOf(object, b);
        if (!Plain(object, b)) return false;
        auto* proxy = static_cast<btDbvtProxy*>(object.getBroadphaseHandle());
        if (!proxy || !proxy->leaf || proxy->stage == btDbvtBroadphase::STAGECOUNT ||
            !proxy->leaf->volume.Contain(btDbvtVolume::FromMM(b.lo, b.hi)))
            return false;
        proxy->m_aabbMin = b.lo;
        proxy->m_aabbMax = b.hi;
        return true;
    }

    void updateAabbs() override {
        btCollisionObjectArray& objects = getCollisionObjectArray();
        const int count = objects.size();
        bounds_.resize(size_t(count));
        due_.resize(size_t(count));
        const bool all = getForceUpdateAllAabbs();
        auto& broadphase = static_cast<EventPairBroadphase&>(*getBroadphase());
        const std::vector<uint8_t>* done = settled && !settled->empty() ? settled : nullptr;
        Jobs::ScheduleParallelFor(count, 64, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                btCollisionObject* object = objects[i];
                Bounds& b = bounds_[size_t(i)];
                due_[size_t(i)] = all || object->isActive();
                if (!due_[size_t(i)]) continue;
                b.detached = object->isKinematicObject();
                if (b.detached && done) {
                    const size_t at = size_t(object->getUserIndex() - firstMoving);
                    if (at < done->size() && (*done)[at] == kSettled) {
                        due_[size_t(i)] = false;
                        continue;
                    }
                }
                BoundsOf(*object, b);
                if (!b.detached || !Plain(*object, b)) continue;
                auto* proxy = static_cast<btDbvtProxy*>(object->getBroadphaseHandle());
                if (proxy->stage != btDbvtBroadphase::STAGECOUNT && proxy->leaf->volume.Contain(btDbvtVolume::FromMM(b.lo, b.hi))) {
                    proxy->m_aabbMin = b.lo;
                    proxy->m_aabbMax = b.hi;
                    due_[size_t(i)] = false;
                }
            }
        }).Complete();
        // What is left goes through the broadphase here: each body's proxy and leaf are cold by
        // now, so they are fetched a few bodies ahead, the leaf only once its proxy is at hand.
        dueList_.clear();
        for (int i = 0; i < count; ++i) {
            if (due_[size_t(i)]) dueList_.push_back(i);
        }
        constexpr size_t kProxyAhead = 16, kLeafAhead = 8;
        const auto proxyOf = [&](size_t k) { return static_cast<const btDbvtProxy*>(objects[dueList_[k]]->getBroadphaseHandle()); };
        for (size_t k = 0; k < dueList_.size(); ++k) {
            if (k + kProxyAhead < dueList_.size()) __builtin_prefetch(proxyOf(k + kProxyAhead));
            if (k + kLeafAhead < dueList_.size()) {
                if (const btDbvtProxy* ahead = proxyOf(k + kLeafAhead)) __builtin_prefetch(ahead->leaf);
            }
            const int i = dueList_[k];
            const Bounds& b = bounds_[size_t(i)];
            btCollisionObject* object = objects[i];
            btBroadphaseProxy* proxy = object->getBroadphaseHandle();
            if (b.detached) broadphase.Attach(proxy);
            if (Plain(*object, b)) {
                broadphase.setAabb(proxy, b.lo, b.hi, getDispatcher());
            } else {
                updateSingleAabb(object);
            }
            if (b.detached) broadphase.Detach(proxy);
        }
    }

private:
    static void BoundsOf(const btCollisionObject& object, Bounds& b) {
        const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
        object.getCollisionShape()->getAabb(object.getWorldTransform(), b.lo, b.hi);
        b.lo -= threshold;
        b.hi += threshold;
    }
    static bool Plain(const btCollisionObject& object, const Bounds& b) {
        return object.getInternalType() != btCollisionObject::CO_RIGID_BODY && (b.hi - b.lo).length2() < btScalar(1e12);
    }
    std::vector<Bounds> bounds_;
    std::vector<uint8_t> due_;   // by object: its box still goes through the broadphase
    std::vector<int> dueList_;  // those objects, in order
};

struct Pose {
    BodyTransform transform;
    float scale = 1.0f;
};

bool PoseFromMatrix(const glm::mat4& m, Pose& out) {
    const float3 position(m[3]);
    const float scale = glm::length(float3(m[0]));
    if (!IsFinite(position) || !std::isfinite(scale) || scale <= 0.0f) return false;
    const quaternion q = math::rotation(m);
    out.transform = {glm::quat(q.value.w, q.value.x, q.value.y, q.value.z), position};
    out.scale = scale;
    return IsFinite(out.transform.Rotation);
}

bool PoseFromLocal(const LocalTransform& t, Pose& out) {
    if (!IsFinite(t.Position) || !IsFinite(t.Rotation) || !std::isfinite(t.Scale) || t.Scale <= 0.0f) return false;
    out.transform = {glm::normalize(t.Rotation), t.Position};
    out.scale = t.Scale;
    return true;
}

bool SamePose(const BodyTransform& a, const BodyTransform& b) { return a.Position == b.Position && a.Rotation == b.Rotation; }

}  // namespace

struct PhysicsWorld::Impl {
    struct Slot {
        Entity entity;
        std::shared_ptr<const Collider> collider;
        std::shared_ptr<const ColliderShape> shape;
        std::unique_ptr<btCollisionObject> object;
        float scale = 1.0f;
        bool raises = false;  // the collider raises events (read each step without touching it)
    };

    btDefaultCollisionConfiguration configuration;
    std::unique_ptr<FilteringDispatcher> dispatcher;
    EventPairBroadphase broadphase;
    std::unique_ptr<CollisionWorldWithParallelBounds> world;
    PairFilter pairFilter;
    std::vector<Slot> statics;
    std::vector<Slot> moving;
    std::vector<size_t> raisingStatics;  // the statics whose collider raises events
    // Scratch of SyncMoving, kept for its memory.
    struct Found {
        Entity entity;
        const Collider* collider = nullptr;
        Pose pose;
        bool valid = false;
    };
    std::vector<std::vector<Found>> gathered;
    struct FoundStatic {
        Entity entity;
        const Collider* collider;
        glm::mat4 matrix;
    };
    std::vector<FoundStatic> foundStatics;  // scratch of SyncStatic
    std::vector<size_t> chunkStarts;  // where each gathered chunk's bodies begin among the moving ones
    std::vector<uint8_t> chunkApplied;  // by gathered chunk: its bodies took their poses where found
    std::vector<uint8_t> settled;       // by moving body: kPosed, kSettled (its box too) or 0
    std::vector<uint8_t> previousSettled;
    // Scratch of FindPairs: every contact point that counts, before they are sorted into pairs.
    enum class PairKind : uint8_t { Trigger, Collision };
    struct RawContact {
        int32_t a, b;
        ColliderKey ka, kb;
        PairKind kind;
        float3 normal;
        float3 position;
        float distance;
    };
    std::vector<RawContact> rawContacts;
    std::vector<Slot> previous;
    std::vector<RigidBody> previousBodies;
    std::vector<size_t> previousByIndex;  // by entity index: a slot among `previous` (checked before use)
    EntityQuery staticQuery, movingQuery;
    World* queriesOf = nullptr;

    void Remove(Slot& slot) {
        if (slot.object) {
            if (slot.object->isKinematicObject() && slot.object->getBroadphaseHandle()) broadphase.Attach(slot.object->getBroadphaseHandle());
            world->removeCollisionObject(slot.object.get());
        }
        slot = Slot{};
    }
    // Puts a body into Bullet for the slot's collider at the pose.
    void Insert(Slot& slot, const Pose& pose, int index, bool isStatic) {
        slot.scale = pose.scale;
        slot.raises = slot.collider->RaisesEvents();
        slot.shape = slot.collider->BuildShape(pose.scale);
        slot.object = std::make_unique<btCollisionObject>();
        slot.object->setCollisionShape(slot.shape->Root);
        slot.object->setWorldTransform(ToBt(pose.transform));
        slot.object->setUserIndex(index);
        if (isStatic) {
            slot.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            slot.object->setActivationState(ISLAND_SLEEPING);  // Bullet leaves its bounds alone
            world->addCollisionObject(slot.object.get(), btBroadphaseProxy::StaticFilter,
                                      btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        } else {
            slot.object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
            slot.object->setActivationState(DISABLE_DEACTIVATION);
            world->addCollisionObject(slot.object.get(), btBroadphaseProxy::KinematicFilter, btBroadphaseProxy::AllFilter);
            if (btBroadphaseProxy* proxy = slot.object->getBroadphaseHandle()) broadphase.Detach(proxy);
        }
    }
};

PhysicsWorld::PhysicsWorld(const PairSearch search) : impl_(std::make_unique<Impl>()) {
    impl_->broadphase.search = search;
    // A moving body's leaf reaches a body's half size ahead of where it heads, so a walking
    // character stays inside its leaf for several steps instead of being taken out of the tree and
    // put back every step (the step's main cost). Queries only see more candidates, never other hits.
    impl_->broadphase.setVelocityPrediction(btScalar(1));
    impl_->dispatcher = std::make_unique<FilteringDispatcher>(&impl_->configuration, bodies_);
    impl_->world = std::make_unique<CollisionWorldWithParallelBounds>(impl_->dispatcher.get(), &impl_->broadphase, &impl_->configuration);
    impl_->world->setForceUpdateAllAabbs(false);
    // Pairs are found in the step only, once every body's data is in place.
    impl_->broadphase.m_deferedcollide = true;
    impl_->pairFilter.bodies = &bodies_;
    impl_->world->getPairCache()->setOverlapFilterCallback(&impl_->pairFilter);
    RefreshView();
}

PhysicsWorld::~PhysicsWorld() {
    for (auto& slot : impl_->moving) impl_->Remove(slot);
    for (auto& slot : impl_->statics) impl_->Remove(slot);
}

void PhysicsWorld::RefreshView() {
    CollisionWorld::Layer layer;
    layer.Trees[0] = &impl_->broadphase.m_sets[0];
    layer.Trees[1] = &impl_->broadphase.m_sets[1];
    layer.Bodies = &bodies_;
    layer.LeavesAreProxies = true;
    view_.SetLayers(&layer, 1);
}

std::shared_ptr<const Collider> PhysicsWorld::ColliderOf(int bodyIndex) const {
    if (bodyIndex < 0 || size_t(bodyIndex) >= bodies_.size()) return nullptr;
    return bodyIndex < numStatic_ ? impl_->statics[size_t(bodyIndex)].collider : impl_->moving[size_t(bodyIndex - numStatic_)].collider;
}

std::shared_ptr<const ColliderShape> PhysicsWorld::ShapeOf(int bodyIndex) const {
    if (bodyIndex < 0 || size_t(bodyIndex) >= bodies_.size()) return nullptr;
    return bodyIndex < numStatic_ ? impl_->statics[size_t(bodyIndex)].shape : impl_->moving[size_t(bodyIndex - numStatic_)].shape;
}

const btDbvtProxy* PhysicsWorld::ProxyOf(const int bodyIndex) const {
    if (bodyIndex < 0 || size_t(bodyIndex) >= bodies_.size()) return nullptr;
    const auto& slot = bodyIndex < numStatic_ ? impl_->statics[size_t(bodyIndex)] : impl_->moving[size_t(bodyIndex - numStatic_)];
    const auto* proxy = slot.object ? static_cast<const btDbvtProxy*>(slot.object->getBroadphaseHandle()) : nullptr;
    return proxy && proxy->leaf ? proxy : nullptr;
}

bool PhysicsWorld::BroadphaseBox(const int bodyIndex, float3& lo, float3& hi) const {
    const btDbvtProxy* proxy = ProxyOf(bodyIndex);
    if (!proxy) return false;
    lo = FromBt(proxy->leaf->volume.Mins());
    hi = FromBt(proxy->leaf->volume.Maxs());
    return true;
}

bool PhysicsWorld::BodyBox(const int bodyIndex, float3& lo, float3& hi) const {
    const btDbvtProxy* proxy = ProxyOf(bodyIndex);
    if (!proxy) return false;
    lo = FromBt(proxy->m_aabbMin);
    hi = FromBt(proxy->m_aabbMax);
    return true;
}

void PhysicsWorld::Step(World& world) {
    SyncBodies(world);
    FindPairs();
}

void PhysicsWorld::SyncBodies(World& world) {
    if (impl_->queriesOf != &world) {
        impl_->staticQuery = world.CreateQuery(QueryDesc().WithAll<PhysicsCollider, LocalToWorld, PhysicsStatic>());
        impl_->movingQuery = world.CreateQuery(QueryDesc().WithAll<PhysicsCollider>().WithNone<PhysicsStatic>().WithAny<LocalToWorld, LocalTransform>());
        impl_->queriesOf = &world;
    }
    SyncStatic(world);
    SyncMoving(world);
}

void PhysicsWorld::SyncStatic(World&) {
    using Found = Impl::FoundStatic;
    auto& found = impl_->foundStatics;
    found.clear();
    impl_->staticQuery.ForEachChunk([&](ChunkView& chunk) {
        const auto entities = chunk.Entities();
        const auto colliders = chunk.GetComponents<PhysicsCollider>();
        const auto matrices = chunk.GetComponents<LocalToWorld>();
        for (int i = 0; i < chunk.Count(); ++i) {
            if (chunk.Passes(i) && colliders[size_t(i)].Value) found.push_back({entities[size_t(i)], colliders[size_t(i)].Value, matrices[size_t(i)].Value});
        }
    });
    auto& statics = impl_->statics;
    bool same = found.size() == statics.size();
    for (size_t i = 0; same && i < found.size(); ++i) {
        same = found[i].entity == statics[i].entity && found[i].collider == statics[i].collider.get();
    }
    if (same) {
        // The same scenery: move only what was moved (a rare edit, never per frame).
        for (size_t i = 0; i < found.size(); ++i) {
            Pose pose;
            if (!PoseFromMatrix(found[i].matrix, pose) || !statics[i].object) continue;
            RigidBody& body = bodies_[i];
            if (SamePose(body.WorldFromBody, pose.transform) && std::abs(body.Scale - pose.scale) < 1e-6f) continue;
            if (std::abs(body.Scale - pose.scale) >= 1e-6f) {
                impl_->Remove(statics[i]);
                statics[i].entity = found[i].entity;
                statics[i].collider = found[i].collider->shared_from_this();
                impl_->Insert(statics[i], pose, int(i), true);
            } else {
                statics[i].object->setWorldTransform(ToBt(pose.transform));
                impl_->world->updateSingleAabb(statics[i].object.get());
            }
            body.WorldFromBody = pose.transform;
            body.Scale = pose.scale;
            body.Shape = statics[i].shape.get();
            ++staticsVersion_;
        }
        return;
    }

    ++staticBuilds_;
    ++staticsVersion_;
    for (auto& slot : statics) impl_->Remove(slot);
    statics.clear();
    impl_->raisingStatics.clear();
    std::vector<RigidBody> staticBodies;
    for (const Found& f : found) {
        Pose pose;
        Impl::Slot slot;
        slot.entity = f.entity;
        slot.collider = f.collider->shared_from_this();
        const int index = int(statics.size());
        // A body with a broken transform keeps its place (and index) but stays out of Bullet.
        if (PoseFromMatrix(f.matrix, pose)) {
            impl_->Insert(slot, pose, index, true);
        } else {
            Log::Warning("[Physics] Static body of {0} has a non-finite transform and is left out", f.entity);
        }
        RigidBody body;
        body.Entity = f.entity;
        body.Collider = f.collider;
        body.WorldFromBody = pose.transform;
        body.Scale = pose.scale;
        body.IsStatic = true;
        body.Index = index;
        body.Shape = slot.shape.get();
        if (f.collider->RaisesEvents()) impl_->raisingStatics.push_back(statics.size());
        statics.push_back(std::move(slot));
        staticBodies.push_back(body);
    }
    // Moving bodies follow the static ones: renumber them.
    std::vector<RigidBody> moving(bodies_.begin() + numStatic_, bodies_.end());
    numStatic_ = int(staticBodies.size());
    bodies_ = std::move(staticBodies);
    for (size_t i = 0; i < moving.size(); ++i) {
        moving[i].Index = numStatic_ + int(i);
        if (impl_->moving[i].object) impl_->moving[i].object->setUserIndex(moving[i].Index);
        bodies_.push_back(moving[i]);
    }
}

void PhysicsWorld::SyncMoving(World& world) {
    (void)world;
    // Poses are read on the workers, chunk by chunk. Most steps the same entities come in the
    // same order with the same colliders and scales, each chunk's bodies where they stood last
    // step: then each body only takes its new pose and box, which touches nothing but its own
    // object, leaf and entry, so the same jobs do it for every body found where it stood. Bodies
    // that take their leaf's box are settled for the bounds pass; whatever else changed (a body
    // elsewhere, a new collider or scale) is put right on this thread below, and taking the very
    // pose again there gives the same.
    auto& gathered = impl_->gathered;
    auto& moving = impl_->moving;
    auto& settled = impl_->settled;
    auto& applied = impl_->chunkApplied;
    auto& guesses = impl_->chunkStarts;  // where each chunk's bodies began last step
    const size_t chunkCount = size_t(impl_->movingQuery.CalculateChunkCount());
    gathered.resize(chunkCount);
    for (auto& chunk : gathered) chunk.clear();
    guesses.resize(chunkCount, std::numeric_limits<size_t>::max());
    applied.assign(chunkCount, 0);
    settled.assign(moving.size(), 0);
    const int numStatic = numStatic_;
    impl_->world->settled = &settled;
    impl_->world->firstMoving = numStatic;
    impl_->movingQuery
        .ScheduleParallelChunks([&, numStatic](ChunkView& chunk) {
            const size_t c = size_t(chunk.IndexInQuery());
            auto& out = gathered[c];
            const auto entities = chunk.Entities();
            const auto colliders = chunk.GetComponents<PhysicsCollider>();
            const bool hasLocal = chunk.Has<LocalTransform>() && !chunk.Has<Parent>();
            const bool hasWorld = chunk.Has<LocalToWorld>();
            std::span<const LocalTransform> locals;
            std::span<const LocalToWorld> matrices;
            if (hasLocal) locals = chunk.GetComponents<LocalTransform>();
            if (hasWorld) matrices = chunk.GetComponents<LocalToWorld>();
            for (int i = 0; i < chunk.Count(); ++i) {
                if (!chunk.Passes(i) || !colliders[size_t(i)].Value) continue;
                Impl::Found found;
                found.entity = entities[size_t(i)];
                found.collider = colliders[size_t(i)].Value;
                found.valid = hasLocal ? PoseFromLocal(locals[size_t(i)], found.pose)
                                       : (hasWorld && PoseFromMatrix(matrices[size_t(i)].Value, found.pose));
                out.push_back(found);
            }
            // A slot is only written by the job that found its very entity, so jobs never meet.
            const size_t start = guesses[c];
            bool all = start <= moving.size() && out.size() <= moving.size() - start;
            for (size_t k = 0; all && k < out.size(); ++k) {
                const Impl::Found& found = out[k];
                const size_t at = start + k;
                Impl::Slot& slot = moving[at];
                if (found.entity != slot.entity || !slot.object || found.collider != slot.collider.get() ||
                    (found.valid && std::abs(slot.scale - found.pose.scale) >= 1e-6f)) {
                    all = false;
                    break;
                }
                // A broken transform keeps the body where it was rather than poisoning Bullet's tree.
                if (!found.valid) continue;
                slot.object->setWorldTransform(ToBt(found.pose.transform));
                RigidBody& body = bodies_[size_t(numStatic) + at];
                body.WorldFromBody = found.pose.transform;
                body.Scale = found.pose.scale;
                settled[at] = CollisionWorldWithParallelBounds::SettleInLeaf(*slot.object) ? kSettled : kPosed;
            }
            applied[c] = all ? 1 : 0;
        })
        .Complete();

    size_t total = 0;
    for (const auto& chunk : gathered) total += chunk.size();
    bool unchanged = total == moving.size();
    for (size_t c = 0, next = 0; unchanged && c < gathered.size(); ++c) {
        for (const Impl::Found& found : gathered[c]) {
            const Impl::Slot& slot = moving[next++];
            if (found.entity != slot.entity || !slot.object || found.collider != slot.collider.get() ||
                (found.valid && std::abs(slot.scale - found.pose.scale) >= 1e-6f)) {
                unchanged = false;
                break;
            }
        }
    }
    for (size_t c = 0, next = 0; c < gathered.size(); ++c) {
        guesses[c] = next;
        next += gathered[c].size();
    }
    if (unchanged) {
        // Chunks whose bodies were found elsewhere than last step (the same order, other chunk
        // bounds) take their poses here.
        for (size_t c = 0; c < gathered.size(); ++c) {
            if (applied[c]) continue;
            size_t at = guesses[c];
            for (const Impl::Found& found : gathered[c]) {
                const size_t i = at++;
                if (!found.valid) continue;
                moving[i].object->setWorldTransform(ToBt(found.pose.transform));
                RigidBody& body = bodies_[size_t(numStatic_) + i];
                body.WorldFromBody = found.pose.transform;
                body.Scale = found.pose.scale;
                settled[i] = kPosed;
            }
        }
        return;
    }
    // The bodies are renumbered below; a settled box stays settled with its body where the body
    // keeps its object and takes the pose it took above.
    auto& wasSettled = impl_->previousSettled;
    wasSettled.swap(settled);
    settled.clear();

    // A body keeps its Bullet object while its entity keeps its collider and scale, wherever the
    // entity now falls in the query order: one entity arriving or leaving must not rebuild all
    // those after it.
    auto& previous = impl_->previous;
    auto& previousBodies = impl_->previousBodies;
    previous.clear();
    for (auto& slot : impl_->moving) previous.push_back(std::move(slot));
    previousBodies.assign(bodies_.begin() + numStatic_, bodies_.end());
    impl_->moving.clear();
    // Where each entity's body was: at the same place, right after the last one found (the order
    // carries on past an arrival or a departure), or else looked up by entity index. A slot only
    // counts while it still holds its body and names the very entity (index and version).
    auto& byIndex = impl_->previousByIndex;
    bool mapped = false;
    size_t after = 0;  // one past the slot the last body came from
    const auto holds = [&](size_t k, Entity entity) { return k < previous.size() && previous[k].object && previous[k].entity == entity; };
    const auto takePrevious = [&](size_t position, Entity entity) -> int {
        size_t from = position;
        if (!holds(from, entity)) from = after;
        if (!holds(from, entity)) {
            if (!mapped) {
                for (size_t k = 0; k < previous.size(); ++k) {
                    const int32_t i = previous[k].entity.Index;
                    if (!previous[k].object || i < 0) continue;
                    if (size_t(i) >= byIndex.size()) byIndex.resize(size_t(i) + 1, 0);
                    byIndex[size_t(i)] = k;
                }
                mapped = true;
            }
            if (entity.Index < 0 || size_t(entity.Index) >= byIndex.size()) return -1;
            from = byIndex[size_t(entity.Index)];
            if (!holds(from, entity)) return -1;
        }
        after = from + 1;
        return int(from);
    };

    bodies_.resize(size_t(numStatic_));
    size_t next = 0;
    for (const auto& chunk : gathered) {
        for (const Impl::Found& found : chunk) {
            const int index = numStatic_ + int(next);
            const int from = takePrevious(next, found.entity);
            Impl::Slot slot;
            RigidBody body;
            bool keep = false;
            if (from >= 0) {
                slot = std::move(previous[size_t(from)]);
                body = previousBodies[size_t(from)];
                keep = slot.collider.get() == found.collider;
            }
            Pose pose = found.pose;
            if (!found.valid) {
                // A broken transform keeps the body where it was rather than poisoning Bullet's tree.
                if (keep) {
                    slot.object->setUserIndex(index);
                    body.Index = index;
                    bodies_.push_back(body);
                    impl_->moving.push_back(std::move(slot));
                    ++next;
                    continue;
                }
                pose = Pose{};
            }
            if (keep && std::abs(slot.scale - pose.scale) < 1e-6f) {
                // A body posed above already holds this pose, and one that keeps its place its
                // index: their objects, cold by now, are left alone.
                const uint8_t was = size_t(from) < wasSettled.size() ? wasSettled[size_t(from)] : uint8_t(0);
                if (was == 0) slot.object->setWorldTransform(ToBt(pose.transform));
                if (body.Index != index) slot.object->setUserIndex(index);
                if (was == kSettled) {
                    settled.resize(next + 1, 0);
                    settled[next] = kSettled;
                }
            } else {
                impl_->Remove(slot);
                slot.entity = found.entity;
                slot.collider = found.collider->shared_from_this();
                impl_->Insert(slot, pose, index, false);
            }
            body.Entity = found.entity;
            body.Collider = found.collider;
            body.WorldFromBody = pose.transform;
            body.Scale = pose.scale;
            body.IsStatic = false;
            body.Index = index;
            body.Shape = slot.shape.get();
            bodies_.push_back(body);
            impl_->moving.push_back(std::move(slot));
            ++next;
        }
    }
    for (auto& slot : previous) impl_->Remove(slot);
    previous.clear();
}

void PhysicsWorld::FindPairs() {
    triggerEvents_.clear();
    collisionEvents_.clear();
    contactPoints_.clear();
    auto& raisers = impl_->broadphase.raisers;
    raisers.clear();
    for (const size_t i : impl_->raisingStatics) {
        if (const auto& object = impl_->statics[i].object) raisers.push_back(object->getBroadphaseHandle());
    }
    for (const auto& slot : impl_->moving) {
        if (slot.raises && slot.object) raisers.push_back(slot.object->getBroadphaseHandle());
    }
    impl_->world->performDiscreteCollisionDetection();

    using Kind = Impl::PairKind;
    using Raw = Impl::RawContact;
    auto& raw = impl_->rawContacts;
    raw.clear();
    btDispatcher* dispatcher = impl_->world->getDispatcher();
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        const RigidBody* body0 = BodyOf(bodies_, manifold->getBody0());
        const RigidBody* body1 = BodyOf(bodies_, manifold->getBody1());
        if (!body0 || !body1) continue;
        for (int c = 0; c < manifold->getNumContacts(); ++c) {
            const btManifoldPoint& point = manifold->getContactPoint(c);
            if (point.getDistance() > kContactTolerance) continue;
            const RigidBody* a = body0;
            const RigidBody* b = body1;
            ColliderKey ka = a->Collider->KeyOfPart(point.m_index0);
            ColliderKey kb = b->Collider->KeyOfPart(point.m_index1);
            float3 normal = FromBt(point.m_normalWorldOnB);
            float3 position = FromBt(point.getPositionWorldOnB());
            if (a->Index > b->Index) {
                std::swap(a, b);
                std::swap(ka, kb);
                normal = -normal;
                position = FromBt(point.getPositionWorldOnA());
            }
            const Collider* leafA = a->Collider->Leaf(ka);
            const Collider* leafB = b->Collider->Leaf(kb);
            if (!leafA || !leafB) continue;
            const auto ra = leafA->Material().CollisionResponse;
            const auto rb = leafB->Material().CollisionResponse;
            if (ra == CollisionResponsePolicy::None || rb == CollisionResponsePolicy::None) continue;
            if (!CollisionFilter::IsCollisionEnabled(leafA->Filter(), leafB->Filter())) continue;
            Kind kind;
            if (leafA->Material().IsTrigger() || leafB->Material().IsTrigger()) {
                kind = Kind::Trigger;
            } else if (ra == CollisionResponsePolicy::CollideRaiseCollisionEvents || rb == CollisionResponsePolicy::CollideRaiseCollisionEvents) {
                kind = Kind::Collision;
            } else {
                continue;
            }
            raw.push_back({a->Index, b->Index, ka, kb, kind, normal, position, float(point.getDistance())});
        }
    }
    // A total order: points of a pair at one depth (a capsule sunk level into a box) are told
    // apart by where they lie, so the event never hangs on the order Bullet keeps its manifolds in.
    std::sort(raw.begin(), raw.end(), [](const Raw& x, const Raw& y) {
        return std::tie(x.a, x.b, x.ka.Value, x.kb.Value, x.kind, x.distance, x.position.x, x.position.y, x.position.z, x.normal.x,
                        x.normal.y, x.normal.z) < std::tie(y.a, y.b, y.ka.Value, y.kb.Value, y.kind, y.distance, y.position.x,
                                                           y.position.y, y.position.z, y.normal.x, y.normal.y, y.normal.z);
    });
    for (size_t i = 0; i < raw.size();) {
        size_t end = i + 1;
        while (end < raw.size() && raw[end].a == raw[i].a && raw[end].b == raw[i].b && raw[end].ka == raw[i].ka &&
               raw[end].kb == raw[i].kb && raw[end].kind == raw[i].kind)
            ++end;
        const Raw& first = raw[i];  // the deepest point of the pair
        const RigidBody& a = bodies_[size_t(first.a)];
        const RigidBody& b = bodies_[size_t(first.b)];
        if (first.kind == Kind::Trigger) {
            triggerEvents_.push_back({a.Entity, b.Entity, first.a, first.b, first.ka, first.kb});
        } else {
            CollisionEvent event{a.Entity, b.Entity, first.a, first.b, first.ka, first.kb, first.normal, first.distance,
                                 int32_t(contactPoints_.size()), int32_t(end - i)};
            for (size_t k = i; k < end; ++k) contactPoints_.push_back({raw[k].position, raw[k].distance});
            collisionEvents_.push_back(event);
        }
        i = end;
    }
}

std::span<const ContactPoint> PhysicsWorld::ContactPoints(const CollisionEvent& event) const {
    if (event.FirstContactPoint < 0 || event.NumContactPoints < 0 ||
        size_t(event.FirstContactPoint) + size_t(event.NumContactPoints) > contactPoints_.size())
        return {};
    return std::span<const ContactPoint>(contactPoints_).subspan(size_t(event.FirstContactPoint), size_t(event.NumContactPoints));
}

CollisionEventDetails PhysicsWorld::CalculateDetails(const CollisionEvent& event) const {
    CollisionEventDetails details;
    const auto points = ContactPoints(event);
    details.NumberOfContactPoints = int32_t(points.size());
    for (const ContactPoint& p : points) details.AverageContactPointPosition += p.Position;
    if (!points.empty()) details.AverageContactPointPosition /= float(points.size());
    return details;
}

}  // namespace bm
