// The local player's input: each frame the HUD's on-screen controls and the gameplay actions
// become the networked input command of the player this client owns, with the game's rules
// between actions (sprint only forward and never while firing, aiming, reloading or attacking;
// crouch as a toggle; dance cancelled by any action; aim held or toggled), some of them written
// back into the HUD's flags so the HUD follows.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/core/Random.h"
#include "engine/math/Math.h"
#include "engine/net/InputGatheringSystemGroup.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/player/ThirdPersonPlayerInputs.h"

namespace bm {
class ControllerConnectionMonitor;
}

namespace game {

class PlayerInputHandler;

class ThirdPersonPlayerInputsSystem : public bm::SystemBase {
public:
    static constexpr float kMoveDirectionThreshold = 1e-5f;
    static constexpr float kReleaseThreshold = 0.01f;
    static constexpr float kPressedMoveRate = 15.0f;
    static constexpr float kReleasedMoveRate = 100.0f;
    static constexpr float kSprintForwardThreshold = 0.2f;
    static constexpr float kLookWrapValue = 1000.0f;
    static constexpr uint32_t kDanceState = 1, kSprintState = 5, kCrouchState = 6;

    // What the gameplay actions and devices read this frame.
    struct Controls {
        bm::float2 Move{};
        bool JumpPressedThisFrame = false;
        bool FinisherPressedThisFrame = false;
        bool AimHeld = false;
        bool AimReleasedThisFrame = false;
        bool CrouchPressedThisFrame = false;
        bm::float2 LookConst{};
        bm::float2 LookDelta{};
        bool AutoMoveKeyPressedThisFrame = false;  // F8
        bool GamepadConnected = false;
    };

    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::InputGatheringSystemGroup>().RunsIn(bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

    // One local player's command for this frame (steps 6 to 18 of the rules).
    void UpdatePlayer(PlayerInputHandler& hud, const Controls& controls, ThirdPersonPlayerInputs& inputs,
                      ThirdPersonPlayer& player, float dt, float now);
    // Input switched off (a menu over the match): the HUD's flags are cleared and the command
    // made neutral, so the server does not keep running and firing on the last one. Crouch and
    // the chosen dance stay.
    static void DisableInput(PlayerInputHandler& hud, ThirdPersonPlayerInputs& inputs);

    // The gamepad monitor the aim rules ask; none: no gamepad.
    const bm::ControllerConnectionMonitor* ControllerMonitor = nullptr;
    // The engine editor reads look from the LookDelta action rather than the HUD's touch look.
    bool RunsInEditor = false;

    bool m_UpdateDanceAnimationIndex = false;
    float m_LastAnimationCompleteTime = 0.0f;
    float m_CooldownTime = 1.0f;
    int m_PlayerStateIndex = -1;

private:
    Controls ReadControls(PlayerInputHandler& hud);
    void StatePass(PlayerInputHandler& hud, float now);

    bm::EntityQuery characters_;
    bm::EntityQuery players_;
    bool autoMoveKeyWasDown_ = false;
    bm::Random random_{0x0DA5CEu};
};

}  // namespace game
