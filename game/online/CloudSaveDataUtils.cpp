// Cloud-saved player records: stored form, defaults, loads and saves, and the sign-in
// initialisation. Stored values are outside input: every member is type-checked on the way in.
#include "game/online/CloudSaveDataUtils.h"

#include "engine/core/Log.h"
#include "engine/core/UtcTime.h"
#include "engine/services/ServicesClient.h"
#include "game/common/GameSettings.h"
#include "game/online/AuthenticationUtils.h"
#include "game/online/CloudCodeUtils.h"
#include "game/online/MissionManager.h"
#include "game/online/OnlineContext.h"
#include "game/online/ServicesInitializer.h"
#include "game/ui/MenuUIHandler.h"

#include <cmath>
#include <limits>
#include <map>

namespace game {

namespace {

using Json = nlohmann::json;
using Self = CloudSaveDataUtils;

// Looks the client up in the current context at the time of the call, so a callback that runs
// later uses the context that is current then.
bm::ServicesClient& Services() { return OnlineContext::Current().Services(); }

void NotSignedIn() { bm::Log::Warning("[CloudSave] The player's account is not signed in"); }

// Single exit for save callbacks. The callback may be empty, so it is tested here and not by the
// callers. No text means no failure, which covers both a finished write and a write that was
// skipped.
void Finish(const Self::SaveDone& done, std::optional<std::string> failure = std::nullopt) {
    if (done) done(failure);
}

// Reads one optional member into `out`; false when it is present with the wrong type.
template <typename T>
bool Member(const Json& json, const char* name, T& out) {
    // A missing or null member leaves `out` as it was and still counts as success, so a record
    // stored with fewer members loads with its initial values for the rest. On false the caller
    // must drop the half-filled record.
    const auto it = json.find(name);
    if (it == json.end() || it->is_null()) return true;
    // The bool case has to stand before the integral one, because `std::is_integral_v<bool>` is
    // true and a stored true or false would otherwise be tested as a number and refused.
    if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string()) return false;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean()) return false;
    } else if constexpr (std::is_integral_v<T>) {
        // A number written with a fraction, even 3.0, is not an integer to the JSON library and is
        // refused here.
        if (!it->is_number_integer()) return false;
        const int64_t v = it->get<int64_t>();
        // The value is read wide first, so that one too large for the member is refused and not
        // cut down: 3000000000 for an int32_t member makes the record unreadable.
        if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    } else {
        // Floating-point members accept whole numbers too, so a stored 1 reads the same as 1.0.
        if (!it->is_number()) return false;
    }
    out = it->get<T>();
    return true;
}

