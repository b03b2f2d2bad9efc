// The rules that turn the HUD's controls and the gameplay actions into the local command.
#include "game/match/ThirdPersonPlayerInputsSystem.h"

#include "engine/ecs/World.h"
#include "engine/input/ControllerConnectionMonitor.h"
#include "engine/input/InputActionAsset.h"
#include "engine/input/InputSystem.h"
#include "engine/input/Keys.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkTime.h"
#include "game/common/GameResources.h"
#include "game/common/GameSettings.h"
#include "game/match/PlayerFinisherState.h"
#include "game/player/AnimationEventHashes.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/NetworkInputUtilities.h"
#include "game/player/PlayerStateHolder.h"
#include "game/ui/PlayerInputHandler.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

// Turns one reading of the gameplay actions, the local character's state and the HUD's flags into
// the command stored on the locally owned player. The HUD's flags are both input and output: a
// rule that cancels an action usually clears the flag along with the command field, or the next
// frame would start the action again. OnUpdate reads the controls and runs StatePass before the
// per-player rules, which depend on both. Inside UpdatePlayer the order counts too, since later
// steps read what earlier ones settled about movement, sprint, dance and jump.
constexpr auto kAutoMoveKey = static_cast<bm::Key>(bm::Keys::F1 + 7);  // F8

}  // namespace

// The update requirement asks for any player with a command, not a locally owned one, so OnUpdate
// can run while players_ is empty.
void ThirdPersonPlayerInputsSystem::OnCreate() {
    characters_ = GetEntityQuery(bm::QueryDesc().WithAll<bm::GhostOwnerIsLocal, PlayerStateHolder, PlayerFinisherState>());
    players_ = GetEntityQuery(bm::QueryDesc().WithAll<bm::GhostOwnerIsLocal>().WithAllRW<ThirdPersonPlayerInputs, ThirdPersonPlayer>());
    RequireForUpdate(GetEntityQuery(bm::QueryDesc().WithAll<ThirdPersonPlayer, ThirdPersonPlayerInputs>()));
    RequireForUpdate<GameResources>();
    RequireForUpdate<bm::NetworkTime>();
}

ThirdPersonPlayerInputsSystem::Controls ThirdPersonPlayerInputsSystem::ReadControls(PlayerInputHandler& hud) {
    Controls c;
    c.GamepadConnected = ControllerMonitor != nullptr && ControllerMonitor->IsControllerConnected;
    if (!hud.InputActionsRef) return c;
    const DefaultMapActions map = hud.InputActionsRef->DefaultMap();
    c.Move = map.Move().ReadValue<bm::float2>();
    c.JumpPressedThisFrame = map.Jump().WasPressedThisFrame();
    c.FinisherPressedThisFrame = map.Finisher().WasPressedThisFrame();
    c.AimHeld = map.Aim().IsPressed();
    c.AimReleasedThisFrame = map.Aim().WasReleasedThisFrame();
    c.CrouchPressedThisFrame = map.Crouch().WasPressedThisFrame();
    c.LookConst = map.LookConst().ReadValue<bm::float2>();
    c.LookDelta = map.LookDelta().ReadValue<bm::float2>();
    // The key is read as a level, so the press is found by comparing with the previous frame: held
    // for three frames it gives true, false, false.
    const bool autoMoveKeyDown = hud.InputActionsRef->asset().System().Devices().KeyActuated(kAutoMoveKey);
    c.AutoMoveKeyPressedThisFrame = autoMoveKeyDown && !autoMoveKeyWasDown_;
    autoMoveKeyWasDown_ = autoMoveKeyDown;
    return c;
}

// With no matching character the loop does nothing and m_PlayerStateIndex keeps its last value, -1
// before the first one.
void ThirdPersonPlayerInputsSystem::StatePass(PlayerInputHandler& hud, float now) {
    bm::World& world = GetWorld();
    for (const bm::Entity character : characters_.ToEntityArray()) {
        if (world.HasComponent<CharacterAnimator>(character)) {
            const CharacterAnimator& animator = world.GetComponentObject<CharacterAnimator>(character);
            if (animator.Animator) {
                for (const bm::AnimationEvent& event : animator.Animator->Events()) {
                    // Completions within m_CooldownTime of the last dance pick are ignored: with a
                    // pick at 9.5 and the cooldown of 1, an event at 10.0 is dropped. The time is
                    // stamped in UpdatePlayer when the index is picked, and the flag stays up
                    // until then.
                    if (event.NameHash == AnimationEventHashes::OnAnimationComplete &&
                        now - m_LastAnimationCompleteTime >= m_CooldownTime && !m_UpdateDanceAnimationIndex)
                        m_UpdateDanceAnimationIndex = true;
                }
            }
        }
        m_PlayerStateIndex = static_cast<int>(world.GetComponent<PlayerStateHolder>(character).StateIndex);
        const bool victim = world.GetComponent<PlayerFinisherState>(character).IsPlayerVictim;
        if (m_PlayerStateIndex == static_cast<int>(kCrouchState) && victim) hud.crouch = false;
        if (m_PlayerStateIndex == static_cast<int>(kDanceState) && victim) hud.dancePressed = false;
    }
}

