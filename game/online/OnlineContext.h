// What the online facades reach besides the services: the services client, the device-local
// settings, the development-run switches and the menus' hooks. One context per process; tests set
// their own.
#pragma once

#include "engine/services/ServicesTypes.h"
#include "game/online/GameMode.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bm {
class ServicesClient;
class Settings;
class Tasks;
}  // namespace bm

namespace game {

// Writes that a development run must not make against the shared services (player counts,
// leaderboard posts and resets). Outside a development run everything is sent.
struct DevelopmentRun {
    bool IsDevelopmentRun = false;  // the development setting: a run from the editor or a dev build
    bool IsTestingQEL = false;      // the player-info settings' online-services testing flag
    GameMode gameMode = GameMode::MatchMaker;
    bool RequestedClientOnly = false;  // the role the network start-up was asked for

    // The scripts' gate: testing flag, or not local host and a client-only role.
    bool AllowsScriptWrite() const;
    // The leaderboards' gate: testing flag, else never on local host, else a client-only role.
    bool AllowsLeaderboardPost() const;
};

// Hooks the menus fill in; any left empty means "no such screen in this process".
struct OnlineHooks {
    // The login-required popup.
    std::function<void(bool shown)> SetLoginNotificationShown;
    // Hands the notices to the notice popup; false when the popup is not registered.
    std::function<bool(const std::vector<bm::AccountNotice>&)> ShowDSANotifications;
    // The start screen's login flow; false when there is no start screen.
    std::function<bool()> StartUserLogin;
    // The HUD's ten customizable buttons as (position x, y, size x, y, scale), in record order;
    // empty when the HUD screen is not registered.
    std::function<std::optional<std::vector<std::array<float, 5>>>()> ControlLayout;
    // The game-over screen's share completion; false when the screen is not registered.
    std::function<bool()> OnShareScreenshotComplete;
    // The HUD's mission-complete messages and mission panel refresh.
    std::function<void()> HandleMissionComplete;
    std::function<void()> SetupMissionDataPanel;
    // The HUD's tracked mission counters: read them, and replace them by zeros.
    std::function<std::array<int32_t, 26>()> TrackedMissions;
    std::function<void()> ClearTrackedMissions;
    // Marks a reward character unlocked at a level in the character table (position, level);
    // false when the position is outside the table.
    std::function<bool(int, int)> SetCharacterUnlockLevel;
};

class OnlineContext {
public:
    OnlineContext(bm::ServicesClient& services, bm::Settings& deviceSettings, bm::Tasks& tasks);

    // The context set for this process, else one over the process-wide client and settings.
    static OnlineContext& Current();
    // Null restores the process-wide default.
    static void Set(OnlineContext* context);

    bm::ServicesClient& Services() const { return *services_; }
    bm::Settings& DeviceSettings() const { return *settings_; }
    bm::Tasks& Tasks() const { return *tasks_; }

    DevelopmentRun development;
    OnlineHooks hooks;
    // The player name of the player-info settings, which the guest sign-in stores.
    std::string PlayerName;
    // Settings of the build: the guest's placeholder mail address and the public page of the
    // notices' legal basis.
    std::string GuestEmailAddress = "guest@players.brackmoor.invalid";
    std::string DsaInformationUrl = "https://digital-strategy.ec.europa.eu/en/policies/digital-services-act-package";

private:
    bm::ServicesClient* services_;
    bm::Settings* settings_;
    bm::Tasks* tasks_;
};

}  // namespace game