// Texts whose null means "absent" and whose missing member means the start value, "".
bool OptionalText(const Json& json, const char* name, std::optional<std::string>& out) {
    // Keeping null and "" apart lets a loaded record be written back in the form it had.
    // CheckForDataExists relies on it: an empty mostKillsInAGame triggers a save there, a null one
    // does not.
    const auto it = json.find(name);
    if (it == json.end()) {
        out = std::string();
        return true;
    }
    if (it->is_null()) {
        out.reset();
        return true;
    }
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

bool Finite(float value) { return std::isfinite(value); }

Json VectorJson(const Self::Vector2& v) { return {{"x", v.x}, {"y", v.y}}; }

bool VectorFromJson(const Json& json, const char* name, Self::Vector2& out) {
    const auto it = json.find(name);
    // An absent vector, or one that lacks a coordinate, is accepted: {"x": 5} sets x to 5 and
    // leaves y at its initial value.
    if (it == json.end() || it->is_null()) return true;
    if (!it->is_object()) return false;
    return Member(*it, "x", out.x) && Member(*it, "y", out.y);
}

// Non-finite floats have no JSON form; such a record is a fault and is never written.
bool AllFinite(const Self::UserSettingsDetails& r) {
    // The JSON library writes NaN and infinity as null. Member would read that back as absent, so
    // the setting would be lost without an error; hence the test before saving.
    for (const float v : r.values) {
        if (!Finite(v)) return false;
    }
    return true;
}
bool AllFinite(const Self::UserInputDetails& r) {
    for (const auto& b : r.buttons) {
        // A button without a layout is a valid state and is stored as null, so it has nothing to
        // test.
        if (!b) continue;
        for (const float v : {b->position.x, b->position.y, b->size.x, b->size.y, b->currentScaleValue}) {
            if (!Finite(v)) return false;
        }
    }
    return true;
}

std::string Entries(const std::string& key, const Json& value) { return key + ": " + value.dump(); }

// One key, one record; `lock` set: only while the stored record still has that lock ("" = absent).
void SaveKey(const std::string& key, const Json& value, std::optional<std::string> lock,
             std::function<void(bm::ServiceResult<std::map<std::string, std::string>>&)> then) {
    // With a lock the service takes the write only if the stored record has not changed since it
    // was read. With no lock the write replaces whatever is stored.
    Services().SaveRecords({{key, value, std::move(lock)}}).Then(std::move(then));
}

void SaveChecked(const std::string& key, const Json& value, Self::SaveDone done) {
    // A missing sign-in is logged but passed on without a failure text, so a run of steps carries
    // on past it.
    if (!AuthenticationUtils::isSignedInWithAccount()) {
        NotSignedIn();
        Finish(done);
        return;
    }
    // The key and value are copied into the callback, because the request finishes after this
    // function has returned and the log line still needs them.
    SaveKey(key, value, std::nullopt, [key, value, done](bm::ServiceResult<std::map<std::string, std::string>>& result) {
        if (!result.Ok()) {
            bm::Log::Error("[CloudSave] Saving {0} failed: {1}", key, result.Error());
            Finish(done, result.Error());
            return;
        }
        bm::Log::Info("Saved data {0}", Entries(key, value));
        Finish(done);
    });
}

// Reads one key. `parse` turns the stored JSON into the record; a stored value that does not fit
// the record counts as a failed read (its text is in the error).
template <typename T>
void LoadKey(const std::string& key, std::function<std::optional<T>(const Json&)> parse, bool checkSignedIn,
             std::function<void(Self::Loaded<T>, const std::string& lock)> done) {
    // Callers that have already checked the sign-in, or that run as part of it, pass false. When
    // the check fails, the result has neither a value nor the failed flag, which looks the same as
    // a record that does not exist.
    if (checkSignedIn && !AuthenticationUtils::isSignedInWithAccount()) {
        NotSignedIn();
        done({}, {});
        return;
    }
    Services().LoadRecord(key).Then([key, parse, done](bm::ServiceResult<bm::CloudRecord>& result) {
        // The result has four forms. A value means the record was read; no value and no flag means
        // nothing is stored; `failed` alone means the request failed; `failed` with `unreadable`
        // means something is stored but could not be parsed. Callers test the flags to choose
        // between creating a record, replacing it and leaving it alone.
        Self::Loaded<T> loaded;
        // Has to be asked before Ok(), so that a record that was never written is reported as
        // absent and not as a failed request. The empty lock then makes a later locked write
        // succeed only if the record is still absent.
        if (result.IsNotFound()) {
            done(loaded, "");
            return;
        }
        if (!result.Ok()) {
            loaded.failed = true;
            loaded.error = result.Error();
            done(loaded, "");
            return;
        }
        loaded.value = parse(result.Value().value);
        // A stored null parses to nothing as well, but counts as absent and not as unreadable.
        if (!loaded.value && !result.Value().value.is_null()) {
            loaded.failed = true;
            loaded.unreadable = true;
            loaded.error = "the stored " + key + " is not a valid record";
        }
        // The lock is handed over even when the record was unreadable, so that ReadModifyWrite can
        // replace the bad record without overwriting a newer one.
        done(loaded, result.Value().writeLock);
    });
}

// The loads whose failures end the caller's step: a failed request is reported as failed, the
// log lines name the key.
template <typename T>
void LoadLogged(const std::string& key, std::function<std::optional<T>(const Json&)> parse,
                std::function<Json(const T&)> toJson, Self::LoadDone<T> done) {
    // The sign-in check is on for these loads. Logging is the one thing added here: the flags and
    // the error text reach the caller unchanged, so an unreadable record still arrives as failed.
    LoadKey<T>(key, parse, true, [key, toJson, done](Self::Loaded<T> loaded, const std::string&) {
        if (loaded.value) {
            bm::Log::Info("{0} value: {1}", key, toJson(*loaded.value).dump());
        } else if (!loaded.failed) {
            bm::Log::Info("{0} value does not exist!!", key);
        } else {
            bm::Log::Error("[CloudSave] Loading {0} failed: {1}", key, loaded.error);
        }
        if (done) done(std::move(loaded));
    });
}

// Read, change, write with the read's lock; another device's write in between starts it over.
template <typename T>
void ReadModifyWrite(const std::string& key, std::function<std::optional<T>(const Json&)> parse,
                     std::function<bool(std::optional<T>&)> change, std::function<Json(const T&)> toJson,
                     Self::SaveDone done, int attempt) {
    // The sign-in is not checked here; the caller has to do it before the first attempt.
    LoadKey<T>(key, parse, false, [=](Self::Loaded<T> loaded, const std::string& lock) {
        // After a failed request the stored content is unknown, so writing could destroy a good
        // record. An unreadable record is different: it goes on below and is replaced.
        if (loaded.failed && !loaded.unreadable) {
            bm::Log::Error("[CloudSave] Reading {0} failed, nothing written: {1}", key, loaded.error);
            Finish(done, loaded.error);
            return;
        }
        // `change` gets an empty optional for both an absent and an unreadable record, and has to
        // fill in a starting value itself if it wants one written.
        std::optional<T> value = loaded.failed ? std::nullopt : loaded.value;
        // Returning false, or leaving the record empty, cancels the write. That ends as a success,
        // because nothing went wrong.
        if (!change(value) || !value) {
            Finish(done);
            return;
        }
        const Json json = toJson(*value);
        SaveKey(key, json, lock, [=](bm::ServiceResult<std::map<std::string, std::string>>& result) {
            if (result.Ok()) {
                bm::Log::Info("Saved data {0}", Entries(key, json));
                Finish(done);
                return;
            }
            // `attempt` counts from 0. With a limit of 3, conflicts on attempts 0 and 1 start over
            // and a conflict on attempt 2 is reported, so at most three writes are sent. Other
            // errors are not retried.
            if (result.Code() == "conflict" && attempt + 1 < Self::kMaxWriteAttempts) {
                // The whole cycle restarts with a new read, so `change` is applied to the other
                // writer's record and not to the old copy. It can therefore run more than once for
                // one call and must not count on running once.
                ReadModifyWrite<T>(key, parse, change, toJson, done, attempt + 1);
                return;
            }
            bm::Log::Error("[CloudSave] Saving {0} failed: {1}", key, result.Error());
            Finish(done, result.Error());
        });
    });
}

// Turns the rows of the control layout into buttons by position. The five numbers are position x
// and y, size x and y, then scale: {10, 20, 64, 48, 1.5} becomes position (10, 20), size (64, 48),
// scale 1.5. Buttons past the end of a short layout stay unset, and surplus rows are ignored.
Self::UserInputDetails FillFrom(const std::vector<std::array<float, 5>>& layout) {
    Self::UserInputDetails details;
    for (size_t i = 0; i < details.buttons.size() && i < layout.size(); ++i) {
        const auto& b = layout[i];
        details.buttons[i] = Self::Button_Pos_Size{{b[0], b[1]}, {b[2], b[3]}, b[4]};
    }
    return details;
}

// Runs the steps one after the other; the first failure ends the run with it.
using Step = std::function<void(Self::SaveDone)>;
// The step list is shared, not copied, and each pending callback holds a reference, so it lives
// until the run ends. A step must call its callback exactly once: without the call the run stops
// and `done` is never told, and a second call would run the later steps twice.
void RunSteps(std::shared_ptr<std::vector<Step>> steps, size_t index, Self::SaveDone done) {
    if (index >= steps->size()) {
        Finish(done);
        return;
    }
    (*steps)[index]([steps, index, done](const std::optional<std::string>& failure) {
        if (failure) {
            Finish(done, failure);
            return;
        }
        // The next step starts from the callback of the one before, so two steps of a run never
        // overlap, and a step can rely on what earlier ones have written.
        RunSteps(steps, index + 1, done);
    });
}

}  // namespace

