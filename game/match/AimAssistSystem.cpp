// Per character: a ray from the camera through the rewound collision world (its hits nearest first
// as far as the first other body, the character's own body passed over; the moving bodies first,
// the scenery only up to a candidate met first), range from the camera and cone from the
// character's facing for the characters it meets first, and the yaw pull on a lock. The searches
// run in parallel; what they read is gathered before and what they decide written after.
#include "game/match/AimAssistSystem.h"

#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/SmallRuns.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/NetworkTime.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsSystems.h"
#include "game/player/Health.h"
#include "game/player/AimAssist.h"
#include "game/player/OrbitCamera.h"
#include "game/player/OwningPlayer.h"
#include "game/player/ThirdPersonCharacterComponent.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace game {

void AimAssistSystem::OnCreate() {
    characters_ = GetEntityQuery(bm::QueryDesc()
                                     .WithAll<ThirdPersonCharacterComponent, bm::LocalToWorld, OwningPlayer, Health, AimAssist>()
                                     .WithAll<bm::GhostOwnerIsLocal>());
    _query = GetEntityQuery(bm::QueryDesc().WithAll<ThirdPersonCharacterComponent, AimAssist, bm::LocalToWorld>());
    RequireForUpdate(GetEntityQuery(bm::QueryDesc().WithAll<AimAssist, ThirdPersonCharacterComponent, bm::GhostOwnerIsLocal>()));
    RequireForUpdate<bm::NetworkTime>();
    RequireForUpdate<bm::PhysicsWorldSingleton>();
}

void AimAssistSystem::OnUpdate() {
    bm::World& world = GetWorld();
    CollectCandidates();
    const bm::PhysicsWorldSingleton physics = world.GetSingleton<bm::PhysicsWorldSingleton>();
    const bm::NetworkTime time = world.GetSingleton<bm::NetworkTime>();
    bm::PhysicsWorldHistorySingleton history;
    world.TryGetSingleton(history);

    // What each character's search reads, gathered on the workers into its place in query order.
    const int count = characters_.CalculateEntityCount();
    work_.resize(size_t(count));
    const bm::ComponentLookup<OrbitCamera> cameras = bm::GetComponentLookup<OrbitCamera>(world, false);
    const bm::ComponentLookup<bm::LocalToWorld> transforms = bm::GetComponentLookup<bm::LocalToWorld>(world, true);
    const bm::ComponentLookup<bm::CommandDataInterpolationDelay> delays =
        bm::GetComponentLookup<bm::CommandDataInterpolationDelay>(world, true);
    // Cameras are claimed as they are gathered; only an unusual pass claims again in order below.
    cameraClaims_.Begin();
    characters_
        .ScheduleParallel([this, &cameras, &transforms, &delays](const bm::Entity character, const ThirdPersonCharacterComponent& component,
                                                                 const bm::LocalToWorld& self, const OwningPlayer& owner, const Health& health,
                                                                 const AimAssist& assist, const bm::EntityIndexInQuery index) {
            Work& w = work_[size_t(index.Value)];
            w.Served = false;
            // A dead character keeps its last lock; the others are still served.
            if (health.IsDead()) return;
            const bm::Entity cameraEntity = component.ViewEntity;
            const OrbitCamera* camera = cameras.TryGet(cameraEntity);
            const bm::LocalToWorld* cameraTransform = transforms.TryGet(cameraEntity);
            if (!camera || !cameraTransform) return;
            const bm::CommandDataInterpolationDelay* delay = delays.TryGet(owner.Entity);
            w.Served = true;
            w.HasDelay = delay != nullptr;
            w.Delay = delay ? delay->Delay : 0u;
            w.Character = character;
            w.Camera = cameraEntity;
            w.CameraTransform = *cameraTransform;
            w.CameraState = *camera;
            w.Self = self;
            w.Assist = assist;
            cameraClaims_.ClaimConcurrent(cameraEntity);
        })
        .Complete();
    const ExclusiveTargets::Verdict verdict = cameraClaims_.ConcurrentVerdict();
    if (verdict == ExclusiveTargets::Verdict::Unknown) cameraClaims_.Begin();

    // In query order: the delay a character's world is rewound by is the last one a player's
    // stream carried up to it in that order.
    splits_.clear();
    const bm::CollisionWorld* rewound = nullptr;
    uint32_t rewoundDelay = 0;
    for (Work& w : work_) {
        if (!w.Served) continue;
        if (w.HasDelay) interpolationDelay_ = w.Delay;
        if (rewound == nullptr || rewoundDelay != interpolationDelay_) {
            rewound = &history.GetCollisionWorldFromTick(time.ServerTick, interpolationDelay_, physics.GetCollisionWorld());
            rewoundDelay = interpolationDelay_;
        }
        w.Rewound = rewound;
        w.Split = staticCandidates_ ? -1 : SplitOf(rewound);
        if (verdict == ExclusiveTargets::Verdict::Unknown) cameraClaims_.Claim(w.Camera);
    }

    // Each search reads only what was gathered and the collision world, which nothing changes
    // meanwhile, and writes only its own record and, when no other character shares its camera,
    // its own lock and camera: the order the workers take them in is free.
    const bool ownCameras = verdict == ExclusiveTargets::Verdict::Unknown ? cameraClaims_.Exclusive()
                                                                          : verdict == ExclusiveTargets::Verdict::Exclusive;
    const bm::ComponentLookup<AimAssist> assists = bm::GetComponentLookup<AimAssist>(world, false);
    // In small runs: a search's cost ranges from a box test to several casts through the scenery.
    bm::SmallRuns::Run(count, kCharactersPerRun, [this, ownCameras, &assists, &cameras](int begin, int end) {
        // Scratch only, emptied by every search: kept per worker so no update allocates.
        thread_local std::vector<int> met;
        thread_local std::vector<bm::RaycastHit> hits;
        thread_local std::vector<bm::RaycastHit> scenery;
        for (int i = begin; i < end; ++i) {
            Work& w = work_[size_t(i)];
            if (!w.Served) continue;
            if (w.Split >= 0) {
                SearchSplit(w, splits_[size_t(w.Split)], met, hits, scenery);
            } else {
                Search(w, met, hits);
            }
            if (ownCameras) {
                assists.Set(w.Character, w.Assist);
                cameras.Set(w.Camera, w.CameraState);
            }
        }
    });
    if (ownCameras) return;

    // In query order, as ever: a camera two characters share ends with the later one's.
    for (const Work& w : work_) {
        if (!w.Served) continue;
        assists.Set(w.Character, w.Assist);
        cameras.Set(w.Camera, w.CameraState);
    }
}

