// Missions and levels against a real backend: the level-2 scenario from the first list to the
// reward and the next level, texts, the reset at a death, updates during a save, a failed
// level-up save, overlapping initialisations, and the configuration readers.
#include "game/online/CloudSaveDataUtils.h"
#include "game/online/LocalMissionLoader.h"
#include "game/online/MissionManager.h"
#include "game/online/tests/OnlineFixture.h"
#include "services/backend/SqliteStore.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace game {
namespace {

using testing::Json;
using testing::SentRequest;
using Records = CloudSaveDataUtils;

// Plays missions through the manager and compares three views of the result: the rows it would
// show, its fields in memory and the records in the store. The fixture stands in for the game's
// HUD and menus through hooks that read, clear or count. A test writes the player records and the
// level configuration first, initialises the manager, and then feeds it counters. Saves run
// asynchronously, so the helpers wait for the manager's busy flags before anything stored is read.
Json Level(int level, const Json& targets, int character) {
    return {{"level", level}, {"missions", targets}, {"rewards", {{"Character", character}}}};
}

class MissionTest : public testing::OnlineFixture {
protected:
    // The base set-up comes first because the hooks are placed on its context, and all hooks are
    // in place before the manager wakes.
    void SetUp() override {
        OnlineFixture::SetUp();
        context_->hooks.TrackedMissions = [this] { return hud_.values; };
        context_->hooks.ClearTrackedMissions = [this] { hud_ = Missions{}; };
        context_->hooks.SetCharacterUnlockLevel = [this](int position, int level) {
            // Accepts positions 0 to 5 only and answers false for others, so the map holds nothing
            // but valid unlocks.
            if (position < 0 || position >= 6) return false;
            unlockLevels_[position] = level;
            return true;
        };
        context_->hooks.HandleMissionComplete = [this] { ++completions_; };
        context_->hooks.SetupMissionDataPanel = [this] { ++panelRefreshes_; };
        manager_.Awake();
    }

    // Player at stored level 1 with the configuration of levels 2 and 3.
    void Prepare(const std::vector<Json>& levels) {
        // All records have to be in the store before Initialize, which is when the manager takes
        // in the player's level and the configuration.
        SignInGuestOnly();
        Store("UserSkillData", Records::ToJson(Records::DefaultSkillDetails()));
        Store("UserCharacterData", Records::ToJson(Records::DefaultCharactersRecord()));
        PutOperator("missions", {{"MissionConfigData", Json(levels)}});
        Initialize();
    }
    void Initialize() {
        manager_.InitializeMissions();
        // A failed assertion here leaves only this helper; the calling test goes on and will fail
        // at its own checks.
        ASSERT_TRUE(RunUntil([&] { return !manager_.IsInitializing(); }));
    }
    void Track(const std::map<std::string, int>& counters) {
        // Values are totals, not increments, and names left out keep their last value, so an empty
        // map sends the same counters again. A name must be a known mission, since its position is
        // used as an index without a check.
        for (const auto& [name, value] : counters) hud_[static_cast<size_t>(Missions::PositionOf(name))] = value;
        manager_.UpdateProgress(hud_);
        // Waits for the save to end, so that reading the store afterwards sees its outcome.
        ASSERT_TRUE(RunUntil([&] { return !manager_.cloudDataUpdateProcessing; }));
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (const auto& row : manager_.MissionListRows()) rows.push_back((row.Status ? "[x] " : "[ ] ") + row.MissionText);
        return rows;
    }