void ThirdPersonPlayerInputsSystem::OnUpdate() {
    bm::World& world = GetWorld();
    const float dt = world.Time().DeltaTime;
    const auto now = static_cast<float>(world.Time().ElapsedTime);
    PlayerInputHandler* hud = PlayerInputHandler::Instance;
    if (hud == nullptr) return;
    // Read even while input is disabled, so the auto-move key's held state stays current and a key
    // still down when input returns is not taken for a new press.
    const Controls controls = ReadControls(*hud);
    StatePass(*hud, now);
    for (const bm::Entity e : players_.ToEntityArray()) {
        // The rules start from last frame's command: move easing, the aim toggle and the dance
        // index all build on it.
        ThirdPersonPlayerInputs inputs = world.GetComponent<ThirdPersonPlayerInputs>(e);
        ThirdPersonPlayer player = world.GetComponent<ThirdPersonPlayer>(e);
        if (hud->isInputEnabled) {
            UpdatePlayer(*hud, controls, inputs, player, dt, now);
        } else {
            DisableInput(*hud, inputs);
        }
        world.SetComponent(e, inputs);
        world.SetComponent(e, player);
    }
    // With no local player the loop above never reaches DisableInput, so a throwaway command is
    // passed just to clear the HUD.
    if (!hud->isInputEnabled && players_.IsEmpty()) {
        ThirdPersonPlayerInputs none;
        DisableInput(*hud, none);
    }
}

void ThirdPersonPlayerInputsSystem::DisableInput(PlayerInputHandler& hud, ThirdPersonPlayerInputs& inputs) {
    hud.sprint = false;
    hud.crouch = false;
    hud.dancePressed = false;
    hud.shootPressed = false;
    hud.attackPressed = false;
    hud.aimPressed = false;
    hud.isAiming = false;
    hud.SetupSniperAim_UI();
    hud.ReloadPressed = false;
    hud.grenadePressed = false;
    hud.move_x = hud.move_y = hud.look_x = hud.look_y = 0.0f;

    // Starting from a fresh command resets every field not named below. Auto-move lives on the
    // player component, which is not touched, so it resumes when input returns.
    ThirdPersonPlayerInputs neutral;
    neutral.CrouchHeld = inputs.CrouchHeld;
    neutral.DanceIndex = inputs.DanceIndex;
    neutral.ShootReleased.Count = 1;    // fire is up
    neutral.GrenadeReleased.Count = 1;  // and so is the grenade
    inputs = neutral;
}

