// Per character: candidates near the camera from a grid of every character, range from the camera,
// cone from the character's facing, a ray from the camera through the rewound collision world (its
// hits nearest first as far as the first other body, the character's own body passed over), and
// the yaw pull on a lock.
// The searches run in parallel; what they read is gathered before and what they decide written after.
#include "game/match/AimAssistSystem.h"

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

namespace {

bool IsAlive(bm::World& world, const bm::Entity entity) {
    return world.HasComponent<Health>(entity) && !world.GetComponent<Health>(entity).IsDead();
}

}  // namespace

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

    // What each character's search reads, gathered in query order: the delay a character's
    // world is rewound by is the last one a player's stream carried up to it in that order.
    work_.clear();
    for (const bm::Entity character : characters_.ToEntityArray()) {
        // A dead character keeps its last lock; the others are still served.
        if (world.GetComponent<Health>(character).IsDead()) continue;
        const bm::Entity cameraEntity = world.GetComponent<ThirdPersonCharacterComponent>(character).ViewEntity;
        if (!world.Exists(cameraEntity) || !world.HasComponent<OrbitCamera>(cameraEntity) ||
            !world.HasComponent<bm::LocalToWorld>(cameraEntity))
            continue;
        const bm::Entity player = world.GetComponent<OwningPlayer>(character).Entity;
        if (world.Exists(player) && world.HasComponent<bm::CommandDataInterpolationDelay>(player))
            interpolationDelay_ = world.GetComponent<bm::CommandDataInterpolationDelay>(player).Delay;

        Work w;
        w.Character = character;
        w.Camera = cameraEntity;
        w.CameraTransform = world.GetComponent<bm::LocalToWorld>(cameraEntity);
        w.CameraState = world.GetComponent<OrbitCamera>(cameraEntity);
        w.Self = world.GetComponent<bm::LocalToWorld>(character);
        w.Assist = world.GetComponent<AimAssist>(character);
        w.Rewound = &history.GetCollisionWorldFromTick(time.ServerTick, interpolationDelay_, physics.GetCollisionWorld());
        work_.push_back(w);
    }

    // Each search reads only what was gathered and the collision world, which nothing changes
    // meanwhile, and writes only its own record: the order the workers take them in is free.
    bm::Jobs::ScheduleParallelFor(static_cast<int>(work_.size()), kCharactersPerJob, [this](int begin, int end) {
        std::vector<int> nearby;
        std::vector<bm::RaycastHit> hits;
        for (int i = begin; i < end; ++i) Search(work_[size_t(i)], nearby, hits);
    }).Complete();

    for (const Work& w : work_) {
        world.SetComponent(w.Character, w.Assist);
        world.SetComponent(w.Camera, w.CameraState);
    }
}

