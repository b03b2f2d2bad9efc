// Mission progress, the level-up and the mission texts.
#include "game/online/MissionManager.h"

#include "engine/core/Log.h"
#include "game/online/CloudCodeUtils.h"
#include "game/online/OnlineContext.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace game {

// Rebuilds per-level mission progress from the cloud skill record and the mission configuration,
// then turns rising counters into completion flags, cloud saves and level-ups. InitializeMissions
// fills the model, UpdateProgress adds gains to the current level, and a change goes through
// CheckAndUpdateProgressWithCloudSave, which ends in SaveRecord or LevelUp. UpdateProgress does
// nothing during an initialisation or a cloud update, so each way out of those must clear its busy
// flag. Progress and record can point at the same status object. Cloud callbacks hold a copy of
// alive_ and test it before touching the manager.
MissionManager* MissionManager::Instance = nullptr;

namespace {

using Status = CloudSaveDataUtils::currentLevelMissionStatus;

// The flags are declared in another order than the counters; they meet by name, looked up once.
const std::array<size_t, Missions::kCount>& FlagIndexByPosition() {
    // Built on the first call and kept. The indexes start at zero, so a counter name without a
    // matching flag name would land on flag 0; the two name lists must agree.
    static const std::array<size_t, Missions::kCount> cache = [] {
        std::array<size_t, Missions::kCount> index{};
        for (size_t i = 0; i < Missions::kCount; ++i) {
            for (size_t f = 0; f < Status::kNames.size(); ++f) {
                if (std::string_view(Status::kNames[f]) == Missions::kNames[i]) index[i] = f;
            }
        }
        return index;
    }();
    return cache;
}

// Without the hook all counters read as 0.
Missions TrackedCounters() {
    const auto& hook = OnlineContext::Current().hooks.TrackedMissions;
    Missions m;
    if (hook) m.values = hook();
    return m;
}

void RunHook(const std::function<void()>& hook) {
    if (hook) hook();
}

}  // namespace

// The callbacks' copies of the pointer keep the bool itself alive, so a late answer can still read
// false here after the manager is gone.
MissionManager::~MissionManager() {
    *alive_ = false;
    if (Instance == this) Instance = nullptr;
}

bool MissionManager::Awake() {
    if (Instance != nullptr && Instance != this) return false;
    Instance = this;
    return true;
}

void MissionManager::StartInitialization() {
    if (Instance != nullptr) Instance->InitializeMissions();
}

// Creates a missing status object, so the pointer returned is never null. The position is not
// checked and must be below Missions::kCount.
bool* MissionManager::FlagOf(MissionProgress& progress, size_t position) const {
    if (!progress.currentLevelMissionStatusRef) progress.currentLevelMissionStatusRef = std::make_shared<Status>();
    return &progress.currentLevelMissionStatusRef->flags[FlagIndexByPosition()[position]];
}

// ---- Initialisation ---------------------------------------------------------------------------

void MissionManager::InitializeMissions() {
    if (initializing_) {
        // Several calls during one run collapse into a single rerun.
        initializeAgain_ = true;
        return;
    }
    initializing_ = true;
    // Emptied before the load, so until the answers arrive lookups by level find nothing and the
    // texts come back empty.
    missions.clear();
    missionProgress.clear();
    const std::shared_ptr<bool> alive = alive_;
    CloudSaveDataUtils::Load_UserSkillData([this, alive](CloudSaveDataUtils::Loaded<CloudSaveDataUtils::UserSkillDetails> loaded) {
        if (!*alive) return;
        // Without a record the model stays empty, while CurrentPlayerLevel and playerSkillsRecords
        // keep their former values.
        if (!loaded.value) {
            FinishInitialization();
            return;
        }
        playerSkillsRecords = std::move(*loaded.value);
        if (!playerSkillsRecords.currentLevelMissionStatusRef) playerSkillsRecords.currentLevelMissionStatusRef = std::make_shared<Status>();
        // The record stores the level below the one being played: a stored 0 means the player is
        // on level 1. SaveRecord subtracts the 1 again. This must be set before
        // ApplyConfiguration, which compares entries with it.
        CurrentPlayerLevel = playerSkillsRecords.currentLevel + 1;
        CloudCodeUtils::GetMissionConfig([this, alive](std::optional<CloudCodeResponse_MissionConfigData> config) {
            if (!*alive) return;
            ApplyConfiguration(config);
            FinishInitialization();
        });
    });
}

