// The variable-step and fixed-step player control. Players run on the workers in small runs when
// every character, camera and weapon they write is written by one player only; otherwise one after
// another in query order, as a shared target's last writer must be the same either way.
#include "game/player/ThirdPersonPlayerSystems.h"

#include "engine/character/CharacterUtilities.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Jobs.h"
#include "engine/net/InputBufferComponent.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/NetworkTime.h"
#include "game/player/Health.h"
#include "game/player/OrbitCamera.h"
#include "game/player/OrbitCameraControl.h"
#include "game/player/OrbitCameraUtilities.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/WeaponControl.h"

#include <cmath>

namespace game {

using namespace bm;

// Each control system gathers pointers to its players' components, registers the entities it is
// about to write, then runs one per-player lambda over the gathered items. The fixed step builds
// the character's control and may first clear the inputs in place; the variable step, ordered
// after the fixed-step group, forwards the inputs to camera and weapons. The gathered pointers
// serve a single update, and both systems wait for their jobs before returning, so everything the
// lambdas capture by reference outlives them.
void ResetInputs(ThirdPersonPlayerInputs& inputs) {
    inputs.MoveInput = float2(0.0f);
    inputs.CameraLookInput = float2(0.0f);
    inputs.SprintHeld = false;
    inputs.AttackPerformed = false;
    inputs.DanceHeld = false;
    inputs.AimPressed = false;
    inputs.JumpPressed.Count = 0;
    inputs.ShootPressed.Count = 0;
}

bool StateAllowsShooting(uint32_t stateIndex) { return stateIndex == 0 || stateIndex == 6 || stateIndex == 9; }

void ThirdPersonPlayerVariableStepControlSystem::OnCreate() {
    players_ = GetEntityQuery(QueryDesc()
                                  .WithAll<InputBufferData<ThirdPersonPlayerInputs>, ThirdPersonPlayerInputs, ThirdPersonPlayer,
                                           CommandDataInterpolationDelay, Simulate>());
    RequireForUpdate<NetworkTime>();
    // This condition is looser than the players_ query, which also asks for Simulate, the command
    // buffer and the delay. An update can therefore run with no items, and the loops below then do
    // nothing.
    RequireForUpdate(GetEntityQuery(QueryDesc().WithAll<ThirdPersonPlayer, ThirdPersonPlayerInputs>()));
}

void ThirdPersonPlayerVariableStepControlSystem::OnUpdate() {
    World& world = GetWorld();
    const auto activeWeapons = GetComponentLookup<ActiveWeapon>(world, true);
    const auto states = GetComponentLookup<PlayerStateHolder>(world, true);
    const auto transforms = GetComponentLookup<LocalTransform>(world, true);
    const auto cameraControls = GetComponentLookup<OrbitCameraControl>(world, false);
    const auto weaponControls = GetComponentLookup<WeaponControl>(world, false);
    const auto weapons = GetComponentLookup<BaseWeapon>(world, false);
    // The gather reads each player's character on the workers; then only the targets that differ
    // from the last update's are claimed anew.
    items_.resize(size_t(players_.CalculateEntityCount()));
    // The resize comes first so that each worker can write its own slot without the vector
    // growing, and the slot number keeps query order. The items hold addresses of component data,
    // so they are refilled every update rather than kept.
    players_
        .ScheduleParallel([this, activeWeapons](const ThirdPersonPlayerInputs& inputs, const ThirdPersonPlayer& player,
                                                 const CommandDataInterpolationDelay& delay, const EntityIndexInQuery index) {
            const ActiveWeapon* active = activeWeapons.TryGet(player.ControlledCharacter);
            items_[size_t(index.Value)] = Item{&inputs, &player, &delay, active, player.ControlledCamera,
                                               active ? active->Entity : Entity::Null, active ? active->GrenadeEntity : Entity::Null};
        })
        .Complete();
    // Item i owns slots 3i to 3i + 2, so item 2 fills slots 6, 7 and 8. The Resize factor and the
    // offsets below must change together if the step ever writes another entity.
    targets_.Resize(items_.size() * 3);
    for (size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        targets_.Set(i * 3, item.Camera);
        targets_.Set(i * 3 + 1, item.Gun);
        targets_.Set(i * 3 + 2, item.Grenade);
    }
    const auto step = [=](const ThirdPersonPlayerInputs& inputs, const ThirdPersonPlayer& player, const CommandDataInterpolationDelay& delay,
                          const ActiveWeapon* active) {
        // Identity, never the zero quaternion, when the camera has no pose to give.
        glm::quat r(1.0f, 0.0f, 0.0f, 0.0f);
        if (OrbitCameraControl* control = cameraControls.TryGet(player.ControlledCamera)) {
            control->FollowedCharacterEntity = player.ControlledCharacter;
            control->LookDegreesDelta = inputs.CameraLookInput;
            control->ZoomDelta = inputs.CameraZoomInput;
            if (const LocalTransform* t = transforms.TryGet(player.ControlledCamera)) r = t->Rotation;
        }
        // The camera has its look and zoom by now, so a character without weapons still turns its
        // view.
        if (!active) return;
        WeaponControl* gun = weaponControls.TryGet(active->Entity);
        WeaponControl* grenade = weaponControls.TryGet(active->GrenadeEntity);
        if (gun) {
            const PlayerStateHolder* state = states.TryGet(player.ControlledCharacter);
            const bool allowed = StateAllowsShooting(state ? state->StateIndex : 0u);
            // The grenade takes precedence over the gun: while it is pressed in a shooting state
            // the gun's trigger is forced up, even if the shoot input is set. In any other state
            // this falls to the else branch, where both triggers end up unpressed. The gun's
            // release is passed on there whatever the state is, so letting go is not lost.
            if (grenade && inputs.GrenadePressed.IsSet() && allowed) {
                grenade->ShootPressed = true;
                gun->ShootPressed = false;
                gun->ShootReleased = true;
            } else {
                gun->ShootPressed = inputs.ShootPressed.IsSet() && allowed;
                gun->ShootReleased = inputs.ShootReleased.IsSet();
                if (grenade) grenade->ShootPressed = false;
            }
            gun->ReloadPressed = inputs.ReloadPressed;
            gun->AimHeld = inputs.AimPressed;
            gun->InterpolationDelay = delay.Delay;
        }
        // The components go in as x, y, z, w, whereas the glm::quat constructor above takes w
        // first; swapping the two orders would give a different rotation.
        const float4 rotation(r.x, r.y, r.z, r.w);
        if (BaseWeapon* w = weapons.TryGet(active->Entity)) w->cameraRotation = rotation;
        if (BaseWeapon* g = weapons.TryGet(active->GrenadeEntity)) g->cameraRotation = rotation;
    };
    const auto run = [this, &step](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const Item& item = items_[size_t(i)];
            step(*item.Inputs, *item.Player, *item.Delay, item.Active);
        }
    };
    if (targets_.Exclusive()) {
        Jobs::ScheduleParallelFor(int(items_.size()), kPlayersPerJob, run).Complete();
    } else {
        run(0, int(items_.size()));
    }
}

