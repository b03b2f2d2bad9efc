// Bob, recoil, kick, aim zoom and view height of the client's characters.
#include "game/weapons/client/CharacterWeaponVisualFeedbackSystem.h"

#include "engine/character/CharacterBody.h"
#include "engine/ecs/Transforms.h"
#include "game/player/CharacterWeaponVisualFeedback.h"
#include "game/player/MainEntityCamera.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/WeaponControl.h"
#include "game/weapons/WeaponVisualFeedback.h"
#include "game/weapons/client/SharpnessStep.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

// Animates the held weapon and the view of each character, once per frame. OnUpdate takes the
// settings from the active weapon, eases bob and recoil, writes their sum to the animation socket,
// then steps the kick and the camera's field of view; the view height follows last and needs no
// weapon. Shots arrive as raised CurrentRecoil and TargetRecoilFOVKick, which are clamped here.
// Recoil and kick store no phase flag: reaching this fraction of the target turns the outward move
// into the return, as an eased value may never arrive exactly.
constexpr float kThreshold = 0.99f;

// The sine of a single-precision product, taken in double precision and rounded back.
float Sine(float argument) { return static_cast<float>(std::sin(static_cast<double>(argument))); }

}  // namespace

// The vertical sine runs at twice the sideways rate and is mapped from -1..1 to 0..1, so the
// weapon rises twice per sideways cycle and never dips below rest. With ratio 1, amounts 0.08 and
// 0.06 and a phase of a quarter turn, the result is x = 0.08 and y = 0.03. The ratio is not
// capped, so a character above its top speed bobs wider.
bm::float3 CharacterWeaponVisualFeedbackSystem::BobTarget(const WeaponVisualFeedback& settings, float speedRatio,
                                                          float elapsedTime) {
    const float horizontal = Sine(elapsedTime * settings.WeaponBobFrequency);
    const float vertical = Sine(2.0f * elapsedTime * settings.WeaponBobFrequency);
    return {speedRatio * settings.WeaponBobHAmount * horizontal,
            speedRatio * settings.WeaponBobVAmount * (0.5f * vertical + 0.5f), 0.0f};
}

// Recoil lies along negative z, while CurrentRecoil is a positive distance. With CurrentRecoil at
// 0.5 the turning point is -0.495: at z = -0.3 the weapon still moves out towards -0.5, at z =
// -0.496 it starts back to zero.
void CharacterWeaponVisualFeedbackSystem::StepRecoil(CharacterWeaponVisualFeedback& feedback,
                                                     const WeaponVisualFeedback& settings, float deltaTime) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; a negative limit therefore means no recoil.
    feedback.CurrentRecoil = std::clamp(feedback.CurrentRecoil, 0.0f, std::max(0.0f, settings.RecoilMaxDistance));
    if (feedback.WeaponLocalPosRecoil.z >= -kThreshold * feedback.CurrentRecoil) {
        feedback.WeaponLocalPosRecoil = SharpnessStep(feedback.WeaponLocalPosRecoil, bm::float3(0.0f, 0.0f, -feedback.CurrentRecoil),
                                                      settings.RecoilSharpness, deltaTime);
    } else {
        feedback.WeaponLocalPosRecoil =
            SharpnessStep(feedback.WeaponLocalPosRecoil, bm::float3(0.0f), settings.RecoilRestitutionSharpness, deltaTime);
        // Pulling the target along keeps the return going. At z = -0.4 the next turning point is
        // -0.396, so the weapon goes on returning; with the target left at 0.5 it would be driven
        // out again. A new shot raises the target and restarts the outward move.
        feedback.CurrentRecoil = -feedback.WeaponLocalPosRecoil.z;
    }
}

// The same two phases as StepRecoil, on positive values: with a target of 10, the kick grows until
// it passes 9.9 and then falls back to 0.
void CharacterWeaponVisualFeedbackSystem::StepKick(CharacterWeaponVisualFeedback& feedback,
                                                   const WeaponVisualFeedback& settings, float deltaTime) {
    feedback.TargetRecoilFOVKick = std::clamp(feedback.TargetRecoilFOVKick, 0.0f, std::max(0.0f, settings.RecoilMaxFOVKick));
    if (feedback.CurrentRecoilFOVKick <= kThreshold * feedback.TargetRecoilFOVKick) {
        feedback.CurrentRecoilFOVKick = SharpnessStep(feedback.CurrentRecoilFOVKick, feedback.TargetRecoilFOVKick,
                                                      settings.RecoilFOVKickSharpness, deltaTime);
    } else {
        feedback.CurrentRecoilFOVKick =
            SharpnessStep(feedback.CurrentRecoilFOVKick, 0.0f, settings.RecoilFOVKickRestitutionSharpness, deltaTime);
        // Lowers the target with the kick, so the next frame stays in the return unless a shot has
        // raised it.
        feedback.TargetRecoilFOVKick = feedback.CurrentRecoilFOVKick;
    }
}