void MissionManager::ApplyConfiguration(const std::optional<CloudCodeResponse_MissionConfigData>& config) {
    if (!config) {
        bm::Log::Error("Mission Config Data not found!");
    } else {
        missions = config->MissionConfigData;
        for (const MissionConfigData& entry : missions) {
            if (missionProgress.count(entry.level) != 0) continue;  // the first object of a level wins
            MissionProgress progress;
            for (size_t i = 0; i < Missions::kCount; ++i) {
                // Collects only the positions that have a target; MissionListRows builds its rows
                // from them.
                if (entry.missions[i] > 0) progress.missionCount.push_back(static_cast<int32_t>(i));
            }
            // The current level takes the record's own status object, so its saved flags count at
            // once and a flag set through either is seen in both. Other levels start with flags of
            // their own.
            progress.currentLevelMissionStatusRef =
                entry.level == CurrentPlayerLevel ? playerSkillsRecords.currentLevelMissionStatusRef : std::make_shared<Status>();
            missionProgress.emplace(entry.level, std::move(progress));
        }
    }
    // Also reached without a configuration, when missions is still empty and the loop does
    // nothing.
    const auto& unlock = OnlineContext::Current().hooks.SetCharacterUnlockLevel;
    for (const MissionConfigData& entry : missions) {
        if (entry.rewards.Character <= 0 || !unlock) continue;
        // Rewards are stored as position plus one, so a reward of 3 unlocks table position 2 at
        // this entry's level.
        if (!unlock(entry.rewards.Character - 1, entry.level)) {
            bm::Log::Warning("[Missions] Level {0} rewards character {1}, which is not in the character table", entry.level,
                             entry.rewards.Character - 1);
        }
    }
}

void MissionManager::FinishInitialization() {
    // Cleared before the held call is started; otherwise InitializeMissions would see a run in
    // progress and merely hold itself again.
    initializing_ = false;
    if (initializeAgain_) {
        initializeAgain_ = false;
        InitializeMissions();
    }
}

// ---- Progress ---------------------------------------------------------------------------------

void MissionManager::UpdateProgress(const Missions& current) {
    // Returning here leaves lastTrackedMissionsData alone, so counts gained meanwhile show up as
    // gain in the next call that gets through.
    if (cloudDataUpdateProcessing || initializing_) return;
    MissionProgress* progress = GetProgressByLevel(CurrentPlayerLevel);
    const MissionConfigData* config = GetMissionByLevel(CurrentPlayerLevel);
    if (progress == nullptr || config == nullptr) return;
    bool changed = false;
    for (size_t i = 0; i < Missions::kCount; ++i) {
        // Taken in 64 bits so that the difference of two int32 counters cannot overflow.
        const int64_t gain = static_cast<int64_t>(current[i]) - lastTrackedMissionsData[i];
        const int32_t target = config->missions[i];
        int32_t& done = progress->CurrentMissionTrack[i];
        if (gain > 0 && done < target) {
            // Progress stops at the target: with 8 done, a target of 10 and a counter going from 4
            // to 7, the gain of 3 gives 11, which is stored as 10.
            done = static_cast<int32_t>(std::min<int64_t>(done + gain, target));
            changed = true;
        }
        bool* flag = FlagOf(*progress, i);
        // A kind with target 0 passes at once with 0 done, so kinds the level doesn't ask for get
        // their flag too and don't hold up the level-up.
        if (done >= target && !*flag) {
            *flag = true;
            changed = true;
        }
        // Moves even when the counter fell. After a drop from 12 to 0 the gain of -12 is ignored
        // and counting goes on from 0.
        lastTrackedMissionsData[i] = current[i];
    }
    // The cloud is contacted only when progress or a flag moved, not on every call.
    if (changed) CheckAndUpdateProgressWithCloudSave();
}

