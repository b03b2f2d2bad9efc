// Record shapes as the game's record classes write them (member names letter for letter).
#include "services/backend/CloudRecords.h"

#include "services/backend/DisplayText.h"

#include <array>
#include <map>
#include <vector>

namespace bm::services {
namespace {

using Json = nlohmann::json;

// Decides whether a JSON value may be stored under a record key and supplies the starting records.
// CheckShape is the entry: it handles playerName itself, looks other keys up in a flat table of
// member names and kinds, and then passes the value to CheckNested for what the table cannot
// express. Errors travel as text in an optional, where an empty one means the value fits. The name
// lists are shared by the table, the nested checks and Defaults, so a change to one reaches all of
// its users.
enum class Kind { Int, Number, String, Bool, IntList, StringList, Object };

struct MemberShape {
    const char* name;
    Kind kind;
};

// The size is written out, so it must match the list: with too few names the remaining entries
// would be null pointers, which the loops below would use as keys.
const std::array<const char*, 26> kMissionFlags = {
    "Kills",          "Knife",           "StayAlive",     "ShotgunKills", "MachineGunKills", "AssaultRifleKills",
    "SniperKills",    "GrenadeKills",    "ChangeCharacter", "VisitBeachCity", "OpenMap",      "OpenLeaderboard",
    "ClickShoot",     "ChangeGuns",      "ClickJump",     "ClickSprint",  "ClickAim",        "ClickCrouch",
    "ClickReload",    "ThrowGrenade",    "ClickKnife",    "ClickDance",   "BeachCityKills",  "BeachCityTime",
    "WalkForward",    "LookAround"};

const std::array<const char*, 10> kButtons = {"jump",      "crouch",     "sprint", "dance",  "finisher",
                                              "fire_left", "fire_right", "aim",    "reload", "grenade"};

// The order matters, since Defaults pairs these names by index with its list of values.
const std::array<const char*, 10> kSettingsFields = {
    "cameraLook_Sensitivity",          "cameraAim_Sensitivity",           "controllerLook_Sensitivity",
    "controllerAim_Sensitivity",       "controllerLookAcceleration_Sensitivity", "controllerHorizontalSensitivity",
    "controllerVerticalSensitivity",   "controllerLookAccelerationThreshold",    "background_Sounds",
    "player_Sounds"};

const std::map<std::string, std::vector<MemberShape>>& Shapes() {
    // Built once on the first call, with thread-safe initialisation, and never changed afterwards,
    // so the returned reference and iterators into it stay valid.
    static const std::map<std::string, std::vector<MemberShape>> shapes = [] {
        std::map<std::string, std::vector<MemberShape>> s;
        s["UserAccountData"] = {{"appleUserId", Kind::String}, {"UserFullName", Kind::String},
                                {"UserEmailAddress", Kind::String}};
        s["UserSkillData"] = {{"currentLevel", Kind::Int},          {"currentLevelMissionStatusRef", Kind::Object},
                              {"totalKills", Kind::Int},            {"totalTimeInGame", Kind::String},
                              {"longestTimeInGame", Kind::String},  {"mostKillsInAGame", Kind::String}};
        for (const char* button : kButtons) s["UserInputData"].push_back({button, Kind::Object});
        for (const char* field : kSettingsFields) s["UserSettingsData"].push_back({field, Kind::Number});
        s["UserCharacterData"] = {{"unlockedCharacters", Kind::IntList}, {"currentSelected", Kind::Int}};
        s["MyStats"] = {{"myStatsRecords", Kind::Object}};
        s["DataUpdateStatus"] = {{"KeysToReset", Kind::StringList}, {"ResetTimestamp", Kind::String}};
        return s;
    }();
    return shapes;
}

bool Fits(const Json& value, Kind kind) {
    switch (kind) {
        // Goes by how the JSON number is stored: 3 is an integer, but 3.0 is a floating-point
        // value and is refused. Number takes both.
        case Kind::Int: return value.is_number_integer();
        case Kind::Number: return value.is_number();
        case Kind::String: return value.is_string();
        case Kind::Bool: return value.is_boolean();
        // Arrays pass too because myStatsRecords is a list; CheckNested then narrows each such
        // member to the one form it needs.
        case Kind::Object: return value.is_object() || value.is_array();
        case Kind::IntList:
        case Kind::StringList:
            if (!value.is_array()) return false;
            // An empty list passes, and one item of the wrong type refuses the whole list.
            for (const Json& item : value) {
                if (kind == Kind::IntList ? !item.is_number_integer() : !item.is_string()) return false;
            }
            return true;
    }
    return false;
}

std::optional<std::string> CheckVector(const Json& v, const std::string& where) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_object()) return where + " must be an object with x and y";
    for (const char* axis : {"x", "y"}) {
        // A missing axis is accepted, but one that is present and null is refused, unlike a null
        // vector.
        if (v.contains(axis) && !v[axis].is_number()) return where + "." + axis + " must be a number";
    }
    return std::nullopt;
}