void AimAssistSystem::CollectCandidates() {
    bm::World& world = GetWorld();
    candidateEntities_.clear();
    candidatePositions_.clear();
    candidateAlive_.clear();
    _query.ForEach([&](const bm::Entity e, const bm::LocalToWorld& transform) {
        candidateEntities_.push_back(e);
        candidatePositions_.push_back(transform.Position());
        candidateAlive_.push_back(IsAlive(world, e) ? 1 : 0);
    });
    candidates_.Build(candidateEntities_, candidatePositions_);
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
// in length: one ray as long as the farthest candidate's tells which body each of them meets
// first. Only a candidate that is that body, or is met within a hair of it (where rounding could
// order two bodies differently on a shorter ray), gets its own ray, exactly as it always had.
void AimAssistSystem::Search(Work& w, std::vector<int>& nearby, std::vector<bm::RaycastHit>& hits) const {
    const bm::float3 cameraPosition = w.CameraTransform.Position();
    const bm::float3 cameraForward = w.CameraTransform.Forward();
    const bm::float3 selfPosition = w.Self.Position();
    const bm::float3 facing = w.Self.Rotation() * bm::float3(0.0f, 0.0f, 1.0f);
    AimAssist& assist = w.Assist;

    nearby.clear();
    // Only cells that reach into the cone are visited: seen from above the cone is a wedge (a
    // character stands upright, so its facing lies in the ground plane), widened for rounding and
    // by the angle a cell's corners can add.
    const float planarFacing = std::sqrt(facing.x * facing.x + facing.z * facing.z);
    if (assist.DotProductRange > 0.01f && assist.DotProductRange <= 1.0f && std::abs(facing.y) < 1e-3f && planarFacing > 0.5f) {
        const float halfAngle = std::acos(assist.DotProductRange - 2e-3f) + 0.01f;
        const float fx = facing.x / planarFacing, fz = facing.z / planarFacing;
        candidates_.GatherUnordered(cameraPosition, assist.Range, nearby, [&](const float minX, const float minZ, const float size) {
            const float vx = minX + size * 0.5f - selfPosition.x, vz = minZ + size * 0.5f - selfPosition.z;
            const float length = std::sqrt(vx * vx + vz * vz);
            const float corner = size * 0.7072f;
            if (length <= corner * 1.01f) return true;
            const float cosine = std::clamp((vx * fx + vz * fz) / length, -1.0f, 1.0f);
            return std::acos(cosine) <= halfAngle + std::asin(std::min(corner / length, 1.0f)) + 0.01f;
        });
    } else {
        candidates_.GatherUnordered(cameraPosition, assist.Range, nearby);
    }
    if (candidates_.Count() > 1 || (candidates_.Count() == 1 && candidates_.At(0).Entity != w.Character))
        assist.LockedTarget = bm::Entity::Null;
    // The candidates in range and cone, in query order, with their ray lengths.
    size_t kept = 0;
    float longest = 0.0f;
    for (const int index : nearby) {
        const CharacterGrid::Entry& candidate = candidates_.At(index);
        if (candidate.Entity == w.Character) continue;
        const bm::float3 toward = candidate.Position - selfPosition;
        // Behind the character: outside any cone narrower than a half turn, no square root needed.
        if (assist.DotProductRange > 1e-3f && glm::dot(toward, facing) <= 0.0f) continue;
        const float distance = glm::distance(candidate.Position, cameraPosition);
        if (distance > assist.Range || toward == bm::float3(0.0f) ||
            glm::dot(glm::normalize(toward), facing) < assist.DotProductRange)
            continue;
        // A dead candidate is never locked, whatever the ray meets.
        if (!candidateAlive_[size_t(index)]) continue;
        nearby[kept++] = index;
        longest = std::max(longest, distance + 1.0f);
    }
    nearby.resize(kept);
    if (nearby.empty()) return;
    // Few pass the cone: only they are put in query order.
    std::sort(nearby.begin(), nearby.end());

    // The hits the near-tie test below looks at, with room to spare for rounding.
    const float slack = 0.01f + longest * 1e-3f;
    const FirstHit first = CastCameraRay(*w.Rewound, cameraPosition, cameraForward, longest, w.Character, slack, hits);
    if (first.Entity.IsNull()) return;
    const float nearTie = first.Distance + 1e-3f + first.Distance * 1e-4f;
    const auto metNear = [&](const bm::Entity e) {
        for (const bm::RaycastHit& hit : hits) {
            if (hit.Fraction * longest > nearTie) return false;
            if (hit.Entity == e) return true;
        }
        return false;
    };
    std::vector<bm::RaycastHit> own;
    for (const int index : nearby) {
        const CharacterGrid::Entry& candidate = candidates_.At(index);
        if (candidate.Entity != first.Entity && !metNear(candidate.Entity)) continue;
        const float length = glm::distance(candidate.Position, cameraPosition) + 1.0f;
        const bool visible = length == longest ? candidate.Entity == first.Entity
                                               : CastCameraRay(*w.Rewound, cameraPosition, cameraForward, length, w.Character, 0.0f, own).Entity ==
                                                     candidate.Entity;
        if (!visible) continue;
        assist.LockedTarget = candidate.Entity;
        const bm::float3 toTarget = glm::normalize(candidate.Position - cameraPosition);
        const bm::float3 planar(toTarget.x, 0.0f, toTarget.z);
        if (planar != bm::float3(0.0f)) {
            const bm::float3 h = glm::normalize(planar);
            w.CameraState.PlanarForward = w.CameraState.PlanarForward + (h - w.CameraState.PlanarForward) * assist.LockStrength;
        }
        return;
    }
}

}  // namespace game