void AimAssistSystem::CollectCandidates() {
    // Each chunk's place in query order first (a walk over chunk headers only), then the chunks'
    // candidates written into their places on the workers.
    chunkBases_.clear();
    int total = 0;
    _query.ForEachChunk([&](const bm::ChunkView& chunk) {
        chunkBases_.push_back(total);
        total += chunk.PassingCount();
    });
    candidateEntities_.resize(size_t(total));
    candidatePositions_.resize(size_t(total));
    candidateAlive_.resize(size_t(total));
    std::atomic<bool> anyStatic{false};
    std::atomic<int32_t> highestIndex{-1};
    const size_t known = candidateAt_.size();
    // Chunk by chunk: a chunk either has health for all its characters or for none.
    _query
        .ScheduleParallelChunks([this, known, &anyStatic, &highestIndex](const bm::ChunkView& chunk) {
            if (chunk.PassingCount() == 0) return;
            if (chunk.Has<bm::PhysicsStatic>()) anyStatic.store(true, std::memory_order_relaxed);
            const std::span<const bm::Entity> entities = chunk.Entities();
            const std::span<const bm::LocalToWorld> transforms = chunk.GetComponents<bm::LocalToWorld>();
            const std::span<const Health> healths = chunk.GetComponents<Health>();
            int32_t at = chunkBases_[size_t(chunk.IndexInQuery())];
            int32_t highest = -1;
            chunk.ForEachPassing([&](const int i) {
                const bm::Entity e = entities[size_t(i)];
                // Entries past the table's end are written once it has grown, below.
                if (size_t(e.Index) < known) candidateAt_[size_t(e.Index)] = at;
                highest = std::max(highest, e.Index);
                candidateEntities_[size_t(at)] = e;
                candidatePositions_[size_t(at)] = transforms[size_t(i)].Position();
                candidateAlive_[size_t(at)] = !healths.empty() && !healths[size_t(i)].IsDead() ? 1 : 0;
                ++at;
            });
            int32_t seen = highestIndex.load(std::memory_order_relaxed);
            while (highest > seen && !highestIndex.compare_exchange_weak(seen, highest, std::memory_order_relaxed)) {
            }
        })
        .Complete();
    staticCandidates_ = anyStatic.load(std::memory_order_relaxed);
    const int32_t highest = highestIndex.load(std::memory_order_relaxed);
    if (highest >= 0 && size_t(highest) >= known) {
        candidateAt_.resize(size_t(highest) + 1, -1);
        for (size_t i = 0; i < candidateEntities_.size(); ++i) {
            if (size_t(candidateEntities_[i].Index) >= known) candidateAt_[size_t(candidateEntities_[i].Index)] = int32_t(i);
        }
    }
}