// ---- Records ----------------------------------------------------------------------------------

bool* CloudSaveDataUtils::currentLevelMissionStatus::Flag(std::string_view name) {
    // The name's index in kNames is also the flag's index, so the two arrays must keep the same
    // order. The pointer leads into this object and is valid only while the object lives; an
    // unknown name gives null, which the caller has to test.
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (name == kNames[i]) return &flags[i];
    }
    return nullptr;
}

bool CloudSaveDataUtils::currentLevelMissionStatus::AllSet() const {
    for (const bool f : flags) {
        if (!f) return false;
    }
    return true;
}

Json CloudSaveDataUtils::ToJson(const UserAccountDetails& r) {
    return {{"appleUserId", r.appleUserId}, {"UserFullName", r.UserFullName}, {"UserEmailAddress", r.UserEmailAddress}};
}

Json CloudSaveDataUtils::ToJson(const UserSkillDetails& r) {
    // A record without mission flags is stored as null and not as a set of false flags, so a
    // reader can tell "not created yet" from "nothing done yet".
    Json status = nullptr;
    if (r.currentLevelMissionStatusRef) {
        status = Json::object();
        for (size_t i = 0; i < currentLevelMissionStatus::kNames.size(); ++i) {
            status[currentLevelMissionStatus::kNames[i]] = r.currentLevelMissionStatusRef->flags[i];
        }
    }
    const auto text = [](const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); };
    return {{"currentLevel", r.currentLevel},
            {"currentLevelMissionStatusRef", status},
            {"totalKills", r.totalKills},
            {"totalTimeInGame", text(r.totalTimeInGame)},
            {"longestTimeInGame", text(r.longestTimeInGame)},
            {"mostKillsInAGame", text(r.mostKillsInAGame)}};
}

Json CloudSaveDataUtils::ToJson(const UserInputDetails& r) {
    // An unset button is written as an explicit null under its name. InputFromJson treats that the
    // same as a missing name, so the record survives a save and a load unchanged.
    Json json = Json::object();
    for (size_t i = 0; i < r.buttons.size(); ++i) {
        const auto& b = r.buttons[i];
        json[UserInputDetails::kNames[i]] =
            b ? Json{{"position", VectorJson(b->position)}, {"size", VectorJson(b->size)}, {"currentScaleValue", b->currentScaleValue}}
              : Json(nullptr);
    }
    return json;
}

Json CloudSaveDataUtils::ToJson(const UserSettingsDetails& r) {
    Json json = Json::object();
    // Values are stored by name but held by index, so the order of kNames decides which setting an
    // index means.
    for (size_t i = 0; i < r.values.size(); ++i) json[UserSettingsDetails::kNames[i]] = r.values[i];
    return json;
}

Json CloudSaveDataUtils::ToJson(const UserCharactersRecord& r) {
    return {{"unlockedCharacters", r.unlockedCharacters}, {"currentSelected", r.currentSelected}};
}

Json CloudSaveDataUtils::ToJson(const MyStasMain& r) {
    // Starting from an explicit array keeps an empty history as []. A default-constructed JSON
    // value would be written as null.
    Json list = Json::array();
    for (const MyStatsRecord& s : r.myStatsRecords) list.push_back({{"kills", s.kills}, {"time", s.time}});
    return {{"myStatsRecords", list}};
}

Json CloudSaveDataUtils::ToJson(const DataUpdateStatus_Class& r) {
    // No list and an empty list stay different: null against []. CheckAndApplyDataReset refuses
    // the first as malformed and accepts the second.
    return {{"KeysToReset", r.KeysToReset ? Json(*r.KeysToReset) : Json(nullptr)}, {"ResetTimestamp", r.ResetTimestamp}};
}

std::optional<CloudSaveDataUtils::UserAccountDetails> CloudSaveDataUtils::AccountFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    UserAccountDetails r;
    // The first member of the wrong type rejects the whole record, so no caller sees a mix of
    // stored and initial values.
    if (!Member(json, "appleUserId", r.appleUserId) || !Member(json, "UserFullName", r.UserFullName) ||
        !Member(json, "UserEmailAddress", r.UserEmailAddress)) {
        return std::nullopt;
    }
    return r;
}

