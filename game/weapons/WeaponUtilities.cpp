// Shot geometry and weapon rays.
#include "game/weapons/WeaponUtilities.h"

#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "engine/physics/CollisionWorld.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace game::WeaponUtilities {

RigidTransform GetShotSimulationOrigin(bm::World& world, const bm::Entity shotOriginEntity,
                                       const bm::Entity shotSimulationOriginOverride) {
    const bool overridden = world.Exists(shotSimulationOriginOverride) &&
                            world.HasComponent<bm::LocalTransform>(shotSimulationOriginOverride);
    const bm::Entity source = overridden ? shotSimulationOriginOverride : shotOriginEntity;
    RigidTransform result;
    if (!world.Exists(source) || !world.HasComponent<bm::LocalTransform>(source)) return result;
    const bm::LocalToWorld matrix{bm::ComputeWorldTransformMatrix(world, source)};
    const glm::quat r = matrix.Rotation();
    result.rot = bm::quaternion(r.x, r.y, r.z, r.w);
    result.pos = matrix.Position();
    return result;
}

bm::float4x4 GetShotMuzzleOrigin(const bm::World& world, const bm::Entity shotOriginEntity) {
    if (!world.Exists(shotOriginEntity) || !world.HasComponent<bm::LocalToWorld>(shotOriginEntity)) return bm::float4x4(0.0f);
    return world.GetComponent<bm::LocalToWorld>(shotOriginEntity).Value;
}

bm::quaternion CalculateSpreadRotation(const bm::quaternion& shotSimulationRotation, const float spreadRadians,
                                       bm::Random& random) {
    bm::quaternion spread = bm::quaternion::identity();
    if (spreadRadians > 0.0f) {
        constexpr float kPi = std::numbers::pi_v<float>;
        const float u0 = random.NextFloat();
        const float u1 = random.NextFloat();
        const float u2 = random.NextFloat();
        const float theta = 2.0f * kPi * u0;
        const float rho = 2.0f * kPi * u1;
        const float i = std::sqrt(1.0f - u2);
        const float j = std::sqrt(u2);
        bm::quaternion uniform(i * std::sin(theta), i * std::cos(theta), j * std::sin(rho), j * std::cos(rho));
        if (uniform.value.w < 0.0f) uniform.value = -uniform.value;
        const float t = (kPi - std::min(spreadRadians, kPi)) / kPi;
        spread = bm::math::slerp(uniform, bm::quaternion::identity(), t);
    }
    return bm::math::mul(spread, shotSimulationRotation);
}

bool IsIgnored(const bm::Entity entity, const bm::DynamicBuffer<WeaponShotIgnoredEntity>& ignoredEntities) {
    if (!ignoredEntities.IsCreated()) return false;
    for (int i = 0; i < ignoredEntities.Length(); ++i) {
        if (ignoredEntities[i].Entity == entity) return true;
    }
    return false;
}

bool GetClosestValidWeaponRaycastHit(const std::vector<bm::RaycastHit>& hits,
                                     const bm::DynamicBuffer<WeaponShotIgnoredEntity>& ignoredEntities,
                                     bm::RaycastHit& closestValidHit) {
    closestValidHit = bm::RaycastHit{};
    closestValidHit.Fraction = std::numeric_limits<float>::max();
    for (const bm::RaycastHit& hit : hits) {
        if (hit.Fraction < closestValidHit.Fraction && hit.Material.IsSolid() && !IsIgnored(hit.Entity, ignoredEntities))
            closestValidHit = hit;
    }
    return !closestValidHit.Entity.IsNull();
}