int AimAssistSystem::SplitOf(const bm::CollisionWorld* world) {
    for (size_t i = 0; i < splits_.size(); ++i) {
        if (splits_[i].Source == world) return int(i);
    }
    SplitWorld& split = splits_.emplace_back();
    split.Source = world;
    bm::CollisionWorld::Layer moving[2], scenery[2];
    int movingCount = 0, sceneryCount = 0;
    for (const bm::CollisionWorld::Layer& layer : world->Layers()) {
        if (layer.StaticOnly) {
            scenery[sceneryCount++] = layer;
        } else {
            moving[movingCount++] = layer;
        }
    }
    split.Moving.SetLayers(moving, movingCount);
    split.Scenery.SetLayers(scenery, sceneryCount);
    return int(splits_.size() - 1);
}

int AimAssistSystem::CandidateIndex(const bm::Entity entity) const {
    if (entity.Index < 0 || size_t(entity.Index) >= candidateAt_.size()) return -1;
    const int32_t at = candidateAt_[size_t(entity.Index)];
    return at >= 0 && size_t(at) < candidateEntities_.size() && candidateEntities_[size_t(at)] == entity ? at : -1;
}

namespace {

// The entity a ray from `start` along `forward` for `length` meets first, the character's own body
// passed over, and how far along; Null when it meets nothing else.
struct FirstHit {
    bm::Entity Entity;
    float Distance = 0.0f;
};

bm::RaycastInput CameraRay(const bm::float3& start, const bm::float3& forward, const float length) {
    bm::RaycastInput ray;
    ray.Start = start;
    ray.End = start + forward * length;
    return ray;
}

FirstHit CastCameraRay(const bm::CollisionWorld& world, const bm::float3& start, const bm::float3& forward, const float length,
                       const bm::Entity self, const float slack, std::vector<bm::RaycastHit>& hits) {
    hits.clear();
    // Sorted nearest first, the character's own body left out; what lies beyond the first other
    // body and the slack cannot matter.
    world.CastRayNearest(CameraRay(start, forward, length), self, slack, hits);
    if (hits.empty()) return {};
    return {hits.front().Entity, hits.front().Fraction * length};
}

// The order the collision world sorts hits in: fraction, then body, then leaf.
bool Before(const bm::RaycastHit& a, const bm::RaycastHit& b) {
    if (a.Fraction != b.Fraction) return a.Fraction < b.Fraction;
    if (a.RigidBodyIndex != b.RigidBodyIndex) return a.RigidBodyIndex < b.RigidBodyIndex;
    return a.ColliderKey.Value < b.ColliderKey.Value;
}

// How far past the first hit another body still counts as met first: rounding could order two
// bodies differently on a shorter ray.
float NearTie(const float distance) { return distance + 1e-3f + distance * 1e-4f; }

}  // namespace

struct AimAssistSystem::Sight {
    bm::float3 CameraPosition{0.0f};
    bm::float3 CameraForward{0.0f};
    bm::float3 SelfPosition{0.0f};
    bm::float3 Facing{0.0f};
    float Reach = 0.0f;  // the longest ray any candidate can have
};