// The nested records the flat table above only marks as objects.
std::optional<std::string> CheckNested(const std::string& key, const Json& value) {
    // CheckShape has already made sure that value is an object. Each contains() must stay ahead of
    // the [] on the same key, because reading a missing key from a const JSON object is undefined.
    if (key == "UserSkillData" && value.contains("currentLevelMissionStatusRef")) {
        const Json& status = value["currentLevelMissionStatusRef"];
        if (status.is_null()) return std::nullopt;
        if (!status.is_object()) return "currentLevelMissionStatusRef must be an object";
        for (const char* flag : kMissionFlags) {
            // Absent and null flags are accepted, and so are flags that are not in the list, since
            // only known names are looked up.
            if (status.contains(flag) && !status[flag].is_null() && !status[flag].is_boolean()) {
                return std::string("currentLevelMissionStatusRef.") + flag + " must be true or false";
            }
        }
    }
    if (key == "UserInputData") {
        for (const char* button : kButtons) {
            if (!value.contains(button) || value[button].is_null()) continue;
            const Json& b = value[button];
            if (!b.is_object()) return std::string(button) + " must be an object or null";
            for (const char* vec : {"position", "size"}) {
                if (!b.contains(vec)) continue;
                // The first error ends the check, with a path such as "jump.position.x must be a
                // number".
                if (auto error = CheckVector(b[vec], std::string(button) + "." + vec)) return error;
            }
            if (b.contains("currentScaleValue") && !b["currentScaleValue"].is_null() &&
                !b["currentScaleValue"].is_number()) {
                return std::string(button) + ".currentScaleValue must be a number";
            }
        }
    }
    if (key == "MyStats" && value.contains("myStatsRecords") && !value["myStatsRecords"].is_null()) {
        const Json& list = value["myStatsRecords"];
        if (!list.is_array()) return "myStatsRecords must be a list";
        // An empty list is fine. Within a record, both members are optional and may be null.
        for (const Json& record : list) {
            if (!record.is_object()) return "myStatsRecords holds objects";
            if (record.contains("kills") && !record["kills"].is_null() && !record["kills"].is_number()) {
                return "myStatsRecords[].kills must be a number";
            }
            if (record.contains("time") && !record["time"].is_null() && !record["time"].is_string()) {
                return "myStatsRecords[].time must be text";
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// playerName stands apart from the table because its value is a bare string, while the table
// describes objects.
bool CloudRecords::IsKnownKey(const std::string& key) { return key == "playerName" || Shapes().contains(key); }

// Keys added to the table stay non-public unless they are named here as well.
bool CloudRecords::IsPublicKey(const std::string& key) { return key == "playerName"; }

std::optional<std::string> CloudRecords::CheckShape(const std::string& key, const Json& value) {
    if (key == "playerName") {
        if (!value.is_string()) return "playerName must be a JSON string";
        // Counts bytes. The longest name that Authenticator::SetPlayerName builds, 55 bytes, fits.
        if (value.get<std::string>().size() > 64) return "playerName is longer than 64 bytes";
        // Shown to other players: no text that hides in or rearranges a name.
        if (!IsDisplaySafeText(value.get<std::string>())) {
            return "playerName holds control, direction or invisible characters";
        }
        return std::nullopt;
    }
    const auto shape = Shapes().find(key);
    if (shape == Shapes().end()) return "unknown record key '" + key + "'";
    if (value.is_null()) return std::nullopt;  // an absent record
    if (!value.is_object()) return key + " must be a JSON object";
    for (const MemberShape& member : shape->second) {
        // Missing and null members are skipped, and members the table does not list go unnoticed.
        // {"currentLevel": 3.5} under UserSkillData fails with "UserSkillData.currentLevel has the
        // wrong type".
        if (!value.contains(member.name) || value[member.name].is_null()) continue;
        if (!Fits(value[member.name], member.kind)) return key + "." + member.name + " has the wrong type";
    }
    // Must come last, as the nested checks rely on the outer value being an object.
    return CheckNested(key, value);
}

Json CloudRecords::Defaults() {
    Json status = Json::object();
    for (const char* flag : kMissionFlags) status[flag] = false;
    // Halves of the game's built-in sensitivities and volumes; the threshold is 90 % of its value.
    const double settings[] = {15, 5, 25, 7.5, 25, 7.5, 7.5, 0.9, 0.5, 0.5};
    Json settingsRecord = Json::object();
    // Pairs by position: index 0 gives cameraLook_Sensitivity 15 and index 7 gives
    // controllerLookAccelerationThreshold 0.9. Both lists must keep ten entries in the same order.
    for (size_t i = 0; i < kSettingsFields.size(); ++i) settingsRecord[kSettingsFields[i]] = settings[i];
    // The JSON library reads a braced list of string-led pairs as an object and other lists as
    // arrays, so {0} is a list with one number. The empty list is spelled Json::array() because {}
    // would become null. Known keys left out here, such as UserInputData, have no default.
    return {
        {"UserSkillData",
         {{"currentLevel", 1},
          {"currentLevelMissionStatusRef", status},
          {"totalKills", 0},
          {"totalTimeInGame", ""},
          {"longestTimeInGame", ""},
          {"mostKillsInAGame", ""}}},
        {"UserSettingsData", settingsRecord},
        {"UserCharacterData", {{"unlockedCharacters", {0}}, {"currentSelected", 0}}},
        {"MyStats", {{"myStatsRecords", Json::array()}}},
    };
}

}  // namespace bm::services
