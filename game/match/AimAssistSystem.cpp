// Per character: a ray from the camera through the rewound collision world (its hits nearest first
// as far as the first other body, the character's own body passed over), range from the camera and
// cone from the character's facing for the characters it meets first, and the yaw pull on a lock.
// The searches run in parallel; what they read is gathered before and what they decide written after.
#include "game/match/AimAssistSystem.h"

#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Jobs.h"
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
        })
        .Complete();

    // In query order: the delay a character's world is rewound by is the last one a player's
    // stream carried up to it in that order.
    cameraClaims_.Begin();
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
        cameraClaims_.Claim(w.Camera);
    }

    // Each search reads only what was gathered and the collision world, which nothing changes
    // meanwhile, and writes only its own record and, when no other character shares its camera,
    // its own lock and camera: the order the workers take them in is free.
    const bool ownCameras = cameraClaims_.Exclusive();
    const bm::ComponentLookup<AimAssist> assists = bm::GetComponentLookup<AimAssist>(world, false);
    bm::Jobs::ScheduleParallelFor(count, kCharactersPerJob, [this, ownCameras, &assists, &cameras](int begin, int end) {
        // Scratch only, emptied by every search: kept per worker so no update allocates.
        thread_local std::vector<int> met;
        thread_local std::vector<bm::RaycastHit> hits;
        for (int i = begin; i < end; ++i) {
            Work& w = work_[size_t(i)];
            if (!w.Served) continue;
            Search(w, met, hits);
            if (ownCameras) {
                assists.Set(w.Character, w.Assist);
                cameras.Set(w.Camera, w.CameraState);
            }
        }
    }).Complete();
    if (ownCameras) return;

    // In query order, as ever: a camera two characters share ends with the later one's.
    for (const Work& w : work_) {
        if (!w.Served) continue;
        assists.Set(w.Character, w.Assist);
        cameras.Set(w.Camera, w.CameraState);
    }
}

void AimAssistSystem::CollectCandidates() {
    candidateEntities_.clear();
    candidatePositions_.clear();
    candidateAlive_.clear();
    // Chunk by chunk: a chunk either has health for all its characters or for none.
    _query.ForEachChunk([&](const bm::ChunkView& chunk) {
        const std::span<const bm::Entity> entities = chunk.Entities();
        const std::span<const bm::LocalToWorld> transforms = chunk.GetComponents<bm::LocalToWorld>();
        const std::span<const Health> healths = chunk.GetComponents<Health>();
        chunk.ForEachPassing([&](const int i) {
            const bm::Entity e = entities[size_t(i)];
            if (size_t(e.Index) >= candidateAt_.size()) candidateAt_.resize(size_t(e.Index) + 1, -1);
            candidateAt_[size_t(e.Index)] = int32_t(candidateEntities_.size());
            candidateEntities_.push_back(e);
            candidatePositions_.push_back(transforms[size_t(i)].Position());
            candidateAlive_.push_back(!healths.empty() && !healths[size_t(i)].IsDead() ? 1 : 0);
        });
    });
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

FirstHit CastCameraRay(const bm::CollisionWorld& world, const bm::float3& start, const bm::float3& forward, const float length,
                       const bm::Entity self, const float slack, std::vector<bm::RaycastHit>& hits) {
    hits.clear();
    bm::RaycastInput ray;
    ray.Start = start;
    ray.End = start + forward * length;
    // Sorted nearest first, the character's own body left out; what lies beyond the first other
    // body and the slack cannot matter.
    world.CastRayNearest(ray, self, slack, hits);
    if (hits.empty()) return {};
    return {hits.front().Entity, hits.front().Fraction * length};
}

}  // namespace