// Clears the lock where another candidate exists and finds the reach; false when no ray can lock.
bool AimAssistSystem::Prepare(Work& w, Sight& sight) const {
    sight.CameraPosition = w.CameraTransform.Position();
    sight.CameraForward = w.CameraTransform.Forward();
    sight.SelfPosition = w.Self.Position();
    sight.Facing = w.Self.Rotation() * bm::float3(0.0f, 0.0f, 1.0f);
    const size_t count = candidateEntities_.size();
    if (count > 1 || (count == 1 && candidateEntities_.front() != w.Character)) w.Assist.LockedTarget = bm::Entity::Null;
    // Without a finite range, the farthest candidate's ray.
    sight.Reach = w.Assist.Range + 1.0f;
    if (!std::isfinite(sight.Reach)) {
        sight.Reach = 0.0f;
        for (size_t i = 0; i < count; ++i) {
            if (candidateEntities_[i] != w.Character) sight.Reach = std::max(sight.Reach, RayLength(sight, i));
        }
    }
    return sight.Reach > 0.0f;
}

float AimAssistSystem::RayLength(const Sight& sight, const size_t index) const {
    return glm::distance(candidatePositions_[index], sight.CameraPosition) + 1.0f;
}

// In range of the camera, inside the cone and alive, whatever the ray meets.
bool AimAssistSystem::Qualifies(const Work& w, const Sight& sight, const size_t index) const {
    const AimAssist& assist = w.Assist;
    const bm::float3 position = candidatePositions_[index];
    const bm::float3 toward = position - sight.SelfPosition;
    // Behind the character: outside any cone narrower than a half turn, no square root needed.
    if (assist.DotProductRange > 1e-3f && glm::dot(toward, sight.Facing) <= 0.0f) return false;
    const float distance = glm::distance(position, sight.CameraPosition);
    if (distance > assist.Range || toward == bm::float3(0.0f) || glm::dot(glm::normalize(toward), sight.Facing) < assist.DotProductRange)
        return false;
    // A dead candidate is never locked, whatever the ray meets.
    return candidateAlive_[index] != 0;
}

// The candidates among `hits` (sorted) up to `tie` metres along a ray of `reach`, once each, in
// query order.
void AimAssistSystem::CandidatesMet(const Work& w, const Sight& sight, const std::vector<bm::RaycastHit>& hits, const float tie,
                                    std::vector<int>& met) const {
    met.clear();
    for (const bm::RaycastHit& hit : hits) {
        if (hit.Fraction * sight.Reach > tie) break;
        const int index = CandidateIndex(hit.Entity);
        if (index < 0 || hit.Entity == w.Character || !Qualifies(w, sight, size_t(index))) continue;
        met.push_back(index);
    }
    // A body has several hits when the ray passes through it more than once.
    std::sort(met.begin(), met.end());
    met.erase(std::unique(met.begin(), met.end()), met.end());
}

void AimAssistSystem::Lock(Work& w, const Sight& sight, const int index) const {
    w.Assist.LockedTarget = candidateEntities_[size_t(index)];
    const bm::float3 toTarget = glm::normalize(candidatePositions_[size_t(index)] - sight.CameraPosition);
    const bm::float3 planar(toTarget.x, 0.0f, toTarget.z);
    if (planar != bm::float3(0.0f)) {
        const bm::float3 h = glm::normalize(planar);
        w.CameraState.PlanarForward = w.CameraState.PlanarForward + (h - w.CameraState.PlanarForward) * w.Assist.LockStrength;
    }
}

// The first candidate in query order that is in range of the camera, inside the character's cone,
// alive, and the first thing past the character's own body on the camera's ray of the candidate's
// distance plus a metre. Meeting any other candidate and locking none clears the lock; with no
// other candidate it stays.
//
// Every candidate's ray starts at the camera and runs along its forward axis, so they differ only
// in length, and none is longer than the reach: the first body one ray of that length meets is the
// only one that can be the first on any of them. So that body, and any met within a hair of it
// (where rounding could order two bodies differently on a shorter ray), are the only candidates
// looked at, each with its own ray exactly as it always had; the crowd elsewhere costs nothing.
void AimAssistSystem::Search(Work& w, std::vector<int>& met, std::vector<bm::RaycastHit>& hits) const {
    Sight sight;
    if (!Prepare(w, sight)) return;
    const float reach = sight.Reach;

    // With no candidate in range, cone and alive there is nothing the ray could lock.
    bool any = false;
    for (size_t i = 0; i < candidateEntities_.size() && !any; ++i) any = candidateEntities_[i] != w.Character && Qualifies(w, sight, i);
    if (!any) return;

    // The hits the near-tie test looks at, with room to spare for rounding.
    const float slack = 0.01f + reach * 1e-3f;
    const FirstHit first = CastCameraRay(*w.Rewound, sight.CameraPosition, sight.CameraForward, reach, w.Character, slack, hits);
    if (first.Entity.IsNull()) return;
    CandidatesMet(w, sight, hits, NearTie(first.Distance), met);

    // The scout's hits are spent: each candidate's own ray reuses their room.
    for (const int index : met) {
        const bm::Entity candidate = candidateEntities_[size_t(index)];
        const float length = RayLength(sight, size_t(index));
        const bool visible =
            length == reach ? candidate == first.Entity
                            : CastCameraRay(*w.Rewound, sight.CameraPosition, sight.CameraForward, length, w.Character, 0.0f, hits).Entity ==
                                  candidate;
        if (!visible) continue;
        Lock(w, sight, index);
        return;
    }
}

