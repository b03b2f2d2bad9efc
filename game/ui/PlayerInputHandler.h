// The in-match HUD owner: survival stopwatch, kill counters, the killed notice, the recent-kills
// feed, the crosshair's target-in-sight state, the halved sensitivities on a target, and the
// on-screen controls' flags with the gameplay actions that the local input reads. Holds what the
// match hands it; the HUD screen draws from these fields.
#pragma once

#include "game/player/FPSInputActions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bm {
class InputSystem;
}

namespace game {

class PlayerInputHandler {
public:
    // The client's own score record, as the HUD and the missions count it.
    struct PlayerScoreData {
        int32_t Kills = 0;
        int32_t Finishers = 0;
        int32_t GrenadeKills = 0;
        float SurvivalTime = 0.0f;  // seconds
    };
    // One weapon slot's HUD pictures, by sprite name.
    struct WeaponAndCrossHair {
        std::string weaponName;
        std::string weaponImages;
        // Crosshairs: 0 normal, 1 while shooting, 2 target in sight, 3 hit marker.
        std::vector<std::string> m_AimingSprites;
    };
    struct RecentKill {
        std::string killedPlayer;
        std::string killedByPlayer;
    };
    // The mission counters the controls count, as the missions track them.
    struct TrackedMissionsData {
        int32_t WalkForward = 0;
        int32_t LookAround = 0;
        int32_t ClickCrouch = 0;
        int32_t ClickKnife = 0;
    };
    struct PlayerScore {
        TrackedMissionsData currentTrackedMissionsData;
    };
    // The gun whose aim shows the scope overlay.
    static constexpr int kSniperGunIndex = 3;

    // Null while no HUD exists; callers then skip their calls.
    static PlayerInputHandler* Instance;

    PlayerInputHandler() = default;
    ~PlayerInputHandler();
    PlayerInputHandler(const PlayerInputHandler&) = delete;
    PlayerInputHandler& operator=(const PlayerInputHandler&) = delete;

    // Becomes Instance unless another one already is; false then.
    bool Awake();

    // Ignored while the player is dead and disconnected or switching servers.
    void SetStopWatchTimerValue(float time);
    void UpdateKillCount(int updatedKillCount, int updatedFinisherCount, int updatedGrenadeKillsCount);
    void AddKilledText(const std::string& killed);
    void AddRecentKillEntry(const std::string& killed, const std::string& killedBy);
    // A grenade left the local player's hand: the grenade button cools down for
    // grenadeCooldownDuration and the throw counts for the tracked missions.
    void OnGrenadeThrow();

    // Only for a selected slot with an entry and a changed state: the crosshair becomes the slot's
    // sprite 2 (target in sight) or 0. A slot without that sprite keeps the crosshair as it is.
    void SetAimImagestatus(bool isTargetVisible);
    // Current look and aim sensitivities = the controls screen's sliders, halved when `isRed`;
    // unchanged while no controls screen exists.
    void SetSensitivitystatus(bool isRed);
    // Its own instance of the gameplay actions, enabled with its map.
    void CreateInputActions(bm::InputSystem& system);
    // Stores the flag and enables or disables the actions and their map with it.
    void ManageInputActionStatus(bool enable);
    // The on-screen stick's values; a non-zero one counts for the WalkForward mission.
    void VirtualMoveInput(float x, float y);
    void CrouchInput(bool state);
    // Hands the counters to the missions (MissionTracker) when they listen.
    void TrackMission();
    // The scope overlay only while the sniper gun is selected and the player aims.
    void SetupSniperAim_UI();

    // "+m:ss" below 9 minutes, "+mm:ss" below an hour, "+hh:mm:ss" from an hour on.
    static std::string FormatStopWatch(float time);

    PlayerScoreData playerScoreData;
    std::string stopWatchText;
    std::string killCountText = "0";
    std::string killedText;
    bool isKilledTextShown = false;
    float grenadeCooldownDuration = 5.0f;  // seconds
    float grenadeCooldownRemaining = 0.0f;
    int32_t grenadesThrown = 0;
    std::vector<RecentKill> recentKills;
    std::vector<WeaponAndCrossHair> weaponAndCrossHair;
    // 0 to 3 for guns, 11 while a grenade is held at a weapon change.
    int currentlySelectedGunIndex = 0;
    bool m_IsTargetInSight = false;
    std::string aimingImage;  // the crosshair's sprite

    std::unique_ptr<FPSInputActions> InputActionsRef;
    bool isInputEnabled = true;
    // Pulses (cleared at the end of the frame by whoever set them): jump, aimPressed,
    // ReloadPressed, grenadePressed. Toggles: sprint, crouch, dancePressed. Held: the rest.
    bool jump = false;
    bool sprint = false;
    bool crouch = false;
    bool shootPressed = false;
    bool dancePressed = false;
    bool attackPressed = false;
    bool aimPressed = false;
    bool isAiming = false;
    bool ReloadPressed = false;
    bool grenadePressed = false;
    bool allowCameraMove = false;
    float move_x = 0.0f;
    float move_y = 0.0f;
    float look_x = 0.0f;
    float look_y = 0.0f;
    PlayerScore playerScore;
    bool isSniperScopeShown = false;
    std::function<void(const TrackedMissionsData&)> MissionTracker;
};

}  // namespace game