// The first candidate in query order that is in range of the camera, inside the character's cone,
// alive, and the first thing past the character's own body on the camera's ray of the candidate's
// distance plus a metre. Meeting any other candidate and locking none clears the lock; with no
// other candidate it stays.
//
// Every candidate's ray starts at the camera and runs along its forward axis, so they differ only
// in length, and none is longer than the range plus a metre: the first body one ray of that length
// meets is the only one that can be the first on any of them. So that body, and any met within a
// hair of it (where rounding could order two bodies differently on a shorter ray), are the only
// candidates looked at, each with its own ray exactly as it always had; the crowd elsewhere costs
// nothing.
void AimAssistSystem::Search(Work& w, std::vector<int>& met, std::vector<bm::RaycastHit>& hits) const {
    const bm::float3 cameraPosition = w.CameraTransform.Position();
    const bm::float3 cameraForward = w.CameraTransform.Forward();
    const bm::float3 selfPosition = w.Self.Position();
    const bm::float3 facing = w.Self.Rotation() * bm::float3(0.0f, 0.0f, 1.0f);
    AimAssist& assist = w.Assist;

    const size_t count = candidateEntities_.size();
    if (count > 1 || (count == 1 && candidateEntities_.front() != w.Character)) assist.LockedTarget = bm::Entity::Null;

    const auto rayLength = [&](const size_t index) { return glm::distance(candidatePositions_[index], cameraPosition) + 1.0f; };
    // The longest ray any candidate can have; without a finite range, the farthest candidate's.
    float reach = assist.Range + 1.0f;
    if (!std::isfinite(reach)) {
        reach = 0.0f;
        for (size_t i = 0; i < count; ++i) {
            if (candidateEntities_[i] != w.Character) reach = std::max(reach, rayLength(i));
        }
    }
    if (!(reach > 0.0f)) return;

    // A candidate counts only in range of the camera, inside the cone and alive, whatever the ray
    // meets; with none such there is nothing the ray could lock, so it is not cast.
    const auto qualifies = [&](const size_t index) {
        const bm::float3 position = candidatePositions_[index];
        const bm::float3 toward = position - selfPosition;
        // Behind the character: outside any cone narrower than a half turn, no square root needed.
        if (assist.DotProductRange > 1e-3f && glm::dot(toward, facing) <= 0.0f) return false;
        const float distance = glm::distance(position, cameraPosition);
        if (distance > assist.Range || toward == bm::float3(0.0f) || glm::dot(glm::normalize(toward), facing) < assist.DotProductRange)
            return false;
        // A dead candidate is never locked, whatever the ray meets.
        return candidateAlive_[index] != 0;
    };
    bool any = false;
    for (size_t i = 0; i < count && !any; ++i) any = candidateEntities_[i] != w.Character && qualifies(i);
    if (!any) return;

    // The hits the near-tie test below looks at, with room to spare for rounding.
    const float slack = 0.01f + reach * 1e-3f;
    const FirstHit first = CastCameraRay(*w.Rewound, cameraPosition, cameraForward, reach, w.Character, slack, hits);
    if (first.Entity.IsNull()) return;
    const float nearTie = first.Distance + 1e-3f + first.Distance * 1e-4f;

    // The candidates among the bodies met first, in range and cone and alive.
    met.clear();
    for (const bm::RaycastHit& hit : hits) {
        if (hit.Fraction * reach > nearTie) break;
        const int index = CandidateIndex(hit.Entity);
        if (index < 0 || hit.Entity == w.Character || !qualifies(size_t(index))) continue;
        met.push_back(index);
    }
    if (met.empty()) return;
    // A body has several hits when the ray passes through it more than once.
    std::sort(met.begin(), met.end());
    met.erase(std::unique(met.begin(), met.end()), met.end());

    // The scout's hits are spent: each candidate's own ray reuses their room.
    for (const int index : met) {
        const bm::Entity candidate = candidateEntities_[size_t(index)];
        const float length = rayLength(size_t(index));
        const bool visible = length == reach ? candidate == first.Entity
                                             : CastCameraRay(*w.Rewound, cameraPosition, cameraForward, length, w.Character, 0.0f, hits).Entity ==
                                                   candidate;
        if (!visible) continue;
        assist.LockedTarget = candidate;
        const bm::float3 toTarget = glm::normalize(candidatePositions_[size_t(index)] - cameraPosition);
        const bm::float3 planar(toTarget.x, 0.0f, toTarget.z);
        if (planar != bm::float3(0.0f)) {
            const bm::float3 h = glm::normalize(planar);
            w.CameraState.PlanarForward = w.CameraState.PlanarForward + (h - w.CameraState.PlanarForward) * assist.LockStrength;
        }
        return;
    }
}

}  // namespace game
