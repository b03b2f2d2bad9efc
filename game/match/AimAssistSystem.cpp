// One pass over the characters: range from the camera, cone from the character's facing, an
// all-hits ray from the camera through the rewound collision world (nearest hit first, the
// character's own body passed over), and the yaw pull on a lock.
#include "game/match/AimAssistSystem.h"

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
    for (const bm::Entity character : characters_.ToEntityArray()) {
        // A dead character keeps its last lock; the others are still served.
        if (world.GetComponent<Health>(character).IsDead()) continue;
        const bm::Entity cameraEntity = world.GetComponent<ThirdPersonCharacterComponent>(character).ViewEntity;
        if (!world.Exists(cameraEntity) || !world.HasComponent<OrbitCamera>(cameraEntity) ||
            !world.HasComponent<bm::LocalToWorld>(cameraEntity))
            continue;
        const bm::LocalToWorld cameraTransform = world.GetComponent<bm::LocalToWorld>(cameraEntity);
        const bm::float3 cameraPosition = cameraTransform.Position();
        const bm::float3 cameraForward = cameraTransform.Forward();
        OrbitCamera camera = world.GetComponent<OrbitCamera>(cameraEntity);

        const bm::Entity player = world.GetComponent<OwningPlayer>(character).Entity;
        if (world.Exists(player) && world.HasComponent<bm::CommandDataInterpolationDelay>(player))
            interpolationDelay_ = world.GetComponent<bm::CommandDataInterpolationDelay>(player).Delay;

        const bm::PhysicsWorldSingleton physics = world.GetSingleton<bm::PhysicsWorldSingleton>();
        const bm::NetworkTime time = world.GetSingleton<bm::NetworkTime>();
        bm::PhysicsWorldHistorySingleton history;
        world.TryGetSingleton(history);
        const bm::CollisionWorld& rewound =
            history.GetCollisionWorldFromTick(time.ServerTick, interpolationDelay_, physics.GetCollisionWorld());

        AimAssist assist = world.GetComponent<AimAssist>(character);
        const bm::LocalToWorld self = world.GetComponent<bm::LocalToWorld>(character);
        const bm::float3 facing = self.Rotation() * bm::float3(0.0f, 0.0f, 1.0f);
        for (const bm::Entity candidate : _query.ToEntityArray()) {
            if (candidate == character) continue;
            const bm::float3 position = world.GetComponent<bm::LocalToWorld>(candidate).Position();
            const float distance = glm::distance(position, cameraPosition);
            const bm::float3 toward = position - self.Position();
            if (distance > assist.Range || toward == bm::float3(0.0f) ||
                glm::dot(glm::normalize(toward), facing) < assist.DotProductRange) {
                assist.LockedTarget = bm::Entity::Null;
                continue;
            }

            _hits.clear();
            bm::RaycastInput ray;
            ray.Start = cameraPosition;
            ray.End = cameraPosition + cameraForward * (distance + 1.0f);
            rewound.CastRay(ray, _hits);
            // Nearest first, whatever order the cast gave them in.
            std::stable_sort(_hits.begin(), _hits.end(), [](const bm::RaycastHit& a, const bm::RaycastHit& b) { return a.Fraction < b.Fraction; });
            bool visible = false;
            for (const bm::RaycastHit& hit : _hits) {
                if (hit.Entity == character) continue;
                visible = hit.Entity == candidate;
                break;
            }
            if (visible && IsAlive(world, candidate)) {
                assist.LockedTarget = candidate;
                const bm::float3 w = glm::normalize(position - cameraPosition);
                const bm::float3 planar(w.x, 0.0f, w.z);
                if (planar != bm::float3(0.0f)) {
                    const bm::float3 h = glm::normalize(planar);
                    camera.PlanarForward = camera.PlanarForward + (h - camera.PlanarForward) * assist.LockStrength;
                }
                break;
            }
            assist.LockedTarget = bm::Entity::Null;
        }
        world.SetComponent(character, assist);
        world.SetComponent(cameraEntity, camera);
    }
}

}  // namespace game