std::optional<CloudSaveDataUtils::UserSkillDetails> CloudSaveDataUtils::SkillFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    UserSkillDetails r;
    if (!Member(json, "currentLevel", r.currentLevel) || !Member(json, "totalKills", r.totalKills) ||
        !OptionalText(json, "totalTimeInGame", r.totalTimeInGame) ||
        !OptionalText(json, "longestTimeInGame", r.longestTimeInGame) ||
        !OptionalText(json, "mostKillsInAGame", r.mostKillsInAGame)) {
        return std::nullopt;
    }
    const auto status = json.find("currentLevelMissionStatusRef");
    if (status != json.end() && !status->is_null()) {
        if (!status->is_object()) return std::nullopt;
        // A new flags object is made for the record. The record holds it by shared pointer, so
        // copies of the record share the flags, and a change made through one copy shows in the
        // others.
        auto flags = std::make_shared<currentLevelMissionStatus>();
        for (size_t i = 0; i < currentLevelMissionStatus::kNames.size(); ++i) {
            if (!Member(*status, currentLevelMissionStatus::kNames[i], flags->flags[i])) return std::nullopt;
        }
        r.currentLevelMissionStatusRef = std::move(flags);
    }
    return r;
}

std::optional<CloudSaveDataUtils::UserInputDetails> CloudSaveDataUtils::InputFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    UserInputDetails r;
    for (size_t i = 0; i < r.buttons.size(); ++i) {
        const auto it = json.find(UserInputDetails::kNames[i]);
        // Missing buttons are not an error. They stay unset, and CheckForDataExists later fills
        // them from the HUD.
        if (it == json.end() || it->is_null()) continue;
        if (!it->is_object()) return std::nullopt;
        Button_Pos_Size b;
        if (!VectorFromJson(*it, "position", b.position) || !VectorFromJson(*it, "size", b.size) ||
            !Member(*it, "currentScaleValue", b.currentScaleValue)) {
            return std::nullopt;
        }
        r.buttons[i] = b;
    }
    return r;
}

std::optional<CloudSaveDataUtils::UserSettingsDetails> CloudSaveDataUtils::SettingsFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    UserSettingsDetails r;
    for (size_t i = 0; i < r.values.size(); ++i) {
        // A setting missing from an older or shorter record keeps its initial value; only a value
        // of the wrong type rejects the record.
        if (!Member(json, UserSettingsDetails::kNames[i], r.values[i])) return std::nullopt;
    }
    return r;
}

std::optional<CloudSaveDataUtils::UserCharactersRecord> CloudSaveDataUtils::CharactersFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    UserCharactersRecord r;
    if (!Member(json, "currentSelected", r.currentSelected)) return std::nullopt;
    const auto list = json.find("unlockedCharacters");
    if (list != json.end() && !list->is_null()) {
        if (!list->is_array()) return std::nullopt;
        for (const Json& item : *list) {
            if (!item.is_number_integer()) return std::nullopt;
            r.unlockedCharacters.push_back(item.get<int32_t>());
        }
    }
    return r;
}

std::optional<CloudSaveDataUtils::MyStasMain> CloudSaveDataUtils::StatsFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    MyStasMain r;
    const auto list = json.find("myStatsRecords");
    // An object without a list is a valid record with an empty history, so it is not reported as
    // unreadable.
    if (list == json.end() || list->is_null()) return r;
    if (!list->is_array()) return std::nullopt;
    for (const Json& item : *list) {
        if (!item.is_object()) return std::nullopt;
        MyStatsRecord s;
        if (!Member(item, "kills", s.kills) || !Member(item, "time", s.time)) return std::nullopt;
        r.myStatsRecords.push_back(std::move(s));
    }
    return r;
}

std::optional<CloudSaveDataUtils::DataUpdateStatus_Class> CloudSaveDataUtils::StatusFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    DataUpdateStatus_Class r;
    if (!Member(json, "ResetTimestamp", r.ResetTimestamp)) return std::nullopt;
    // The list stays unset when it is missing or null. One entry that is not a text rejects the
    // whole status, so a reset is never applied from part of a list.
    const auto keys = json.find("KeysToReset");
    if (keys != json.end() && !keys->is_null()) {
        if (!keys->is_array()) return std::nullopt;
        std::vector<std::string> list;
        for (const Json& k : *keys) {
            if (!k.is_string()) return std::nullopt;
            list.push_back(k.get<std::string>());
        }
        r.KeysToReset = std::move(list);
    }
    return r;
}

// ---- Defaults ---------------------------------------------------------------------------------

CloudSaveDataUtils::UserSkillDetails CloudSaveDataUtils::DefaultSkillDetails() {
    UserSkillDetails r;
    // Level 1 is the first real level; CheckForDataExists takes a stored 0 to mean "not set" and
    // raises it to 1.
    r.currentLevel = 1;
    r.currentLevelMissionStatusRef = std::make_shared<currentLevelMissionStatus>();
    // The texts start empty, not null. The next sign-in that finds them so replaces the two time
    // texts with "00:00:00".
    r.totalTimeInGame = r.longestTimeInGame = r.mostKillsInAGame = std::string();
    return r;
}

CloudSaveDataUtils::UserSettingsDetails CloudSaveDataUtils::DefaultSettingsDetails() {
    UserSettingsDetails r;
    // The order must match UserSettingsDetails::kNames, since other code uses the positions
    // directly: Load_UserSettingsData repairs 2 and 3, and CheckForDataExists fills 2 to 7. Each
    // default is half of its setting's constant, except the threshold at position 7, which is 90
    // percent: a constant of 10 gives 5 for the others and 9 there.
    r.values = {GameSettings::LookSensitivity * 0.5f,
                GameSettings::AimSensitivity * 0.5f,
                GameSettings::ControllerLookSensitivityMax * 0.5f,
                GameSettings::ControllerAimSensitivityMax * 0.5f,
                GameSettings::ControllerLookAccelerationMax * 0.5f,
                GameSettings::ControllerHorizontalSensitivityMax * 0.5f,
                GameSettings::ControllerVerticalSensitivityMax * 0.5f,
                GameSettings::ControllerLookAccelerationThreshold * 90.0f / 100.0f,
                GameSettings::backgroundSounds_Volume * 0.5f,
                GameSettings::playerSounds_Volume * 0.5f};
    return r;
}