void MissionManager::CheckAndUpdateProgressWithCloudSave() {
    if (cloudDataUpdateProcessing) return;
    // Set before the load starts and held until EndCloudUpdate, across the load, a possible reward
    // and the save. A return that skipped EndCloudUpdate would stop all later progress.
    cloudDataUpdateProcessing = true;
    const std::shared_ptr<bool> alive = alive_;
    CloudSaveDataUtils::Load_UserSkillData([this, alive](CloudSaveDataUtils::Loaded<CloudSaveDataUtils::UserSkillDetails> loaded) {
        if (!*alive) return;
        if (loaded.failed) {
            bm::Log::Error("Cloud save update failed: {0}", loaded.error);
            EndCloudUpdate();
            return;
        }
        if (!loaded.value) {
            bm::Log::Error("User Skills Data not Found!");
            EndCloudUpdate();
            return;
        }
        // Takes the stored record afresh, so its other members are written back as last read; the
        // flags and the level are then replaced from memory.
        playerSkillsRecords = std::move(*loaded.value);
        MissionProgress* progress = GetProgressByLevel(CurrentPlayerLevel);
        if (progress == nullptr) {
            EndCloudUpdate();
            return;
        }
        // Called only for its side effect: it creates the status object if missing, which the
        // AllSet call below dereferences.
        FlagOf(*progress, 0);
        playerSkillsRecords.currentLevelMissionStatusRef = progress->currentLevelMissionStatusRef;
        // LevelUp takes over the duty of ending the update, as does SaveRecord.
        if (progress->currentLevelMissionStatusRef->AllSet()) {
            LevelUp(alive);
            return;
        }
        SaveRecord(alive);
    });
}

void MissionManager::LevelUp(std::shared_ptr<bool> alive) {
    bm::Log::Info("All missions for Level {0} are complete!", CurrentPlayerLevel);
    const MissionConfigData* config = GetMissionByLevel(CurrentPlayerLevel);
    const int32_t reward = config != nullptr ? config->rewards.Character : 0;
    // Runs directly when there is no reward, otherwise only once the character has been stored.
    // The level therefore never advances past a reward whose save failed.
    const auto afterReward = [this, alive] {
        if (!*alive) return;
        const OnlineContext& context = OnlineContext::Current();
        RunHook(context.hooks.HandleMissionComplete);
        // Must come before CurrentPlayerLevel is raised, since it looks up progress by that level
        // and is meant for the finished one.
        ResetMissionProgress();
        MissionProgress* finished = GetProgressByLevel(CurrentPlayerLevel);
        // The reset has just linked the finished level to the record's completed flags. A new
        // object replaces both, so the next level isn't saved with those flags set.
        auto fresh = std::make_shared<Status>();
        if (finished != nullptr) finished->currentLevelMissionStatusRef = fresh;
        playerSkillsRecords.currentLevelMissionStatusRef = fresh;
        // Finishing level 3 makes this 4, and SaveRecord then stores 3.
        CurrentPlayerLevel += 1;
        SaveRecord(alive);
    };
    if (reward < 1) {
        afterReward();
        return;
    }
    // Unlocked, not selected; adding an index already there changes nothing, so a replayed level
    // never grants twice.
    const int32_t character = reward - 1;
    CloudSaveDataUtils::Update_UserCharactersData(
        [character](CloudSaveDataUtils::UserCharactersRecord& record) {
            auto& list = record.unlockedCharacters;
            if (std::find(list.begin(), list.end(), character) == list.end()) list.push_back(character);
        },
        [this, alive, afterReward](const std::optional<std::string>& failure) {
            if (!*alive) return;
            if (failure) {
                bm::Log::Error("Cloud save update failed: {0}", *failure);
                // Level and flags stay as they were, so a later
                // CheckAndUpdateProgressWithCloudSave can try the level-up again.
                EndCloudUpdate();
                return;
            }
            afterReward();
        });
}

