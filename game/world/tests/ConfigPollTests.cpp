// The dedicated server's configuration poll against a real services backend, on engine time:
// one request, then the next 3 s after each answer however many frames run between, and an
// answer that stays pending until the server loop takes it.
#include "engine/content/ContentLibrary.h"
#include "engine/core/Clock.h"
#include "engine/core/Tasks.h"
#include "engine/scene/BehaviourRegistry.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "game/online/GameServerInfo_Data.h"
#include "game/online/tests/OnlineFixture.h"
#include "game/world/ChangeMaterialProperty.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace game {
namespace {

class ConfigPollTest : public testing::OnlineFixture {
protected:
    void SetUp() override {
        OnlineFixture::SetUp();
        startTime_ = bm::Clock::Default().Time();
        // Delays other tests left behind fall due and go, so every pending one here is the poll's.
        bm::Clock::Default().Advance(1e6);
        bm::Tasks::Default().Drain();
        ASSERT_EQ(bm::Tasks::Default().PendingCount(), 0u);
        scenes_ = std::make_unique<bm::SceneManager>(library_, registry_);
        scenes_->CreateScene("Server");
        cycle_ = &scenes_->CreateObject("DayNightCycle").AddBehaviour<ChangeMaterialProperty>();
        const auto service = GameServerInfo_Data::Load();
        ASSERT_TRUE(service.has_value());
        configKey_ = "serverConfig/" + std::to_string(static_cast<int32_t>(service->Data.Map));
    }
    void TearDown() override {
        scenes_.reset();  // the behaviour goes, and its poll with it
        bm::Tasks::Default().Drain();
        bm::Clock::Default().Set(startTime_);
        OnlineFixture::TearDown();
    }
    void PutConfig(int32_t maxBotCount) {
        PutOperator(configKey_, {{"delayBetweenPlayers", 2}, {"maxPlayerAllowed", 40}, {"maxBotCount", maxBotCount},
                                 {"botConfig", testing::Json::array()}});
    }
    size_t Requests() const { return SentTo("/v1/scripts/NewServerGameConfig").size(); }
    // The poll's answer is in once it has scheduled the next request.
    void AwaitAnswer() { ASSERT_TRUE(RunUntil([] { return bm::Tasks::Default().PendingCount() > 0; })); }
    // One frame of engine time; true when it started a request, which is waited for until its
    // answer is in.
    bool Frame(double seconds) {
        bm::Clock::Default().Advance(seconds);
        if (bm::Tasks::Default().Drain() == 0) return false;
        AwaitAnswer();
        return true;
    }

    bm::ContentLibrary library_{std::filesystem::temp_directory_path()};
    bm::BehaviourRegistry registry_;
    std::unique_ptr<bm::SceneManager> scenes_;
    ChangeMaterialProperty* cycle_ = nullptr;
    std::string configKey_;
    double startTime_ = 0.0;
};

TEST_F(ConfigPollTest, TheServerAsksEveryThreeSecondsAndKeepsAnAnswerUntilItIsTaken) {
    SignInServerOnly();
    PutConfig(7);
    cycle_->GetServerGameConfigData();
    AwaitAnswer();
    EXPECT_TRUE(cycle_->DataUpdated);
    EXPECT_EQ(cycle_->m_GameConfigRef.maxBotCount, 7);
    EXPECT_EQ(Requests(), 1u);

    // The server loop takes the answer; a changed configuration arrives with the next request.
    cycle_->DataUpdated = false;
    PutConfig(9);
    std::vector<int> askedOnFrame;
    for (int frame = 1; frame <= 26; ++frame) {
        if (Frame(0.25)) askedOnFrame.push_back(frame);
        if (frame == 12) {
            // Left pending: the next request does not clear it, and its answer is the same.
            EXPECT_TRUE(cycle_->DataUpdated);
            EXPECT_EQ(cycle_->m_GameConfigRef.maxBotCount, 9);
        }
    }
    EXPECT_EQ(askedOnFrame, (std::vector<int>{12, 24}));  // 3 s and 6 s of engine time after the first answer
    EXPECT_EQ(Requests(), 3u);
    EXPECT_TRUE(cycle_->DataUpdated);
    EXPECT_EQ(cycle_->m_GameConfigRef.maxBotCount, 9);
}

TEST_F(ConfigPollTest, AFailedAnswerKeepsTheLastConfigurationAndPollingGoesOn) {
    SignInServerOnly();
    PutConfig(7);
    cycle_->GetServerGameConfigData();
    AwaitAnswer();
    cycle_->DataUpdated = false;
    transport_->FailWhen([](const testing::SentRequest&) { return true; });
    EXPECT_TRUE(Frame(3.0));
    EXPECT_FALSE(cycle_->DataUpdated);
    EXPECT_EQ(cycle_->m_GameConfigRef.maxBotCount, 7);
    transport_->FailWhen(nullptr);
    PutConfig(5);
    EXPECT_TRUE(Frame(3.0));
    EXPECT_TRUE(cycle_->DataUpdated);
    EXPECT_EQ(cycle_->m_GameConfigRef.maxBotCount, 5);
}

}  // namespace
}  // namespace game