// The inner braces make a list holding one entry, character 0, and not an empty list; the same
// character is the selected one.
CloudSaveDataUtils::UserCharactersRecord CloudSaveDataUtils::DefaultCharactersRecord() { return {{0}, 0}; }

std::optional<CloudSaveDataUtils::UserInputDetails> CloudSaveDataUtils::DefaultInputDetails() {
    // A hook that is not set and a hook that has no layout to give both end as "no layout", so
    // callers have one case to handle.
    const auto& hook = OnlineContext::Current().hooks.ControlLayout;
    const auto layout = hook ? hook() : std::nullopt;
    if (!layout) return std::nullopt;
    return FillFrom(*layout);
}

// ---- Loads and saves --------------------------------------------------------------------------

void CloudSaveDataUtils::Save_UserName(const std::string& userName) {
    // There is no callback to tell, so the outcome of this save shows up in the log alone.
    SaveChecked(playerName, Json(userName), {});
}

void CloudSaveDataUtils::Load_UserName(LoadDone<std::string> done) {
    // The name is stored as a bare JSON text and not as an object. A stored value of another type,
    // except null, reaches the caller as a failed, unreadable load.
    LoadKey<std::string>(
        playerName, [](const Json& j) { return j.is_string() ? std::optional(j.get<std::string>()) : std::nullopt; }, true,
        [done](Loaded<std::string> loaded, const std::string&) {
            if (loaded.value) bm::Log::Info("playerName value: {0}", *loaded.value);
            else if (!loaded.failed) bm::Log::Info("playerName value does not exist!!");
            else bm::Log::Error("[CloudSave] Loading playerName failed: {0}", loaded.error);
            if (done) done(std::move(loaded));
        });
}

void CloudSaveDataUtils::LoadPublicDataByPlayerId(const std::string& playerId, LoadDone<std::string> done) {
    if (!AuthenticationUtils::isSignedInWithAccount()) {
        NotSignedIn();
        if (done) done({});
        return;
    }
    Services().LoadPublicRecords(playerId, {playerName}).Then([done](bm::ServiceResult<std::map<std::string, bm::CloudRecord>>& result) {
        // A player with no stored name, or with one that is not a text, gives an empty result
        // without the failed flag; that flag is kept for requests that went wrong.
        Loaded<std::string> loaded;
        if (!result.Ok()) {
            loaded.failed = true;
            loaded.error = result.Error();
        } else if (const auto it = result.Value().find(playerName); it != result.Value().end() && it->second.value.is_string()) {
            loaded.value = it->second.value.get<std::string>();
        }
        if (done) done(std::move(loaded));
    });
}

void CloudSaveDataUtils::Save_UserAccountData(const UserAccountDetails& record, SaveDone done) {
    SaveChecked(UserAccountDetailKey, ToJson(record), std::move(done));
}

void CloudSaveDataUtils::Load_UserAccountData(LoadDone<UserAccountDetails> done) {
    LoadLogged<UserAccountDetails>(UserAccountDetailKey, AccountFromJson, [](const UserAccountDetails& r) { return ToJson(r); },
                                   std::move(done));
}

void CloudSaveDataUtils::Save_UserSkillData(const UserSkillDetails& record, SaveDone done) {
    SaveChecked(UserSkillDetailKey, ToJson(record), std::move(done));
}

void CloudSaveDataUtils::Load_UserSkillData(LoadDone<UserSkillDetails> done) {
    LoadLogged<UserSkillDetails>(UserSkillDetailKey, SkillFromJson, [](const UserSkillDetails& r) { return ToJson(r); },
                                 std::move(done));
}

void CloudSaveDataUtils::Save_UserInputData(const UserInputDetails& record, SaveDone done) {
    // Tested before the sign-in, so the caller hears of a bad layout in either state, and the
    // stored layout stays as it was.
    if (!AllFinite(record)) {
        bm::Log::Error("[CloudSave] {0} not saved: a button's layout is not a finite number", UserInputDetailKey);
        Finish(done, std::string("the layout holds a value that is not a finite number"));
        return;
    }
    SaveChecked(UserInputDetailKey, ToJson(record), std::move(done));
}

void CloudSaveDataUtils::Load_UserInputData(LoadDone<UserInputDetails> done) {
    LoadLogged<UserInputDetails>(UserInputDetailKey, InputFromJson, [](const UserInputDetails& r) { return ToJson(r); },
                                 std::move(done));
}

void CloudSaveDataUtils::Save_UserSettingsData(const UserSettingsDetails& record, SaveDone done) {
    if (!AllFinite(record)) {
        bm::Log::Error("[CloudSave] {0} not saved: a setting is not a finite number", UserSettingsDetailKey);
        Finish(done, std::string("the settings hold a value that is not a finite number"));
        return;
    }
    SaveChecked(UserSettingsDetailKey, ToJson(record), std::move(done));
}

