// The 26 mission counters (targets, progress, the HUD's tracked counts), a level of the mission
// configuration and the configuration itself with its JSON reader.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace game {

struct Missions {
    static constexpr size_t kCount = 26;
    // Member names by position.
    static constexpr std::array<const char*, kCount> kNames = {
        "WalkForward",   "LookAround",   "ClickShoot",      "ClickJump",       "ClickSprint",       "ChangeGuns",
        "ClickAim",      "ClickCrouch",  "ClickReload",     "ThrowGrenade",    "ClickKnife",        "ClickDance",
        "OpenMap",       "OpenLeaderboard", "ChangeCharacter", "Kills",        "StayAlive",         "Knife",
        "ShotgunKills",  "MachineGunKills", "AssaultRifleKills", "SniperKills", "GrenadeKills",     "VisitBeachCity",
        "BeachCityKills", "BeachCityTime"};
    static constexpr size_t kStayAlive = 16;
    static constexpr size_t kBeachCityTime = 25;

    std::array<int32_t, kCount> values{};

    int32_t& operator[](size_t position) { return values[position]; }
    int32_t operator[](size_t position) const { return values[position]; }
    // -1 for an unknown name.
    static int PositionOf(std::string_view name);

    friend bool operator==(const Missions&, const Missions&) = default;
};

struct Rewards {
    int32_t Character = 0;  // the reward character's table position plus one; 0 or less: none
};

struct MissionConfigData {
    int32_t level = 0;
    Missions missions;
    Rewards rewards;
};

struct CloudCodeResponse_MissionConfigData {
    std::vector<game::MissionConfigData> MissionConfigData;

    // Empty when the answer is not an object with a level list. A level object without its
    // targets or rewards, or with a member of the wrong type, is logged and left out.
    static std::optional<CloudCodeResponse_MissionConfigData> FromJson(const nlohmann::json& json);
};

}  // namespace game