void ThirdPersonPlayerInputsSystem::UpdatePlayer(PlayerInputHandler& hud, const Controls& controls,
                                                 ThirdPersonPlayerInputs& inputs, ThirdPersonPlayer& player, float dt,
                                                 float now) {
    const int state = m_PlayerStateIndex;
    // 6. Auto-move switch.
    if (controls.AutoMoveKeyPressedThisFrame) player.IsAutoMoving = !player.IsAutoMoving;

    // 7. Move: always heads for unit length, eased.
    if (player.IsAutoMoving) {
        // 0.8 forward is above kSprintForwardThreshold, so a sprint can go on, and being non-zero
        // it counts as movement and ends a dance.
        inputs.MoveInput = {0.0f, 0.8f};
    } else {
        const float length = glm::length(controls.Move);
        // Any deflection becomes full length: (0.3, 0.4) has length 0.5 and gives (0.6, 0.8). The
        // threshold also keeps a centred stick from dividing by zero.
        const bm::float2 direction = length > kMoveDirectionThreshold ? controls.Move / length : bm::float2(0.0f);
        hud.VirtualMoveInput(direction.x, direction.y);
        const bool released = glm::length(direction) < kReleaseThreshold;
        const bm::float2 target = released ? bm::float2(0.0f) : direction;
        // At 60 frames a second a pressed stick closes 15/60, a quarter, of the remaining gap each
        // frame. On release 100/60 is clamped to 1, so the move lands exactly on zero, which the
        // notMoving test below relies on. Without the clamp it would overshoot.
        const float t = std::clamp(dt * (released ? kReleasedMoveRate : kPressedMoveRate), 0.0f, 1.0f);
        inputs.MoveInput = inputs.MoveInput + t * (target - inputs.MoveInput);
    }

    // 8. Jump and reload.
    inputs.JumpPressed.Count = 0;
    if (hud.jump || controls.JumpPressedThisFrame) inputs.JumpPressed.Set();
    inputs.ReloadPressed = hud.ReloadPressed;

    // 9. Sprint.
    const bool notMoving = inputs.MoveInput.x == 0.0f && inputs.MoveInput.y == 0.0f;
    const bool sprintWas = hud.sprint;
    inputs.SprintHeld = sprintWas && !notMoving;
    if (hud.shootPressed || hud.aimPressed || hud.ReloadPressed || hud.attackPressed) {
        // An attack pressed during a sprint only ends the sprint. Clearing the HUD flag is what
        // swallows it, because step 13 computes AttackPerformed afresh.
        if (sprintWas && hud.attackPressed) {
            hud.attackPressed = false;
            inputs.AttackPerformed = false;
        }
        hud.sprint = false;
        inputs.SprintHeld = false;
    }
    // Crouch beats sprint here. The HUD flag is set as well because step 15 may copy it back over
    // CrouchHeld.
    if (state == static_cast<int>(kSprintState) && (hud.crouch || inputs.CrouchHeld)) {
        inputs.CrouchHeld = true;
        hud.crouch = true;
        hud.sprint = false;
        inputs.SprintHeld = false;
    }
    // Only the HUD flag drops here, so a SprintHeld already granted above lasts for this frame and
    // is lost on the next.
    if (notMoving || inputs.MoveInput.y < kSprintForwardThreshold) hud.sprint = false;

    // 10. Shoot.
    inputs.ShootPressed.Count = 0;
    // A pressed shot has already cleared SprintHeld in step 9, so it ends the sprint and fires in
    // the same frame.
    if (!inputs.SprintHeld && hud.shootPressed) inputs.ShootPressed.Set();
    inputs.ShootReleased.Count = 0;
    if (!hud.shootPressed) inputs.ShootReleased.Set();

    // 11. Dance.
    const bool dancing = hud.dancePressed;
    inputs.DanceHeld = dancing;
    if (!notMoving || hud.jump || hud.sprint || hud.shootPressed || hud.attackPressed || hud.aimPressed || hud.ReloadPressed) {
        if (dancing && hud.attackPressed) {
            hud.attackPressed = false;
            inputs.AttackPerformed = false;
        }
        hud.dancePressed = false;
        inputs.DanceHeld = false;
    }
    // The dance flag is still up only if nothing above cancelled it. The crouch must go from the
    // HUD too, or step 15 would restore it.
    if (state == static_cast<int>(kCrouchState) && hud.dancePressed) {
        hud.dancePressed = true;
        inputs.DanceHeld = true;
        inputs.CrouchHeld = false;
        hud.crouch = false;
    }

    // 12. Dance index: picked when dancing starts and again after each finished dance.
    if ((inputs.DanceHeld && inputs.DanceIndex == -1) || m_UpdateDanceAnimationIndex) {
        inputs.DanceIndex = random_.NextInt(0, 4);
        m_UpdateDanceAnimationIndex = false;
        m_LastAnimationCompleteTime = now;
    } else if (!inputs.DanceHeld) {
        inputs.DanceIndex = -1;
    }

    // 13. Attack.
    inputs.AttackPerformed = hud.attackPressed || controls.FinisherPressedThisFrame;
    if (inputs.AttackPerformed) {
        hud.playerScore.currentTrackedMissionsData.ClickKnife += 1;
        hud.TrackMission();
    }

    // 14. Aim: held on a gamepad, toggled by the on-screen button.
    const bool busy = inputs.DanceHeld || inputs.JumpPressed.IsSet() || inputs.AttackPerformed;
    const bool aimChanged = controls.AimHeld || controls.AimReleasedThisFrame;
    // Without a gamepad a sprint blocks aiming; with one, the branch below lets aiming end the
    // sprint instead.
    if (busy || (!controls.GamepadConnected && inputs.SprintHeld)) {
        inputs.AimPressed = false;
        hud.aimPressed = false;
        hud.isAiming = false;
        hud.SetupSniperAim_UI();
    } else if (aimChanged && (controls.GamepadConnected || !inputs.SprintHeld)) {
        if (hud.sprint || inputs.SprintHeld) {
            hud.sprint = false;
            inputs.SprintHeld = false;
        }
        // True while the control is held and false on the release frame, which is why the release
        // also enters this branch: otherwise the aim would stay on.
        inputs.AimPressed = controls.AimHeld;
    } else if (hud.aimPressed && !inputs.SprintHeld) {
        // Flips once for every frame in which the HUD flag is seen set.
        inputs.AimPressed = !inputs.AimPressed;
    }

    // 15. Crouch, a toggle.
    const bool acting = inputs.SprintHeld || inputs.JumpPressed.IsSet() || inputs.AttackPerformed;
    const bool toggle = controls.CrouchPressedThisFrame;
    if (acting && !toggle) {
        // An attack from a crouch is spent on standing up, while a jump or sprint also ends the
        // crouch but still goes through.
        if ((hud.crouch || inputs.CrouchHeld) && inputs.AttackPerformed) {
            hud.attackPressed = false;
            inputs.AttackPerformed = false;
        }
        inputs.CrouchHeld = false;
        hud.crouch = false;
    } else if (toggle && !inputs.DanceHeld && !inputs.JumpPressed.IsSet() && !inputs.AttackPerformed) {
        if (state == static_cast<int>(kSprintState) && (hud.crouch || inputs.CrouchHeld)) {
            hud.sprint = false;
            inputs.SprintHeld = false;
        }
        inputs.CrouchHeld = !inputs.CrouchHeld;
        hud.crouch = inputs.CrouchHeld;
        hud.CrouchInput(inputs.CrouchHeld);
    } else {
        // Reached when nothing is acting, or when a toggle is refused because of a dance, jump or
        // attack. The HUD flag then decides the crouch, and in the dance state a set flag ends the
        // dance.
        if (state == static_cast<int>(kDanceState) && hud.crouch) {
            hud.dancePressed = false;
            inputs.DanceHeld = false;
        }
        inputs.CrouchHeld = hud.crouch;
    }

    // 16. Grenade; the look vector carries only this frame's change.
    inputs.CameraLookInput = bm::float2(0.0f);
    inputs.GrenadePressed.Count = 0;
    inputs.GrenadeReleased.Count = 0;
    // Exactly one of the two events is set each frame, so released means "not held" rather than
    // the moment of letting go.
    if (hud.grenadePressed) {
        inputs.GrenadePressed.Set();
    } else {
        inputs.GrenadeReleased.Set();
    }

    // 17. Look: the gamepad's stick first, else the touch (or, in the editor, mouse) look.
    float yaw = 0.0f, pitch = 0.0f;
    const bm::float2 c = controls.LookConst;
    if (c.x * c.x + c.y * c.y > 0.0f) {
        // Uses the aim settled in step 14, so the sensitivity changes in the same frame as the
        // aim.
        const float k = inputs.AimPressed ? GameSettings::CurrentControllerAimSensitivity : GameSettings::CurrentControllerLookSensitivity;
        yaw = dt * (c.x * k * GameSettings::CurrentControllerHorizontalSensitivity);
        pitch = dt * (c.y * k * GameSettings::CurrentControllerVerticalSensitivity);
        if (glm::length(c) >= GameSettings::ControllerLookAccelerationThreshold) {
            const float r = GameSettings::CurrentControllerLookAccelerationRate;
            // Scales the turn by 1 + dt * (r - 1): a rate of 3 at dt 0.02 gives 1.04, and a rate
            // of 1 changes nothing. Nothing carries over between frames, so the boost does not
            // build up.
            yaw = yaw + dt * (yaw * r - yaw);
            pitch = pitch + dt * (pitch * r - pitch);
        }
        hud.playerScore.currentTrackedMissionsData.LookAround = 1;
        hud.TrackMission();
    } else if (hud.allowCameraMove) {
        const float k = inputs.AimPressed ? GameSettings::CurrentAimSensitivity : GameSettings::CurrentLookSensitivity;
        const bm::float2 l = RunsInEditor ? controls.LookDelta : bm::float2(hud.look_x, hud.look_y);
        yaw = dt * l.x * k;
        pitch = dt * l.y * k;
        hud.playerScore.currentTrackedMissionsData.LookAround = 1;
        hud.TrackMission();
    }

    // 18. Add the look, wrapped.
    NetworkInputUtilities::AddInputDelta(inputs.CameraLookInput.x, yaw, kLookWrapValue);
    NetworkInputUtilities::AddInputDelta(inputs.CameraLookInput.y, pitch, kLookWrapValue);
}

}  // namespace game