void CloudSaveDataUtils::Load_UserSettingsData(LoadDone<UserSettingsDetails> done) {
    LoadKey<UserSettingsDetails>(
        UserSettingsDetailKey, SettingsFromJson, true, [done](Loaded<UserSettingsDetails> loaded, const std::string&) {
            if (loaded.unreadable) {
                bm::Log::Error("Error loading UserSettings: {0}", loaded.error);
                // Clearing the result removes the failed flag too, so an unreadable record looks
                // like an absent one. CheckForDataExists then writes the defaults over it, whereas
                // an unreadable layout, skill or characters record ends its run.
                loaded = {};
            } else if (loaded.value) {
                // Zero look and aim speeds would freeze the controller's camera.
                if ((*loaded.value)[2] == 0.0f) (*loaded.value)[2] = GameSettings::ControllerLookSensitivityMax * 0.5f;
                // The repair changes the loaded copy; nothing is written back from here.
                if ((*loaded.value)[3] == 0.0f) (*loaded.value)[3] = GameSettings::ControllerAimSensitivityMax * 0.5f;
                bm::Log::Info("Loaded UserSettings: {0}", ToJson(*loaded.value).dump());
            } else if (loaded.failed) {
                bm::Log::Error("[CloudSave] Loading {0} failed: {1}", UserSettingsDetailKey, loaded.error);
            }
            if (done) done(std::move(loaded));
        });
}

void CloudSaveDataUtils::Save_UserCharactersData(const UserCharactersRecord& record, SaveDone done) {
    SaveChecked(UserCharacterDetailKey, ToJson(record), std::move(done));
}

void CloudSaveDataUtils::Load_UserCharactersData(LoadDone<UserCharactersRecord> done) {
    LoadLogged<UserCharactersRecord>(UserCharacterDetailKey, CharactersFromJson,
                                     [](const UserCharactersRecord& r) { return ToJson(r); }, std::move(done));
}

void CloudSaveDataUtils::Update_UserCharactersData(std::function<void(UserCharactersRecord&)> change, SaveDone done) {
    if (!AuthenticationUtils::isSignedInWithAccount()) {
        NotSignedIn();
        Finish(done);
        return;
    }
    // Goes through the locked cycle, so a change made on another device between the read and the
    // write is kept. `change` may run again on a newer record after a conflict, so it should work
    // from the record it is given and not from an earlier result.
    ReadModifyWrite<UserCharactersRecord>(
        UserCharacterDetailKey, CharactersFromJson,
        [change](std::optional<UserCharactersRecord>& record) {
            // An absent or unreadable record starts from the defaults, so `change` can count on
            // getting a usable one.
            if (!record) record = DefaultCharactersRecord();
            change(*record);
            return true;
        },
        [](const UserCharactersRecord& r) { return ToJson(r); }, std::move(done), 0);
}

void CloudSaveDataUtils::Save_UserStatsData(const MyStatsRecord& record, SaveDone done) {
    if (!AuthenticationUtils::isSignedInWithAccount()) {
        NotSignedIn();
        Finish(done);
        return;
    }
    // A kill count that is not finite would be written as null and lose its value, so it is
    // refused before the history is read.
    if (!std::isfinite(record.kills)) {
        bm::Log::Error("[CloudSave] {0} not saved: the kill count is not a finite number", MyStats);
        Finish(done, std::string("the kill count is not a finite number"));
        return;
    }
    ReadModifyWrite<MyStasMain>(
        MyStats, StatsFromJson,
        [record](std::optional<MyStasMain>& stats) {
            if (!stats) stats = MyStasMain{};
            stats->myStatsRecords.push_back(record);
            auto& list = stats->myStatsRecords;
            // Keeps the newest records: new ones are added at the end, and the surplus is cut from
            // the front. With a limit of 3, adding a fourth to A, B, C removes A and leaves B, C,
            // D. A longer stored list is brought down to the limit by the same line.
            if (list.size() > kMaxStatsRecords) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kMaxStatsRecords));
            return true;
        },
        [](const MyStasMain& r) { return ToJson(r); }, std::move(done), 0);
}

void CloudSaveDataUtils::Load_UserStatsData(LoadDone<MyStasMain> done) {
    // Held in a variable because it runs either at once or after the services have started.
    const auto load = [done] {
        LoadKey<MyStasMain>(MyStats, StatsFromJson, true, [done](Loaded<MyStasMain> loaded, const std::string&) {
            if (loaded.value) {
                bm::Log::Info("MyStats value: {0}", ToJson(*loaded.value).dump());
            } else if (loaded.unreadable) {
                bm::Log::Error("Deserialization Error: {0}", loaded.error);
                // The flags are cleared here and for failed requests below, so the caller gets an
                // empty result in both cases and learns of the error from the log alone.
                loaded = {};
            } else if (loaded.failed) {
                bm::Log::Error("Cloud Save Error: {0}", loaded.error);
                loaded = {};
            } else {
                bm::Log::Info("MyStats value does not exist!");
            }
            if (done) done(std::move(loaded));
        });
    };
    if (Services().IsInitialized()) {
        load();
        return;
    }
    // The statistics screen can open before the start screen has started the services.
    ServicesInitializer::InitializeServices([load, done](bool started) {
        if (!started) {
            bm::Log::Error("Unexpected Error: {0}", "the online services could not be started");
            // The callback is still answered, with an empty result, so that a waiting caller is
            // not left hanging.
            if (done) done({});
            return;
        }
        load();
    });
}

void CloudSaveDataUtils::Save_PlayerDataUpdateStatus(const DataUpdateStatus_Class& record, SaveDone done) {
    // Goes straight to SaveKey, without the sign-in check of SaveChecked and without a lock. The
    // sign-in run calls this as the last step of a reset.
    SaveKey(DataUpdateStatus, ToJson(record), std::nullopt,
            [record, done](bm::ServiceResult<std::map<std::string, std::string>>& result) {
                if (!result.Ok()) {
                    bm::Log::Error("[CloudSave] Saving {0} failed: {1}", DataUpdateStatus, result.Error());
                    Finish(done, result.Error());
                    return;
                }
                bm::Log::Info("Updated player's last reset timestamp: {0}", record.ResetTimestamp);
                Finish(done);
            });
}

