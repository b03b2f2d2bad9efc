// What the match hands the HUD: stopwatch text, kill counters, killed notice, kill feed rows, the
// target-in-sight crosshair and the sensitivities on a target.
#include "game/ui/PlayerInputHandler.h"

#include "engine/core/Log.h"
#include "game/common/GameSettings.h"
#include "game/ui/InGamePlayerControlsScreen.h"
#include "game/ui/MenuUIHandler.h"

#include <fmt/format.h>

#include <cmath>

namespace game {

// Turns what the match and the on-screen controls report into plain fields that the HUD draws
// from; no method here draws. Callers reach the object through Instance, which Awake must claim
// first. The stopwatch setter consults MenuUIHandler's flags, the sensitivity setter copies scaled
// sliders into the global GameSettings, and movement and crouching raise mission counters that
// TrackMission hands on. CreateInputActions has to run before ManageInputActionStatus can reach
// any actions.
PlayerInputHandler* PlayerInputHandler::Instance = nullptr;

PlayerInputHandler::~PlayerInputHandler() {
    // A handler that lost the race in Awake is destroyed without clearing the winner's Instance.
    if (Instance == this) Instance = nullptr;
}

bool PlayerInputHandler::Awake() {
    if (Instance != nullptr && Instance != this) return false;
    Instance = this;
    return true;
}

std::string PlayerInputHandler::FormatStopWatch(float time) {
    // Negative, zero and non-finite times count as 0, tested before the cast because converting
    // NaN or infinity to an integer is undefined. The cast drops fractions, so 59.9 shows "+0:59"
    // and 3725 shows "+01:02:05".
    const long total = std::isfinite(time) && time > 0.0f ? static_cast<long>(time) : 0L;
    const long hours = total / 3600;
    const long minutes = (total / 60) % 60;
    const long seconds = total % 60;
    if (hours > 0) return fmt::format("+{0:02}:{1:02}:{2:02}", hours, minutes, seconds);
    if (minutes < 9) return fmt::format("+{0:01}:{1:02}", minutes, seconds);
    return fmt::format("+{0:02}:{1:02}", minutes, seconds);
}

void PlayerInputHandler::OnGrenadeThrow() {
    grenadeCooldownRemaining = grenadeCooldownDuration;
    ++grenadesThrown;
}

void PlayerInputHandler::SetStopWatchTimerValue(float time) {
    const MenuUIHandler* menu = MenuUIHandler::Instance;
    // Returning before both stores freezes SurvivalTime and the text together at their last
    // values. Without a menu handler the update goes through.
    if (menu != nullptr && (menu->isPlayerDeadAndDisconnected || menu->isPlayerSwitchingServer)) return;
    playerScoreData.SurvivalTime = time;
    stopWatchText = FormatStopWatch(time);
}

void PlayerInputHandler::UpdateKillCount(int updatedKillCount, int updatedFinisherCount, int updatedGrenadeKillsCount) {
    playerScoreData.Kills = updatedKillCount;
    playerScoreData.Finishers = updatedFinisherCount;
    playerScoreData.GrenadeKills = updatedGrenadeKillsCount;
    const std::string shown = std::to_string(playerScoreData.Kills);
    if (killCountText != shown) killCountText = shown;
}

void PlayerInputHandler::AddKilledText(const std::string& killed) {
    killedText = "KILLED  <color=red>" + killed + "</color>";
    isKilledTextShown = true;
}

void PlayerInputHandler::AddRecentKillEntry(const std::string& killed, const std::string& killedBy) {
    // Rows are appended, so the oldest kill comes first. The victim is the first argument here,
    // while the log line names the killer first.
    recentKills.push_back({killed, killedBy});
    bm::Log::Info("pooled_RecentKills_Data : killedByPlayer : {0} || killedPlayer : {1}", killedBy, killed);
}

void PlayerInputHandler::SetAimImagestatus(bool isTargetVisible) {
    // The negative test must come before the cast, which would turn -1 into a huge index. Index
    // 11, a held grenade, lies beyond four gun slots and leaves both flag and crosshair alone.
    if (currentlySelectedGunIndex < 0 || static_cast<size_t>(currentlySelectedGunIndex) >= weaponAndCrossHair.size()) return;
    if (isTargetVisible == m_IsTargetInSight) return;
    // Stored before the sprite check, so a slot without the sprite still records the state and the
    // next equal call returns early.
    m_IsTargetInSight = isTargetVisible;
    const std::vector<std::string>& sprites = weaponAndCrossHair[static_cast<size_t>(currentlySelectedGunIndex)].m_AimingSprites;
    const size_t sprite = isTargetVisible ? 2 : 0;
    if (sprite < sprites.size()) aimingImage = sprites[sprite];
}

void PlayerInputHandler::SetSensitivitystatus(bool isRed) {
    const InGamePlayerControlsScreen* controls = InGamePlayerControlsScreen::Instance;
    if (controls == nullptr) return;
    // Scaling starts from the sliders, not the current values, so repeated calls don't keep
    // halving: a slider at 0.8 gives 0.4 each time, then 0.8 again.
    const float factor = isRed ? 0.5f : 1.0f;
    GameSettings::CurrentLookSensitivity = controls->lookSensitivitySlider * factor;
    GameSettings::CurrentAimSensitivity = controls->aimSensitivitySlider * factor;
}

void PlayerInputHandler::CreateInputActions(bm::InputSystem& system) {
    InputActionsRef = std::make_unique<FPSInputActions>(system);
    InputActionsRef->Enable();
    InputActionsRef->DefaultMap().Enable();
}

void PlayerInputHandler::ManageInputActionStatus(bool enable) {
    // Stored even when no actions have been created yet.
    isInputEnabled = enable;
    if (!InputActionsRef) return;
    if (enable) {
        InputActionsRef->Enable();
        InputActionsRef->DefaultMap().Enable();
    } else {
        InputActionsRef->Disable();
        InputActionsRef->DefaultMap().Disable();
    }
}

void PlayerInputHandler::VirtualMoveInput(float x, float y) {
    move_x = x;
    move_y = y;
    // The axes are stored first so that a released stick (0, 0) still stops the movement; it just
    // isn't counted. The counter rises per call, not by distance.
    if (x == 0.0f && y == 0.0f) return;
    playerScore.currentTrackedMissionsData.WalkForward += 1;
    TrackMission();
}

void PlayerInputHandler::CrouchInput(bool state) {
    crouch = state;
    // Counts both directions: crouching and standing up again adds 2.
    playerScore.currentTrackedMissionsData.ClickCrouch += 1;
    TrackMission();
}

void PlayerInputHandler::TrackMission() {
    if (MissionTracker) MissionTracker(playerScore.currentTrackedMissionsData);
}

// The flag is computed only here, so call this again after the selected gun or isAiming changes.
void PlayerInputHandler::SetupSniperAim_UI() { isSniperScopeShown = currentlySelectedGunIndex == kSniperGunIndex && isAiming; }

}  // namespace game
