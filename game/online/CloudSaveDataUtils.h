// The player's records in the cloud save: one key per record, the record classes with their
// stored JSON form and defaults, one load and one save per key, and the sign-in initialisation
// (account record, server-announced reset, defaults). Continuations run on the main thread.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

class CloudSaveDataUtils {
public:
    static constexpr const char* playerName = "playerName";
    static constexpr const char* UserAccountDetailKey = "UserAccountData";
    static constexpr const char* UserSkillDetailKey = "UserSkillData";
    static constexpr const char* UserInputDetailKey = "UserInputData";
    static constexpr const char* UserSettingsDetailKey = "UserSettingsData";
    static constexpr const char* UserCharacterDetailKey = "UserCharacterData";
    static constexpr const char* MyStats = "MyStats";
    static constexpr const char* DataUpdateStatus = "DataUpdateStatus";

    // The statistics history keeps this many matches; older ones give way so the record stays
    // within what the service stores.
    static constexpr size_t kMaxStatsRecords = 200;
    // How often a read-modify-write starts over when another device wrote in between.
    static constexpr int kMaxWriteAttempts = 5;

    struct UserAccountDetails {
        std::string appleUserId;
        std::string UserFullName;
        std::string UserEmailAddress;
        UserAccountDetails() = default;
        UserAccountDetails(std::string appleId, std::string fullName, std::string email)
            : appleUserId(std::move(appleId)), UserFullName(std::move(fullName)), UserEmailAddress(std::move(email)) {}
    };

    // The mission flags of the level being played, matched to the mission kinds by name.
    struct currentLevelMissionStatus {
        static constexpr std::array<const char*, 26> kNames = {
            "Kills",        "Knife",        "StayAlive",       "ShotgunKills",    "MachineGunKills", "AssaultRifleKills",
            "SniperKills",  "GrenadeKills", "ChangeCharacter", "VisitBeachCity",  "OpenMap",         "OpenLeaderboard",
            "ClickShoot",   "ChangeGuns",   "ClickJump",       "ClickSprint",     "ClickAim",        "ClickCrouch",
            "ClickReload",  "ThrowGrenade", "ClickKnife",      "ClickDance",      "BeachCityKills",  "BeachCityTime",
            "WalkForward",  "LookAround"};
        std::array<bool, 26> flags{};  // in kNames order

        // Null for an unknown name.
        bool* Flag(std::string_view name);
        bool AllSet() const;
    };

    struct UserSkillDetails {
        int32_t currentLevel = 0;
        // Shared: the mission manager plays the level on the same flags object the record holds.
        std::shared_ptr<currentLevelMissionStatus> currentLevelMissionStatusRef;
        int32_t totalKills = 0;
        std::optional<std::string> totalTimeInGame;
        std::optional<std::string> longestTimeInGame;
        std::optional<std::string> mostKillsInAGame;
    };

    struct Vector2 {
        float x = 0.0f;
        float y = 0.0f;
        friend bool operator==(const Vector2&, const Vector2&) = default;
    };
    struct Button_Pos_Size {
        Vector2 position;
        Vector2 size;
        float currentScaleValue = 0.0f;
        friend bool operator==(const Button_Pos_Size&, const Button_Pos_Size&) = default;
    };
    struct UserInputDetails {
        static constexpr std::array<const char*, 10> kNames = {"jump",      "crouch",     "sprint", "dance",  "finisher",
                                                               "fire_left", "fire_right", "aim",    "reload", "grenade"};
        std::array<std::optional<Button_Pos_Size>, 10> buttons;  // in kNames order
    };

    struct UserSettingsDetails {
        static constexpr std::array<const char*, 10> kNames = {
            "cameraLook_Sensitivity",          "cameraAim_Sensitivity",
            "controllerLook_Sensitivity",      "controllerAim_Sensitivity",
            "controllerLookAcceleration_Sensitivity", "controllerHorizontalSensitivity",
            "controllerVerticalSensitivity",   "controllerLookAccelerationThreshold",
            "background_Sounds",               "player_Sounds"};
        std::array<float, 10> values{};  // in kNames order
        float& operator[](size_t i) { return values[i]; }
        float operator[](size_t i) const { return values[i]; }
    };

    struct UserCharactersRecord {
        std::vector<int32_t> unlockedCharacters;
        int32_t currentSelected = 0;
    };