// Search, with the rewound world taken apart: the ray goes through the moving bodies first, which
// hold every candidate, and only when one of those it meets first could be locked does it look
// for scenery in front of it. Most rays meet no candidate first, and so never walk the scenery,
// the larger and deeper part of the world; none needs a look at every candidate to know whether
// one could be locked. The hits, and so the lock, are those of the whole world: every hit of one
// body is the same whichever view meets it, and the whole world's first hit is the earlier of the
// two views' first hits.
void AimAssistSystem::SearchSplit(Work& w, const SplitWorld& split, std::vector<int>& met, std::vector<bm::RaycastHit>& hits,
                                  std::vector<bm::RaycastHit>& scenery) const {
    Sight sight;
    if (!Prepare(w, sight)) return;
    const float reach = sight.Reach;
    const bm::float3 start = sight.CameraPosition, forward = sight.CameraForward;
    const float slack = 0.01f + reach * 1e-3f;
    const bm::RaycastInput scout = CameraRay(start, forward, reach);
    // Boxes first: a ray that crosses no box of a candidate that could be locked meets none, and
    // the bodies' own shapes, the dear part of a cast, need not be tried at all.
    const auto lockable = [&](const bm::RigidBody& body) {
        const int index = body.Entity == w.Character ? -1 : CandidateIndex(body.Entity);
        return index >= 0 && Qualifies(w, sight, size_t(index));
    };
    if (!split.Moving.RayCrossesBoxOf(scout, lockable)) return;
    hits.clear();
    split.Moving.CastRayNearest(scout, w.Character, slack, hits);
    if (hits.empty()) return;
    // Scenery nearer than the first moving body only narrows what counts as met first.
    const float nearestMoving = hits.front().Fraction * reach;
    CandidatesMet(w, sight, hits, NearTie(nearestMoving), met);
    if (met.empty()) return;

    // The scenery's first hit on the same ray, looked for only as far as the first moving body:
    // the whole ray's first hit is the earlier of the two.
    bm::RaycastHit first = hits.front();
    scenery.clear();
    split.Scenery.CastRayNearest(scout, w.Character, 0.0f, NearTie(nearestMoving), scenery);
    const bool sceneryFirst = !scenery.empty() && Before(scenery.front(), first);
    if (sceneryFirst) first = scenery.front();
    if (first.Entity.IsNull()) return;
    if (sceneryFirst) CandidatesMet(w, sight, hits, NearTie(first.Fraction * reach), met);

    for (const int index : met) {
        const bm::Entity candidate = candidateEntities_[size_t(index)];
        const float length = RayLength(sight, size_t(index));
        bool visible = false;
        if (length == reach) {
            visible = candidate == first.Entity;
        } else {
            // Its own ray's first hit: the moving bodies' unless scenery comes before it.
            hits.clear();
            split.Moving.CastRayNearest(CameraRay(start, forward, length), w.Character, 0.0f, hits);
            visible = !hits.empty() && hits.front().Entity == candidate;
            if (visible) {
                scenery.clear();
                split.Scenery.CastRayNearest(CameraRay(start, forward, length), w.Character, 0.0f,
                                             NearTie(hits.front().Fraction * length), scenery);
                visible = scenery.empty() || Before(hits.front(), scenery.front());
            }
        }
        if (!visible) continue;
        Lock(w, sight, index);
        return;
    }
}

}  // namespace game