void CharacterWeaponVisualFeedbackSystem::StepAimFov(MainEntityCamera& camera, const CharacterWeaponVisualFeedback& feedback,
                                                     const WeaponVisualFeedback& settings, bool aimHeld, float deltaTime) {
    // The aim ratio scales only the base; the kick is added afterwards at full size. A base of 60,
    // a ratio of 0.5 and a kick of 10 give a target of 40.
    const float baseTarget = aimHeld ? camera.BaseFoV * settings.AimFOVRatio : camera.BaseFoV;
    camera.CurrentFoV = SharpnessStep(camera.CurrentFoV, baseTarget + feedback.CurrentRecoilFOVKick, settings.AimFOVSharpness, deltaTime);
}

// Covers a share of the remaining distance: from 1 towards 2 with a share of 0.25 gives 1.25. The
// clamp lets a long frame land on the target instead of overshooting it.
float CharacterWeaponVisualFeedbackSystem::StepViewHeight(float y, float target, float deltaTime) {
    return y + (target - y) * std::clamp(kViewHeightRate * deltaTime, 0.0f, 1.0f);
}

void CharacterWeaponVisualFeedbackSystem::OnCreate() {
    characters_ = GetWorld().CreateQuery(bm::QueryDesc()
                                             .WithAll<ThirdPersonCharacterComponent, bm::CharacterBody, ThirdPersonCharacterControl, ActiveWeapon>()
                                             .WithAllRW<CharacterWeaponVisualFeedback>());
}

void CharacterWeaponVisualFeedbackSystem::OnUpdate() {
    bm::World& world = GetWorld();
    const float deltaTime = Time().DeltaTime;
    const float elapsedTime = static_cast<float>(Time().ElapsedTime);
    characters_.ForEach([&](const ThirdPersonCharacterComponent& character, const bm::CharacterBody& body,
                            const ThirdPersonCharacterControl& control, const ActiveWeapon& active,
                            CharacterWeaponVisualFeedback& feedback) {
        const bm::Entity weapon = active.Entity;
        if (world.Exists(weapon) && world.HasComponent<WeaponVisualFeedback>(weapon)) {
            const WeaponVisualFeedback settings = world.GetComponent<WeaponVisualFeedback>(weapon);
            if (settings.IsBobbingEnabled) {
                // A character without a top speed has no speed ratio to bob by.
                const float speedRatio = character.GroundMaxSpeed > 0.0f ? bm::math::length(body.RelativeVelocity) / character.GroundMaxSpeed : 0.0f;
                // In the air the target is the rest position, so the bob fades out rather than
                // freezing where the character left the ground.
                const bm::float3 target = body.IsGrounded ? BobTarget(settings, speedRatio, elapsedTime) : bm::float3(0.0f);
                feedback.WeaponLocalPosBob = SharpnessStep(feedback.WeaponLocalPosBob, target, settings.WeaponBobSharpness, deltaTime);
            }
            if (settings.IsRecoilEnabled) StepRecoil(feedback, settings, deltaTime);

            const bm::Entity socket = character.WeaponAnimationSocketEntity;
            if (world.Exists(socket) && world.HasComponent<bm::LocalTransform>(socket)) {
                // Sets the socket's local position outright instead of adding to it, so offsets do
                // not pile up over frames and a position written there earlier is lost.
                world.SetComponent(socket, bm::LocalTransform::FromPosition(feedback.WeaponLocalPosBob + feedback.WeaponLocalPosRecoil));
            }

            const bm::Entity view = character.ViewEntity;
            if (world.Exists(view) && world.HasComponent<MainEntityCamera>(view)) {
                MainEntityCamera& camera = world.GetComponentRW<MainEntityCamera>(view);
                // Must come before StepAimFov, which reads the kick stepped here.
                if (settings.EnableFOVKick) StepKick(feedback, settings, deltaTime);
                if (world.HasComponent<WeaponControl>(weapon))
                    StepAimFov(camera, feedback, settings, world.GetComponent<WeaponControl>(weapon).AimHeld, deltaTime);
            }
        }
        // Outside the weapon check, so crouching also moves the view of a character that holds no
        // weapon.
        const bm::Entity view = character.ViewEntity;
        if (world.Exists(view) && world.HasComponent<bm::LocalTransform>(view)) {
            bm::LocalTransform& transform = world.GetComponentRW<bm::LocalTransform>(view);
            const float height = control.Crouch ? character.CrouchCameraYValue : character.StandingCameraYValue;
            transform.Position.y = StepViewHeight(transform.Position.y, height, deltaTime);
        }
    });
}

}  // namespace game