    struct MyStatsRecord {
        double kills = 0.0;
        std::string time;
    };
    struct MyStasMain {
        std::vector<MyStatsRecord> myStatsRecords;
    };

    struct DataUpdateStatus_Class {
        std::optional<std::vector<std::string>> KeysToReset;
        std::string ResetTimestamp;
    };

    // A load's outcome: a value, no record (value empty, not failed), or a failed request.
    template <typename T>
    struct Loaded {
        std::optional<T> value;
        bool failed = false;
        bool unreadable = false;  // failed because the stored value is not such a record
        std::string error;
    };
    template <typename T>
    using LoadDone = std::function<void(Loaded<T>)>;
    // Empty: done (or skipped while signed out); otherwise why the request failed.
    using SaveDone = std::function<void(const std::optional<std::string>& failure)>;

    // ---- Stored form ----
    static nlohmann::json ToJson(const UserAccountDetails& record);
    static nlohmann::json ToJson(const UserSkillDetails& record);
    static nlohmann::json ToJson(const UserInputDetails& record);
    static nlohmann::json ToJson(const UserSettingsDetails& record);
    static nlohmann::json ToJson(const UserCharactersRecord& record);
    static nlohmann::json ToJson(const MyStasMain& record);
    static nlohmann::json ToJson(const DataUpdateStatus_Class& record);
    // Missing members keep their start values; a member of the wrong type fails the whole read.
    static std::optional<UserAccountDetails> AccountFromJson(const nlohmann::json& json);
    static std::optional<UserSkillDetails> SkillFromJson(const nlohmann::json& json);
    static std::optional<UserInputDetails> InputFromJson(const nlohmann::json& json);
    static std::optional<UserSettingsDetails> SettingsFromJson(const nlohmann::json& json);
    static std::optional<UserCharactersRecord> CharactersFromJson(const nlohmann::json& json);
    static std::optional<MyStasMain> StatsFromJson(const nlohmann::json& json);
    static std::optional<DataUpdateStatus_Class> StatusFromJson(const nlohmann::json& json);

    // ---- Defaults ----
    static UserSkillDetails DefaultSkillDetails();
    static UserSettingsDetails DefaultSettingsDetails();
    static UserCharactersRecord DefaultCharactersRecord();
    // From the HUD's buttons; empty when the HUD screen is not registered.
    static std::optional<UserInputDetails> DefaultInputDetails();

    // ---- Loads and saves ----
    static void Save_UserName(const std::string& userName);
    static void Load_UserName(LoadDone<std::string> done);
    static void LoadPublicDataByPlayerId(const std::string& playerId, LoadDone<std::string> done);
    static void Save_UserAccountData(const UserAccountDetails& record, SaveDone done);
    static void Load_UserAccountData(LoadDone<UserAccountDetails> done);
    static void Save_UserSkillData(const UserSkillDetails& record, SaveDone done);
    static void Load_UserSkillData(LoadDone<UserSkillDetails> done);
    static void Save_UserInputData(const UserInputDetails& record, SaveDone done);
    static void Load_UserInputData(LoadDone<UserInputDetails> done);
    static void Save_UserSettingsData(const UserSettingsDetails& record, SaveDone done);
    static void Load_UserSettingsData(LoadDone<UserSettingsDetails> done);
    static void Save_UserCharactersData(const UserCharactersRecord& record, SaveDone done);
    static void Load_UserCharactersData(LoadDone<UserCharactersRecord> done);
    // Reads the characters record, applies `change` and writes it back only if no other device
    // wrote in between (else starts over). A missing record starts from the default one.
    static void Update_UserCharactersData(std::function<void(UserCharactersRecord&)> change, SaveDone done);
    // Appends one match to the statistics history, with the same protection against lost updates.
    static void Save_UserStatsData(const MyStatsRecord& record, SaveDone done);
    static void Load_UserStatsData(LoadDone<MyStasMain> done);
    static void Save_PlayerDataUpdateStatus(const DataUpdateStatus_Class& record, SaveDone done);
    static void Load_PlayerDataUpdateStatus(LoadDone<DataUpdateStatus_Class> done);
    static void ResetPlayerDataByKey(const std::string& key, SaveDone done);

    // ---- Sign-in initialisation ----
    static void InitCloudSaveData(const UserAccountDetails& record, SaveDone done);
    static void CheckAndApplyDataReset(SaveDone done);
    static void CheckForDataExists(SaveDone done);
};

}  // namespace game