    MissionManager manager_;
    Missions hud_;
    std::map<int, int> unlockLevels_;
    int completions_ = 0;
    int panelRefreshes_ = 0;
};

TEST_F(MissionTest, LevelTwoFromItsListToTheRewardAndTheNextLevel) {
    // Level 2 is listed twice and the first entry counts: the target is 3, not 9, and the reward
    // is character 4.
    Prepare({Level(2, {{"WalkForward", 3}, {"Kills", 1}}, 4), Level(2, {{"WalkForward", 9}}, 0),
             Level(3, {{"ClickJump", 2}, {"StayAlive", 5}}, 0)});
    EXPECT_EQ(manager_.CurrentPlayerLevel, 2);
    EXPECT_EQ(manager_.GetLevel(), 2);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[ ] Walk Forward (0/3)", "[ ] Kills (0/1)"}));
    // Rewards count characters from one and positions from zero, so character 4 unlocks position
    // 3, at level 2. The zero used for the other levels means no reward.
    EXPECT_EQ(unlockLevels_, (std::map<int, int>{{3, 2}}));

    Track({{"WalkForward", 1}});
    // The 24 missions without a target are done at the first update, and stored.
    const Json flags = Stored("UserSkillData")["currentLevelMissionStatusRef"];
    // There are 26 missions in all; the 24 here and the two with targets make up the full set.
    int set = 0;
    for (const auto& [name, value] : flags.items()) set += value.get<bool>() ? 1 : 0;
    EXPECT_EQ(set, 24);
    EXPECT_FALSE(flags["WalkForward"].get<bool>());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[ ] Walk Forward (1/3)", "[ ] Kills (0/1)"}));

    Track({{"WalkForward", 3}, {"Kills", 1}});
    EXPECT_EQ(completions_, 1);
    EXPECT_EQ(manager_.CurrentPlayerLevel, 3);
    const Json skill = Stored("UserSkillData");
    // The store holds the last level completed and memory the level being played, so the two
    // differ by one: 2 stored, 3 in play.
    EXPECT_EQ(skill["currentLevel"], 2);
    for (const auto& [name, value] : skill["currentLevelMissionStatusRef"].items()) EXPECT_FALSE(value.get<bool>()) << name;
    EXPECT_EQ(Stored("UserCharacterData"), (Json{{"unlockedCharacters", {0, 3}}, {"currentSelected", 0}}));
    // Counted missions show progress from zero up, while Stay Alive shows the time left and so
    // begins at its full five minutes.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[ ] Click Jump (0/2)", "[ ] Stay Alive (05:00)"}));
    EXPECT_GE(panelRefreshes_, 2);
}

TEST_F(MissionTest, TextsDeathsAndCountersThatGoDown) {
    Prepare({Level(2, {{"ClickJump", 2}, {"StayAlive", 5}, {"Kills", 3}}, 0)});
    // Five kills against a target of three read 3/3, as progress is capped at the target. Two of
    // five minutes survived leave 03:00.
    Track({{"ClickJump", 2}, {"StayAlive", 2}, {"Kills", 5}});
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[x] Click Jump (2/2)", "[x] Kills (3/3)", "[ ] Stay Alive (03:00)"}));
    EXPECT_EQ(manager_.SetupMissionData_Text(Missions::kStayAlive), "Stay Alive (03:00)");
    EXPECT_TRUE(manager_.SetupMissionData_Status(Missions::PositionOf("Kills")));

    // A death: unfinished missions start over, finished ones stay ticked.
    hud_[static_cast<size_t>(Missions::PositionOf("ClickJump"))] = 4;
    manager_.ResetMissionProgress();
    EXPECT_EQ(hud_, Missions{});
    EXPECT_EQ(manager_.SetupMissionData_Text(Missions::kStayAlive), "Stay Alive (05:00)");
    EXPECT_EQ(manager_.SetupMissionData_Text(Missions::PositionOf("ClickJump")), "Click Jump (2/2)");
    EXPECT_TRUE(manager_.SetupMissionData_Status(Missions::PositionOf("ClickJump")));

    // Out-of-range positions, negative ones included, answer empty and false.
    for (const int position : {-1, 26, 1000}) {
        // Position 26 is the first past the end, because the missions run from 0 to 25.
        EXPECT_EQ(manager_.SetupMissionData_Text(position), "");
        EXPECT_FALSE(manager_.SetupMissionData_Status(position));
    }
    // The left pair means hours for 90 and minutes for 5, so the text alone does not tell its
    // unit.
    EXPECT_EQ(MissionManager::ConvertMinutesToTime(90), "01:30");
    EXPECT_EQ(MissionManager::ConvertMinutesToTime(5), "05:00");
    // 179.9 s is just short of three minutes; part minutes are dropped, not rounded.
    EXPECT_EQ(MissionManager::ConvertFloatToMinutes(179.9f), 2);
    EXPECT_EQ(MissionManager::FormatMissionName("AssaultRifleKills"), "Assault Rifle Kills");
}

TEST_F(MissionTest, AKillCountThatDropsAddsNothingAndTheNextKillCounts) {
    Prepare({Level(2, {{"Kills", 10}}, 0)});
    Track({{"Kills", 5}});
    // Progress grows by the difference to the last counter seen. The drop from 5 to 0 adds nothing
    // but must move that reference to 0; if it stayed at 5, the next kill would compare 1 with 5
    // and be lost.
    Track({{"Kills", 0}});
    EXPECT_EQ(manager_.SetupMissionData_Text(Missions::PositionOf("Kills")), "Kills (5/10)");
    Track({{"Kills", 1}});
    EXPECT_EQ(manager_.SetupMissionData_Text(Missions::PositionOf("Kills")), "Kills (6/10)");
}

TEST_F(MissionTest, AnUpdateDuringASaveIsCountedByTheNextOne) {
    Prepare({Level(2, {{"WalkForward", 10}}, 0)});
    hud_[0] = 1;
    manager_.UpdateProgress(hud_);
    ASSERT_TRUE(manager_.cloudDataUpdateProcessing);
    hud_[0] = 4;
    manager_.UpdateProgress(hud_);  // deferred: nothing moves, the snapshot included
    EXPECT_EQ(manager_.SetupMissionData_Text(0), "Walk Forward (1/10)");
    ASSERT_TRUE(RunUntil([&] { return !manager_.cloudDataUpdateProcessing; }));
    // Sends the counter 4 again. Compared with the 1 seen at the first update this adds 3 and
    // gives 4; had the deferred call moved the snapshot, the difference would be 0 and the row
    // would stay at 1.
    Track({});
    EXPECT_EQ(manager_.SetupMissionData_Text(0), "Walk Forward (4/10)");
}

TEST_F(MissionTest, AfterAFailedLevelUpSaveTheNextSaveWritesTheLevelFromMemory) {
    Prepare({Level(2, {{"WalkForward", 1}}, 2), Level(3, {{"ClickJump", 5}}, 0)});
    // Set only after Prepare, so that the set-up is stored normally. It fails just the posts that
    // mention the skill record and leaves the other requests alone.
    transport_->FailWhen([](const SentRequest& r) {
        return r.method == "POST" && r.body.dump().find("UserSkillData") != std::string::npos;
    });
    Track({{"WalkForward", 1}});
    EXPECT_EQ(manager_.CurrentPlayerLevel, 3);
    EXPECT_EQ(Stored("UserSkillData")["currentLevel"], 1);  // the level-up did not reach the store
    transport_->FailWhen({});

    // One of five jumps does not finish the level, yet this update saves because the missions
    // without a target become done. The stored level has to come from memory, 3 less 1, and not
    // from the 1 still in the store.
    Track({{"ClickJump", 1}});
    const Json skill = Stored("UserSkillData");
    EXPECT_EQ(skill["currentLevel"], 2);  // level 2 done: a restart plays level 3, not level 2 again
    EXPECT_FALSE(skill["currentLevelMissionStatusRef"]["ClickJump"].get<bool>());
    EXPECT_TRUE(skill["currentLevelMissionStatusRef"]["Kills"].get<bool>());
    // Character 2 is position 1, next to position 0 that the default record already has.
    EXPECT_EQ(Stored("UserCharacterData")["unlockedCharacters"], (Json{0, 1}));
}

TEST_F(MissionTest, OverlappingInitialisationsRunOneAfterTheOther) {
    SignInGuestOnly();
    Store("UserSkillData", Records::ToJson(Records::DefaultSkillDetails()));
    PutOperator("missions", {{"MissionConfigData", Json::array({Level(2, {{"Kills", 1}}, 0)})}});
    manager_.InitializeMissions();
    manager_.InitializeMissions();
    manager_.InitializeMissions();
    ASSERT_TRUE(RunUntil([&] { return !manager_.IsInitializing(); }));
    // Three calls make two requests: the first runs, and the two that come during it share a
    // single follow-up run.
    EXPECT_EQ(SentTo("/v1/scripts/Missions_DataManagement").size(), 2u);
    // The follow-up run has to replace the lists of the first; appending would leave two entries
    // in each.
    EXPECT_EQ(manager_.missions.size(), 1u);
    EXPECT_EQ(manager_.missionProgress.size(), 1u);
}

TEST_F(MissionTest, AMalformedLevelIsLeftOutAndAMissingLevelLogs) {
    SignInGuestOnly();
    Store("UserSkillData", Records::ToJson(Records::DefaultSkillDetails()));
    {
        // The inner block closes this store before the manager initialises.
        bm::services::SqliteStore store(settings_.databasePath);
        store.PutOperatorData("qa", "missions",
                              Json{{"MissionConfigData", {{{"level", 2}, {"missions", {{"Kills", 1}}}},  // no rewards
                                                          {{"level", "three"}, {"missions", Json::object()}, {"rewards", Json::object()}},
                                                          Level(5, {{"Kills", 2}}, 0)}}}
                                  .dump(),
                              now_.load());
    }
    bm::LogCapture log;
    Initialize();
    // One line for each bad entry: the one without rewards and the one whose level is text. A bad
    // entry does not take the valid level 5 down with it.
    EXPECT_EQ(log.Count("malformed"), 2u);
    ASSERT_EQ(manager_.missions.size(), 1u);
    EXPECT_EQ(manager_.missions[0].level, 5);
    // The player is due level 2, which was among the entries left out, so there is nothing to list
    // even though another level was loaded.
    EXPECT_TRUE(manager_.MissionListRows().empty());
    EXPECT_TRUE(log.Contains("Level data for 2 does not exist!"));
}

TEST(LocalMissionLoaderTest, ReadsTheFileAndRefusesWhatIsNotAConfiguration) {
    // The process id keeps test runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("bm-missions-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the loader reads it. Each call replaces the earlier contents.
    const auto write = [&](const std::string& text) { std::ofstream(dir / LocalMissionLoader::jsonFileName) << text; };
    bm::LogCapture log;
    std::filesystem::remove(dir / LocalMissionLoader::jsonFileName);
    EXPECT_TRUE(LocalMissionLoader::LoadLocalMissionConfig(dir).MissionConfigData.empty());
    EXPECT_TRUE(log.Contains("Local mission config file not found at: "));

    // Valid JSON without the expected key gives an empty configuration and a log line. Text that
    // is not JSON at all throws, as checked at the end, so callers have both outcomes to deal
    // with.
    write(R"({"Other": 1})");
    EXPECT_TRUE(LocalMissionLoader::LoadLocalMissionConfig(dir).MissionConfigData.empty());
    EXPECT_TRUE(log.Contains("Local mission JSON is invalid or empty."));

    write(Json{{"MissionConfigData", Json::array({Level(2, {{"WalkForward", 3}}, 1)})}}.dump());
    const auto config = LocalMissionLoader::LoadLocalMissionConfig(dir);
    ASSERT_EQ(config.MissionConfigData.size(), 1u);
    // WalkForward is mission 0; targets are read by name and kept by position.
    EXPECT_EQ(config.MissionConfigData[0].missions[0], 3);
    EXPECT_EQ(config.MissionConfigData[0].rewards.Character, 1);

    write("{not json");
    EXPECT_THROW(LocalMissionLoader::LoadLocalMissionConfig(dir), nlohmann::json::parse_error);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace game