void CloudSaveDataUtils::Load_PlayerDataUpdateStatus(LoadDone<DataUpdateStatus_Class> done) {
    LoadKey<DataUpdateStatus_Class>(DataUpdateStatus, StatusFromJson, false,
                                    [done](Loaded<DataUpdateStatus_Class> loaded, const std::string&) {
                                        if (loaded.failed) {
                                            bm::Log::Error("Failed to load player's Data Update Status: {0}", loaded.error);
                                        }
                                        if (done) done(std::move(loaded));
                                    });
}

void CloudSaveDataUtils::ResetPlayerDataByKey(const std::string& key, SaveDone done) {
    // Branches that write nothing return early. A branch that goes on to the save has to fill this
    // in, because it is dereferenced without a test below.
    std::optional<Json> value;
    if (key == UserInputDetailKey) {
        auto layout = DefaultInputDetails();
        if (!layout) {
            bm::Log::Info("UI Controls screen not found !!!");
            // With no HUD to copy from, the reset stores a layout in which no button is set.
            // CheckForDataExists fills those buttons at a sign-in where the HUD layout is
            // available.
            layout = UserInputDetails{};
        }
        value = ToJson(*layout);
    } else if (key == UserCharacterDetailKey) {
        value = ToJson(DefaultCharactersRecord());
    } else if (key == UserSkillDetailKey) {
        value = ToJson(DefaultSkillDetails());
    } else if (key == UserSettingsDetailKey) {
        value = ToJson(DefaultSettingsDetails());
    } else if (key == MyStats) {
        value = ToJson(MyStasMain{});
    } else if (key == playerName || key == UserAccountDetailKey || key == DataUpdateStatus) {
        // These records keep their values: the reset writes nothing for them.
        bm::Log::Info("Reset {0} for the player.", key);
        Finish(done);
        return;
    } else {
        // An unknown key is not a failure: the other keys of the reset are still handled, and its
        // time stamp can still be saved.
        bm::Log::Warning("Unknown key for reset: {0}", key);
        Finish(done);
        return;
    }
    SaveKey(key, *value, std::nullopt, [key, done](bm::ServiceResult<std::map<std::string, std::string>>& result) {
        if (!result.Ok()) {
            bm::Log::Error("[CloudSave] Resetting {0} failed: {1}", key, result.Error());
            Finish(done, result.Error());
            return;
        }
        bm::Log::Info("Reset {0} for the player.", key);
        Finish(done);
    });
}

// ---- Sign-in initialisation -------------------------------------------------------------------

void CloudSaveDataUtils::InitCloudSaveData(const UserAccountDetails& record, SaveDone done) {
    // The order matters. The reset comes before the check for existing data, so the check
    // completes the records as the reset left them, and mission initialisation is not started from
    // a record about to be reset. A failure in one step skips those after it.
    auto steps = std::make_shared<std::vector<Step>>();
    steps->push_back([record](SaveDone next) { Save_UserAccountData(record, std::move(next)); });
    steps->push_back([](SaveDone next) { CheckAndApplyDataReset(std::move(next)); });
    steps->push_back([](SaveDone next) { CheckForDataExists(std::move(next)); });
    RunSteps(steps, 0, std::move(done));
}

void CloudSaveDataUtils::CheckAndApplyDataReset(SaveDone done) {
    CloudCodeUtils::GetDataUpdateStatus([done](std::optional<DataUpdateStatus_Class> server) {
        if (!server) {
            bm::Log::Info("No reset status found, skipping reset check.");
            // No answer ends this step without a failure, so the sign-in goes on to
            // CheckForDataExists.
            Finish(done);
            return;
        }
        // A status the script got wrong must not stop the player getting the defaults.
        const auto serverTime = bm::UtcTime::ParseIso8601(server->ResetTimestamp);
        // Both parts are needed: without a readable time the reset cannot be compared with the
        // stored one, and without a list there is nothing to say what to reset. An empty list
        // passes; then only the new status is saved.
        if (!server->KeysToReset || !serverTime) {
            bm::Log::Error("[CloudSave] The announced reset status is malformed (keys {0}, time stamp '{1}'); reset skipped",
                           server->KeysToReset ? "present" : "missing", server->ResetTimestamp);
            Finish(done);
            return;
        }
        // The server's status is copied into the callback, because the load finishes after the
        // outer callback has returned.
        Load_PlayerDataUpdateStatus([server = *server, serverTime = *serverTime, done](Loaded<DataUpdateStatus_Class> stored) {
            // An unreadable stored status does not stop here. It goes on with no stored time, and
            // so the reset is applied and the bad status replaced.
            if (stored.failed && !stored.unreadable) {
                Finish(done);  // the next sign-in tries again
                return;
            }
            const auto storedTime = stored.value ? bm::UtcTime::ParseIso8601(stored.value->ResetTimestamp) : std::nullopt;
            // Only a strictly later server time triggers a reset. Stored 12:00 against announced
            // 12:00 does nothing, and 12:01 resets. With no stored time, or one that cannot be
            // parsed, the test is skipped and the reset runs.
            if (storedTime && !(serverTime > *storedTime)) {
                bm::Log::Info("Player data is already up to date with the latest reset.");
                Finish(done);
                return;
            }
            bm::Log::Info("Applying data reset as cloud timestamp is newer.");
            auto steps = std::make_shared<std::vector<Step>>();
            for (const std::string& key : *server.KeysToReset) {
                steps->push_back([key](SaveDone next) { ResetPlayerDataByKey(key, std::move(next)); });
            }
            // The status is saved last on purpose: if resetting a key fails, RunSteps stops before
            // this, the old time stays stored, and the next sign-in applies the whole list again.
            // Resetting a key twice is harmless to the order, since it writes the same kind of
            // start value.
            steps->push_back([server](SaveDone next) { Save_PlayerDataUpdateStatus(server, std::move(next)); });
            RunSteps(steps, 0, done);
        });
    });
}