namespace {

// The closest valid hit of the ray, as GetClosestValidWeaponRaycastHit finds it among all of the
// ray's hits, but looked for first among the hits nearest the start (the holder's own body never
// tested): a long shot across the map then costs the bodies up to its first hit. Those hits are
// the start of the full list, in its order, so a valid one among them is the one the full list
// gives; only when all of them are ignored or not solid is the whole ray cast.
bool CastClosestValidHit(const bm::CollisionWorld& collisionWorld, const bm::RaycastInput& ray, std::vector<bm::RaycastHit>& hits,
                         const bm::DynamicBuffer<WeaponShotIgnoredEntity>& ignoredEntities, bm::RaycastHit& closest) {
    const bm::Entity holder =
        ignoredEntities.IsCreated() && ignoredEntities.Length() > 0 ? ignoredEntities[0].Entity : bm::Entity::Null;
    hits.clear();
    collisionWorld.CastRayNearest(ray, holder, 0.0f, hits);
    // Nothing met but ignored bodies: the full list holds only those.
    if (hits.empty()) return GetClosestValidWeaponRaycastHit(hits, ignoredEntities, closest);
    if (GetClosestValidWeaponRaycastHit(hits, ignoredEntities, closest)) return true;
    hits.clear();
    collisionWorld.CastRay(ray, hits);
    return GetClosestValidWeaponRaycastHit(hits, ignoredEntities, closest);
}

}  // namespace

WeaponShotResult CalculateTwoStepRaycastShot(const bm::float3& shotSimulationOrigin, const bm::float3* muzzleOriginPoint,
                                             const bm::float3& shotSimulationDirection, const float range,
                                             const bm::CollisionWorld& collisionWorld, std::vector<bm::RaycastHit>& hits,
                                             const bm::DynamicBuffer<WeaponShotIgnoredEntity>& ignoredEntities) {
    WeaponShotResult result;
    result.hitDistance = range;
    // A miss reports the far end of the ray, so tracers of missed shots fly to where the shot went.
    result.hitPosition = shotSimulationOrigin + shotSimulationDirection * range;

    bm::RaycastInput view;
    view.Start = shotSimulationOrigin;
    view.End = result.hitPosition;
    view.Filter = kWeaponRayFilter;
    bm::RaycastHit closest;
    result.hitFound = CastClosestValidHit(collisionWorld, view, hits, ignoredEntities, closest);
    if (!result.hitFound) return result;
    result.hitDistance = closest.Fraction * range;
    result.hitNormal = closest.SurfaceNormal;
    result.hitEntity = closest.Entity;
    result.hitPosition = closest.Position;

    // Without a muzzle there is no bullet path to check; casting from the world origin instead
    // would hit whatever stands between it and the target.
    if (muzzleOriginPoint == nullptr) return result;
    bm::RaycastInput path;
    path.Start = *muzzleOriginPoint;
    path.End = result.hitPosition;
    path.Filter = kWeaponRayFilter;
    if (CastClosestValidHit(collisionWorld, path, hits, ignoredEntities, closest)) {
        result.hitDistance = closest.Fraction * glm::length(path.End - path.Start);
        result.hitNormal = closest.SurfaceNormal;
        result.hitEntity = closest.Entity;
        result.hitPosition = closest.Position;
    }
    return result;
}

WeaponShotResult CalculateIndividualRaycastShotFromCamera(const bm::float3& shotSimulationOrigin,
                                                          const bm::float3& shotSimulationDirection, const float range,
                                                          const bm::CollisionWorld& collisionWorld,
                                                          std::vector<bm::RaycastHit>& hits,
                                                          const bm::DynamicBuffer<WeaponShotIgnoredEntity>& ignoredEntities) {
    WeaponShotResult result;
    result.hitDistance = range;
    hits.clear();
    bm::RaycastInput ray;
    ray.Start = shotSimulationOrigin;
    ray.End = shotSimulationOrigin + shotSimulationDirection * range;
    collisionWorld.CastRay(ray, hits);
    bm::RaycastHit closest;
    result.hitFound = GetClosestValidWeaponRaycastHit(hits, ignoredEntities, closest);
    if (result.hitFound) {
        result.hitDistance = closest.Fraction * range;
        result.hitNormal = closest.SurfaceNormal;
        result.hitEntity = closest.Entity;
    }
    result.hitPosition = shotSimulationOrigin + shotSimulationDirection * result.hitDistance;
    return result;
}

}  // namespace game::WeaponUtilities
