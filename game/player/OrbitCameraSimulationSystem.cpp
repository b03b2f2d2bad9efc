// Orbit camera simulation step, cameras spread over the workers in small runs: each writes only its
// own orbit and transform and reads characters, which no camera's step changes.
#include "game/player/OrbitCameraSimulationSystem.h"

#include "engine/character/CharacterBody.h"
#include "engine/character/CharacterUtilities.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "game/player/CameraTarget.h"
#include "game/player/OrbitCamera.h"
#include "game/player/OrbitCameraControl.h"
#include "game/player/OrbitCameraUtilities.h"

namespace game {

using namespace bm;

namespace {

// The camera target's simulation transform, as OrbitCameraUtilities gives it, read through lookups
// so each component costs one search rather than a check and a read.
struct TargetLookups {
    ComponentLookup<CameraTarget> Targets;
    ComponentLookup<LocalTransform> Locals;
    ComponentLookup<LocalToWorld> Worlds;
    ComponentLookup<PostTransformMatrix> Posts;
    ComponentLookup<Parent> Parents;

    // The entity's local transform composed up its parents; `local` is the entity's own.
    float4x4 WorldMatrix(const LocalTransform& local, const Entity entity) const {
        glm::mat4 m = local.ToMatrix();
        if (const PostTransformMatrix* post = Posts.TryGet(entity)) m = m * post->Value;
        Entity current = entity;
        // A broken hierarchy (a loop) must not hang the step; every entity walked has a local transform.
        for (int depth = 0; depth < 256; ++depth) {
            const Parent* parent = Parents.TryGet(current);
            if (parent == nullptr) break;
            const LocalTransform* parentLocal = Locals.TryGet(parent->Value);
            if (parentLocal == nullptr) {
                if (const LocalToWorld* parentWorld = Worlds.TryGet(parent->Value)) m = parentWorld->Value * m;
                break;
            }
            m = parentLocal->ToMatrix() * m;
            current = parent->Value;
        }
        return m;
    }

    bool SimulationTransform(const Entity character, float4x4& worldTransform) const {
        worldTransform = float4x4(1.0f);
        if (const CameraTarget* target = Targets.TryGet(character)) {
            if (const LocalTransform* local = Locals.TryGet(target->TargetEntity)) {
                worldTransform = WorldMatrix(*local, target->TargetEntity);
                return true;
            }
        }
        const LocalTransform* t = Locals.TryGet(character);
        if (t == nullptr) return false;
        worldTransform = LocalTransform::FromPositionRotation(t->Position, t->Rotation).ToMatrix();
        return true;
    }
};

}  // namespace

void OrbitCameraSimulationSystem::OnCreate() {
    cameras_ = GetEntityQuery(QueryDesc().WithAllRW<OrbitCamera>().WithAll<OrbitCameraControl, Simulate>());
    RequireForUpdate(GetEntityQuery(QueryDesc().WithAll<OrbitCamera, OrbitCameraControl>()));
}

void OrbitCameraSimulationSystem::OnUpdate() {
    World& world = GetWorld();
    const float dt = world.Time().DeltaTime;
    const ComponentLookup<CharacterBody> bodies = GetComponentLookup<CharacterBody>(world, true);
    const ComponentLookup<LocalTransform> transforms = GetComponentLookup<LocalTransform>(world, false);
    const TargetLookups targets{GetComponentLookup<CameraTarget>(world, true), GetComponentLookup<LocalTransform>(world, true),
                                GetComponentLookup<LocalToWorld>(world, true), GetComponentLookup<PostTransformMatrix>(world, true),
                                GetComponentLookup<Parent>(world, true)};
    // Gathered in query order (marking the orbits written); the chunks themselves are too few and
    // too full to spread the work evenly.
    items_.clear();
    cameras_.ForEach([this](Entity camera, OrbitCamera& orbit, const OrbitCameraControl& control) {
        items_.push_back(Item{camera, &orbit, &control});
    });
    const auto step = [&targets, dt, bodies, transforms](const Entity camera, OrbitCamera& orbit, const OrbitCameraControl& control) {
        float4x4 target(1.0f);
        if (!targets.SimulationTransform(control.FollowedCharacterEntity, target)) return;
        const float3 up = CharacterUtilities::NormalizeSafe(float3(target[1]));
        const float3 position(target[3]);

        glm::quat planar = OrbitCameraUtilities::CreateRotationWithUpPriority(up, orbit.PlanarForward);
        if (orbit.RotateWithCharacterParent) {
            if (const CharacterBody* body = bodies.TryGet(control.FollowedCharacterEntity)) {
                CharacterUtilities::AddVariableRateRotationFromFixedRateRotation(planar, body->RotationFromParent, dt,
                                                                                body->LastPhysicsStepLength);
            }
        }
        orbit.PlanarForward = planar * float3(0.0f, 0.0f, 1.0f);

        const float yaw = glm::radians(control.LookDegreesDelta.x * orbit.RotationSpeed);
        const quaternion turn = quaternion::Euler(up * yaw);
        orbit.PlanarForward = glm::quat(turn.value.w, turn.value.x, turn.value.y, turn.value.z) * orbit.PlanarForward;

        orbit.PitchAngle =
            math::clamp(orbit.PitchAngle - control.LookDegreesDelta.y * orbit.RotationSpeed, orbit.MinVAngle, orbit.MaxVAngle);
        const glm::quat rotation = OrbitCameraUtilities::CalculateCameraRotation(up, orbit.PlanarForward, orbit.PitchAngle);
        orbit.TargetDistance = math::clamp(orbit.TargetDistance + control.ZoomDelta * orbit.DistanceMovementSpeed,
                                           orbit.MinDistance, orbit.MaxDistance);
        // Set, not a write through TryGet: the transform systems skip chunks whose change version did not move.
        transforms.Set(camera, LocalTransform{OrbitCameraUtilities::CalculateCameraPosition(position, rotation, orbit.TargetDistance),
                                              rotation, 1.0f});
    };
    Jobs::ScheduleParallelFor(int(items_.size()), kCamerasPerJob, [this, &step](int begin, int end) {
        for (int i = begin; i < end; ++i) step(items_[size_t(i)].Camera, *items_[size_t(i)].Orbit, *items_[size_t(i)].Control);
    }).Complete();
}

}  // namespace game
