// Missions and levels: the mission configuration and the player's skill record, the in-memory
// progress of each level, the advance from the HUD's tracked counters, the completion flags in the
// cloud record, and the level-up with its reward character. The mission list rows and texts too.
#pragma once

#include "game/online/CloudSaveDataUtils.h"
#include "game/online/Missions.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

struct MissionProgress {
    Missions CurrentMissionTrack;
    std::shared_ptr<CloudSaveDataUtils::currentLevelMissionStatus> currentLevelMissionStatusRef;
    std::vector<int32_t> missionCount;  // positions, ascending, of the kinds with a target above 0
};

// One row of a mission list.
struct PooledMissionEntry_Data {
    bool Status = false;
    std::string MissionText;
    PooledMissionEntry_Data() = default;
    PooledMissionEntry_Data(bool status, std::string text) : Status(status), MissionText(std::move(text)) {}
};

class MissionManager {
public:
    // The one manager; set by Awake while empty.
    static MissionManager* Instance;

    MissionManager() = default;
    ~MissionManager();
    MissionManager(const MissionManager&) = delete;
    MissionManager& operator=(const MissionManager&) = delete;

    // Becomes Instance unless another manager already is; false then.
    bool Awake();
    // InitializeMissions of Instance, when there is one.
    static void StartInitialization();

    // Rebuilds the model from the skill record and the configuration. A call while one runs is
    // held and runs once that one is over, so two never interleave.
    void InitializeMissions();
    void UpdateProgress(const Missions& currentProgress);
    void CheckAndUpdateProgressWithCloudSave();
    void ResetMissionProgress();

    int32_t GetLevel() const;
    const MissionConfigData* GetMissionByLevel(int32_t level) const;
    MissionProgress* GetProgressByLevel(int32_t level);
    std::string SetupMissionData_Text(int32_t position);
    bool SetupMissionData_Status(int32_t position);
    // The rows every mission list shows for the current level; empty (and logged) without one.
    std::vector<PooledMissionEntry_Data> MissionListRows();

    static int32_t ConvertFloatToMinutes(float seconds);
    static std::string ConvertMinutesToTime(int32_t minutes);
    static std::string FormatMissionName(std::string_view memberName);

    int32_t CurrentPlayerLevel = 0;
    std::vector<MissionConfigData> missions;
    std::map<int32_t, MissionProgress> missionProgress;
    CloudSaveDataUtils::UserSkillDetails playerSkillsRecords = CloudSaveDataUtils::DefaultSkillDetails();
    bool cloudDataUpdateProcessing = false;
    Missions lastTrackedMissionsData;

    bool IsInitializing() const { return initializing_; }

private:
    void FinishInitialization();
    void ApplyConfiguration(const std::optional<CloudCodeResponse_MissionConfigData>& config);
    void LevelUp(std::shared_ptr<bool> alive);
    void SaveRecord(std::shared_ptr<bool> alive);
    void EndCloudUpdate();
    bool* FlagOf(MissionProgress& progress, size_t position) const;

    bool initializing_ = false;
    bool initializeAgain_ = false;
    // Cleared when the manager goes, so answers that arrive later touch nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace game