void MissionManager::SaveRecord(std::shared_ptr<bool> alive) {
    // The level comes from memory, not from the record just read: after a level-up whose save
    // failed, the stored level is behind and must not be written back with the new level's flags.
    playerSkillsRecords.currentLevel = CurrentPlayerLevel - 1;
    CloudSaveDataUtils::Save_UserSkillData(playerSkillsRecords, [this, alive](const std::optional<std::string>& failure) {
        if (!*alive) return;
        if (failure) {
            bm::Log::Error("Cloud save update failed: {0}", *failure);
        } else {
            // Runs while the update still counts as busy, so an UpdateProgress called from this
            // hook returns without effect.
            RunHook(OnlineContext::Current().hooks.SetupMissionDataPanel);
        }
        EndCloudUpdate();
    });
}

void MissionManager::EndCloudUpdate() { cloudDataUpdateProcessing = false; }

void MissionManager::ResetMissionProgress() {
    MissionProgress* progress = GetProgressByLevel(CurrentPlayerLevel);
    if (progress == nullptr) return;
    // Clears the counts but not the flags: the status object is taken over from the record, and
    // LevelUp swaps in an empty one afterwards.
    progress->CurrentMissionTrack = Missions{};
    if (!playerSkillsRecords.currentLevelMissionStatusRef) playerSkillsRecords.currentLevelMissionStatusRef = std::make_shared<Status>();
    progress->currentLevelMissionStatusRef = playerSkillsRecords.currentLevelMissionStatusRef;
    // Read before the hook clears the counters, so what was tracked up to now is not credited as
    // new gain.
    lastTrackedMissionsData = TrackedCounters();
    RunHook(OnlineContext::Current().hooks.ClearTrackedMissions);
    bm::Log::Info("Progress reset for level {0}. Last tracked values updated.", CurrentPlayerLevel);
}

// ---- Queries and texts ------------------------------------------------------------------------

int32_t MissionManager::GetLevel() const {
    // Gives 0, not CurrentPlayerLevel, when the configuration has no entry for the level.
    const MissionConfigData* entry = GetMissionByLevel(CurrentPlayerLevel);
    return entry != nullptr ? entry->level : 0;
}

// The first entry of a level wins, as in ApplyConfiguration. The pointer goes stale once missions
// is cleared or replaced, so don't keep it across an initialisation.
const MissionConfigData* MissionManager::GetMissionByLevel(int32_t level) const {
    for (const MissionConfigData& entry : missions) {
        if (entry.level == level) return &entry;
    }
    return nullptr;
}

MissionProgress* MissionManager::GetProgressByLevel(int32_t level) {
    const auto it = missionProgress.find(level);
    return it != missionProgress.end() ? &it->second : nullptr;
}