void ThirdPersonPlayerFixedStepControlSystem::OnCreate() {
    // The inputs are requested writable because the step may clear them through ResetInputs.
    players_ = GetEntityQuery(QueryDesc()
                                  .WithAll<ThirdPersonPlayer, CommandDataInterpolationDelay, Simulate>()
                                  .WithAllRW<ThirdPersonPlayerInputs>());
    RequireForUpdate<NetworkTime>();
    RequireForUpdate(GetEntityQuery(QueryDesc().WithAll<ThirdPersonPlayer, ThirdPersonPlayerInputs>()));
}

void ThirdPersonPlayerFixedStepControlSystem::OnUpdate() {
    World& world = GetWorld();
    const auto healths = GetComponentLookup<Health>(world, true);
    const auto transforms = GetComponentLookup<LocalTransform>(world, true);
    const auto cameras = GetComponentLookup<OrbitCamera>(world, true);
    const auto controls = GetComponentLookup<ThirdPersonCharacterControl>(world, false);
    // Only the characters that differ from the last step's are claimed anew.
    items_.clear();
    players_.ForEach([&](ThirdPersonPlayerInputs& inputs, const ThirdPersonPlayer& player) { items_.push_back(Item{&inputs, &player}); });
    targets_.Resize(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) targets_.Set(i, items_[i].Player->ControlledCharacter);
    const auto step = [=](ThirdPersonPlayerInputs& inputs, const ThirdPersonPlayer& player) {
        // Each player is handled on its own: skipping one never ends the pass for the rest.
        ThirdPersonCharacterControl* target = controls.TryGet(player.ControlledCharacter);
        if (!target) return;
        const Health* health = healths.TryGet(player.ControlledCharacter);
        // This clears the player's component itself, not a copy, so later readers of it see the
        // cleared values too. A character without a Health component counts as alive.
        if ((health && health->IsDead()) || target->IsInFinisherState) ResetInputs(inputs);

        // The control is edited as a copy and stored whole at the end, so fields not assigned
        // below, such as IsGrounded and IsReloading, keep their values.
        ThirdPersonCharacterControl c = *target;
        const LocalTransform* t = transforms.TryGet(player.ControlledCharacter);
        const float3 up = (t ? t->Rotation : glm::quat(1, 0, 0, 0)) * float3(0.0f, 1.0f, 0.0f);

        glm::quat q(1.0f, 0.0f, 0.0f, 0.0f);
        if (const OrbitCamera* camera = cameras.TryGet(player.ControlledCamera)) {
            // The view is rebuilt from the orbit camera's planar direction and pitch around the
            // character's own up axis; the camera's transform is not read here.
            q = OrbitCameraUtilities::CalculateCameraRotation(up, camera->PlanarForward, camera->PitchAngle);
        }
        const float3 forward = q * float3(0.0f, 0.0f, 1.0f);
        const float3 right = q * float3(1.0f, 0.0f, 0.0f);

        if (c.IsInFinisherState) {
            c.MoveVector = float3(0.0f);
            c.RotationVector = float3(0.0f);
            c.MoveAxisValue = float2(0.0f);
        } else {
            // Removes the part of the view direction along up, so pitch does not slow walking.
            // With up (0, 1, 0) and forward (0, -0.8, 0.6), p is (0, -0.8, 0) and the rest, (0, 0,
            // 0.6), is normalized to (0, 0, 1).
            float3 p = up * (glm::dot(forward, up) / glm::dot(up, up));
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) p = float3(0.0f);
            float3 flat = forward - p;
            const float flatLength2 = glm::dot(flat, flat);
            // Looking straight along up leaves nothing to normalize; the zero vector then avoids a
            // division by zero, and just the sideways input moves the character.
            flat = flatLength2 > 1.17549435e-38f ? flat / std::sqrt(flatLength2) : float3(0.0f);
            float3 move = flat * inputs.MoveInput.y + right * inputs.MoveInput.x;
            // Only vectors longer than 1 are shortened: input (1, 1) becomes about 0.71 on each
            // axis, while a half-pushed stick at (0, 0.5) keeps its half length. MoveAxisValue
            // below keeps the raw input.
            if (glm::dot(move, move) > 1.0f) move = glm::normalize(move);
            c.MoveVector = move;
            c.RotationVector = glm::dot(forward, forward) > 1.0f ? glm::normalize(forward) : forward;
            c.MoveAxisValue = inputs.MoveInput;
        }
        c.Jump = inputs.JumpPressed.IsSet();
        // In the air these five fields keep their last grounded values. A character that jumps
        // while sprinting keeps Sprint set after the key is released, until a step finds it
        // grounded again. Jump, aim, shoot and grenade are outside this block and follow the input
        // on every step.
        if (c.IsGrounded) {
            c.Sprint = (c.IsInFinisherState || c.IsReloading) ? false : inputs.SprintHeld;
            c.Crouch = inputs.CrouchHeld;
            c.IsDancing = inputs.DanceHeld;
            c.DanceIndex = inputs.DanceIndex;
            c.IsAttackPerformed = inputs.AttackPerformed;
        }
        c.IsAiming = inputs.AimPressed;
        c.IsShooting = inputs.ShootPressed.IsSet();
        c.IsGrenadeEquiped = inputs.GrenadePressed.IsSet();
        *target = c;
    };
    const auto run = [this, &step](int begin, int end) {
        for (int i = begin; i < end; ++i) step(*items_[size_t(i)].Inputs, *items_[size_t(i)].Player);
    };
    if (targets_.Exclusive()) {
        Jobs::ScheduleParallelFor(int(items_.size()), kPlayersPerJob, run).Complete();
    } else {
        // Runs in item order on this thread, so the last player in the query decides a shared
        // character's control.
        run(0, int(items_.size()));
    }
}

}  // namespace game