void CloudSaveDataUtils::CheckForDataExists(SaveDone done) {
    auto steps = std::make_shared<std::vector<Step>>();
    // 1. Control layout: created from the HUD, or completed button by button.
    steps->push_back([](SaveDone next) {
        Load_UserInputData([next](Loaded<UserInputDetails> loaded) {
            // A failed load ends the run and must not be taken for an absent record, or the
            // defaults would overwrite data that could not be read.
            if (loaded.failed) return Finish(next, loaded.error);
            const auto hud = DefaultInputDetails();
            if (!hud) {
                bm::Log::Info("UI Controls screen not found !!!");
                // Without a HUD layout the stored record is left as it is, and the run goes on to
                // the settings.
                return Finish(next);
            }
            if (!loaded.value) return Save_UserInputData(*hud, next);
            UserInputDetails record = *loaded.value;
            bool filled = false;
            for (size_t i = 0; i < record.buttons.size(); ++i) {
                // Only unset buttons are filled, so a button the player has moved keeps its place.
                // If buttons 0 and 1 are stored and 2 is unset, just 2 is copied from the HUD.
                if (!record.buttons[i] && hud->buttons[i]) {
                    record.buttons[i] = hud->buttons[i];
                    filled = true;
                }
            }
            if (filled) return Save_UserInputData(record, next);
            Finish(next);
        });
    });
    // 2. Settings: zero controller fields get their defaults.
    steps->push_back([](SaveDone next) {
        Load_UserSettingsData([next](Loaded<UserSettingsDetails> loaded) {
            if (loaded.failed) return Finish(next, loaded.error);
            const UserSettingsDetails defaults = DefaultSettingsDetails();
            if (!loaded.value) return Save_UserSettingsData(defaults, next);
            UserSettingsDetails record = *loaded.value;
            bool filled = false;
            // Positions 2 to 7 are the controller fields. The touch speeds before them and the
            // volumes after them are left alone, so a volume of 0 stays 0.
            for (size_t i = 2; i <= 7; ++i) {
                if (record[i] == 0.0f) {
                    record[i] = defaults[i];
                    filled = true;
                }
            }
            if (filled) return Save_UserSettingsData(record, next);
            Finish(next);
        });
    });
    // 3. Level and missions.
    steps->push_back([](SaveDone next) {
        Load_UserSkillData([next](Loaded<UserSkillDetails> loaded) {
            if (loaded.failed) return Finish(next, loaded.error);
            MenuUIHandler* menu = MenuUIHandler::Instance;
            if (!loaded.value) {
                // No stored record is what marks a first-time player. The flag is set before the
                // save, so it holds even if the save fails.
                if (menu != nullptr) menu->isGameFirstTimePlaying = true;
                return Save_UserSkillData(DefaultSkillDetails(), [next](const std::optional<std::string>& failure) {
                    // Missions start only after the record has been stored; if the save failed,
                    // the run ends with that failure.
                    if (!failure) MissionManager::StartInitialization();
                    Finish(next, failure);
                });
            }
            UserSkillDetails record = *loaded.value;
            bool changed = false;
            if (record.currentLevel == 0) {
                record.currentLevel = 1;
                changed = true;
            }
            // Works on a copy of the loaded record, and a new flags object with its initial values
            // is attached when none was stored.
            if (!record.currentLevelMissionStatusRef) {
                record.currentLevelMissionStatusRef = std::make_shared<currentLevelMissionStatus>();
                changed = true;
            }
            // Nothing in the record is altered here, but the flag sends it through the save below,
            // and with that through the mission initialisation. A player with no kills yet takes
            // that path at each sign-in.
            if (record.totalKills == 0) changed = true;
            for (auto* text : {&record.totalTimeInGame, &record.longestTimeInGame}) {
                // Null and empty are both replaced, so after a successful save the two time texts
                // hold a readable time.
                if (!*text || (*text)->empty()) {
                    *text = std::string("00:00:00");
                    changed = true;
                }
            }
            if (record.mostKillsInAGame && record.mostKillsInAGame->empty()) changed = true;
            // A complete record is neither written nor followed by a mission initialisation from
            // this step.
            if (!changed) {
                if (menu != nullptr) menu->isGameFirstTimePlaying = false;
                return Finish(next);
            }
            Save_UserSkillData(record, [next](const std::optional<std::string>& failure) {
                if (!failure) MissionManager::StartInitialization();
                // The menu is looked up again and not taken from the pointer above, because it may
                // have gone or been replaced while the save was under way. The flag is cleared
                // whether or not the save succeeded.
                if (MenuUIHandler::Instance != nullptr) MenuUIHandler::Instance->isGameFirstTimePlaying = false;
                Finish(next, failure);
            });
        });
    });
    // 4. Characters.
    steps->push_back([](SaveDone next) {
        Load_UserCharactersData([next](Loaded<UserCharactersRecord> loaded) {
            if (loaded.failed) return Finish(next, loaded.error);
            // The characters record is created when absent but not repaired; a stored one is
            // accepted as it was read.
            if (!loaded.value) return Save_UserCharactersData(DefaultCharactersRecord(), next);
            Finish(next);
        });
    });
    RunSteps(steps, 0, std::move(done));
}

}  // namespace game