std::string MissionManager::SetupMissionData_Text(int32_t position) {
    const MissionConfigData* config = GetMissionByLevel(CurrentPlayerLevel);
    if (config == nullptr) {
        bm::Log::Error("Level data for {0} does not exist!", CurrentPlayerLevel);
        return {};
    }
    MissionProgress* progress = GetProgressByLevel(CurrentPlayerLevel);
    if (progress == nullptr) {
        bm::Log::Error("Progress data for {0} does not exist!", CurrentPlayerLevel);
        return {};
    }
    if (position < 0 || position >= static_cast<int32_t>(Missions::kCount)) {
        bm::Log::Warning("Invalid mission index {0} for level {1}.", position, CurrentPlayerLevel);
        return {};
    }
    const size_t i = static_cast<size_t>(position);
    const int32_t target = config->missions[i];
    const int32_t done = progress->CurrentMissionTrack[i];
    const bool flag = *FlagOf(*progress, i);
    // The two timed kinds show the time left: target 90 with 20 done leaves 70, shown as "Stay
    // Alive (01:10)". Once flagged they show the full target.
    if (i == Missions::kStayAlive || i == Missions::kBeachCityTime) {
        const int32_t minutes = flag ? target : std::max(target - done, 0);
        return FormatMissionName(Missions::kNames[i]) + " (" + ConvertMinutesToTime(minutes) + ")";
    }
    // The flag overrides the count because counts restart at 0 on initialisation while flags come
    // from the record. A finished target of 10 still reads 10/10.
    return fmt::format("{0} ({1}/{2})", FormatMissionName(Missions::kNames[i]), flag ? target : done, target);
}

bool MissionManager::SetupMissionData_Status(int32_t position) {
    MissionProgress* progress = GetProgressByLevel(CurrentPlayerLevel);
    if (GetMissionByLevel(CurrentPlayerLevel) == nullptr || progress == nullptr) return false;
    if (position < 0 || position >= static_cast<int32_t>(Missions::kCount)) {
        bm::Log::Warning("Mission index {0} out of range for level {1}.", position, CurrentPlayerLevel);
        return false;
    }
    return *FlagOf(*progress, static_cast<size_t>(position));
}

std::vector<PooledMissionEntry_Data> MissionManager::MissionListRows() {
    std::vector<PooledMissionEntry_Data> rows;
    MissionProgress* progress = GetProgressByLevel(CurrentPlayerLevel);
    if (GetMissionByLevel(CurrentPlayerLevel) == nullptr || progress == nullptr) {
        bm::Log::Error("Level data for {0} does not exist!", CurrentPlayerLevel);
        return rows;
    }
    const std::vector<int32_t> positions = progress->missionCount;
    for (const int32_t position : positions) {
        std::string text = SetupMissionData_Text(position);
        // An empty text means the lookup failed and was logged, so the row is dropped.
        if (text.empty()) continue;
        rows.emplace_back(SetupMissionData_Status(position), std::move(text));
    }
    return rows;
}

int32_t MissionManager::ConvertFloatToMinutes(float seconds) {
    // NaN, infinities and negative times all give 0. Part minutes are dropped: 59.9 seconds is 0
    // and 125 is 2.
    if (!std::isfinite(seconds) || seconds <= 0.0f) return 0;
    const double minutes = std::floor(static_cast<double>(seconds) / 60.0);
    // Capped before the cast, because converting a double beyond int32 range is undefined.
    return minutes >= 2'147'483'647.0 ? 2'147'483'647 : static_cast<int32_t>(minutes);
}

std::string MissionManager::ConvertMinutesToTime(int32_t minutes) {
    minutes = std::max(minutes, 0);
    // Below an hour the minutes come first, so 45 gives "45:00"; from 60 on the hours do, so 75
    // gives "01:15".
    if (minutes < 60) return fmt::format("{0:02}:00", minutes);
    return fmt::format("{0:02}:{1:02}", minutes / 60, minutes % 60);
}

std::string MissionManager::FormatMissionName(std::string_view memberName) {
    std::string shown;
    for (size_t i = 0; i < memberName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(memberName[i]);
        // A space goes in only where a capital follows a small letter: "AssaultRifleKills" becomes
        // "Assault Rifle Kills", and a run of capitals stays together. The unsigned char casts
        // matter, as isupper and islower are undefined for negative values.
        if (i > 0 && std::isupper(c) && std::islower(static_cast<unsigned char>(memberName[i - 1]))) shown += ' ';
        shown += memberName[i];
    }
    return shown;
}

}  // namespace game
