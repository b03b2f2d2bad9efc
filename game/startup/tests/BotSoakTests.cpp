// Bots alone on a dedicated server: twenty of them on the beach map for two simulated minutes
// travel along their paths, meet their targets, kill with finishing moves and come back, and are
// never stuck in one place for long; the run leaves a top-down picture of the navigation mesh with
// every bot's track and current path.
#include "engine/core/LogCapture.h"
#include "engine/nav/NavDebugImage.h"
#include "game/match/NavAgentSystem.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/startup/tests/BotServer.h"
#include "game/world/NavAgentComponent.h"
#include "game/world/NavAgentDifficultyComponent.h"
#include "game/world/WaypointBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace game::testing {
namespace {

constexpr int kBots = 20;
constexpr float kSeconds = 120.0f;
constexpr float kStuckSeconds = 10.0f;
constexpr float kStuckRadius = 1.0f;  // metres a bot must leave to count as moving

struct Track {
    bm::Entity character;  // the bot's current character; a respawn makes a new one
    bm::float3 anchor{};   // where the bot was when it last moved
    float anchorTime = 0.0f;
    float longestStill = 0.0f;
    float travelled = 0.0f;
    bool engaged = false;  // has stood within its fire distance of a target with no path left
    bm::Entity lastDead;   // the last character seen dead, counted once
    std::vector<std::vector<bm::float3>> trails;  // one per character
};

// One run for the whole suite: two simulated minutes of twenty bots, watched every frame.
class BotSoak : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bm::LogCapture log;
        BotServer bots(std::filesystem::path(BM_SOURCE_DIR) / "content", Map::BeachMap, kBots);
        ready_ = bots.Ready();
        if (!ready_) return;
        bm::World& server = bots.Server();
        tracks_.clear();
        deaths_ = finisherDeaths_ = spawns_ = 0;
        const int frames = static_cast<int>(kSeconds / BotServer::kStep);
        for (int frame = 0; frame <= frames; ++frame) {
            const float now = static_cast<float>(frame) * BotServer::kStep;
            for (const BotServer::BotCharacter& bot : bots.BotCharacters()) Watch(server, bot, now, frame);
            if (frame < frames) BotServer::StepAll();
        }
        finisherDeaths_ = log.Count("[Server] Player Is Dead!");
        for (const bm::LogLine& line : log.Lines())
            spawns_ += line.text.find("[Server] Character spawned for Bot") != std::string::npos ? 1 : 0;
        WritePicture(server, bots);
    }

    static void Watch(bm::World& server, const BotServer::BotCharacter& bot, float now, int frame) {
        Track& track = tracks_[bot.networkId];
        const bm::float3 position = server.GetComponent<bm::LocalTransform>(bot.character).Position;
        const bool alive = !server.GetComponent<Health>(bot.character).IsDead();
        if (!alive && track.lastDead != bot.character) {
            track.lastDead = bot.character;
            ++deaths_;
        }
        // A new character, a death, or a celebration or finishing move starts the clock anew.
        const ThirdPersonCharacterControl control = server.GetComponent<ThirdPersonCharacterControl>(bot.character);
        if (track.character != bot.character) track.trails.emplace_back();
        if (track.character != bot.character || !alive || control.IsDancing || control.IsInFinisherState ||
            glm::distance(position, track.anchor) > kStuckRadius) {
            track.character = bot.character;
            track.anchor = position;
            track.anchorTime = now;
        }
        track.longestStill = std::max(track.longestStill, now - track.anchorTime);
        if (frame % 30 == 0) {
            std::vector<bm::float3>& trail = track.trails.back();
            if (!trail.empty()) track.travelled += glm::distance(trail.back(), position);
            trail.push_back(position);
        }

        const NavAgentComponent agent = server.GetComponent<NavAgentComponent>(bot.player);
        if (alive && server.Exists(agent.targetEntity) && server.GetBuffer<WaypointBuffer>(bot.player).Length() == 0 &&
            server.HasComponent<bm::LocalTransform>(agent.targetEntity)) {
            const float fireDistance = server.GetComponent<NavAgentDifficultyComponent>(bot.player).distanceToFire;
            const bm::float3 target = server.GetComponent<bm::LocalTransform>(agent.targetEntity).Position;
            if (glm::distance(position, target) < fireDistance) track.engaged = true;
        }
    }

    // Each character's track, then each bot's path as it stands, over the mesh the server uses.
    static void WritePicture(bm::World& server, BotServer& bots) {
        const NavAgentSystem* nav = server.GetExistingSystem<NavAgentSystem>();
        if (nav == nullptr || nav->NavMeshInUse() == nullptr) return;
        static constexpr uint32_t kColours[] = {0xE03020, 0x2060E0, 0xE0C020, 0x20C060, 0xC040C0, 0x20C0C0, 0xF08020, 0x8040F0};
        std::vector<bm::NavDebugPath> paths;
        size_t colour = 0;
        for (const auto& [id, track] : tracks_) {
            for (const auto& trail : track.trails) paths.push_back({trail, kColours[colour % std::size(kColours)]});
            ++colour;
        }
        for (const BotServer::BotCharacter& bot : bots.BotCharacters()) {
            bm::NavDebugPath path{{server.GetComponent<bm::LocalTransform>(bot.character).Position}, 0xFFFFFF};
            const auto waypoints = server.GetBuffer<WaypointBuffer>(bot.player);
            for (int i = 0; i < waypoints.Length(); ++i) path.points.push_back(waypoints[i].wayPoint);
            if (path.points.size() >= 2) paths.push_back(std::move(path));
        }
        pictureWritten_ = bm::NavDebugImage::WritePng(kPicture, *nav->NavMeshInUse(), paths);
    }

    static inline const std::string kPicture = std::string(BM_BINARY_DIR) + "/bot_paths_BeachMap.png";
    static inline bool ready_ = false;
    static inline std::map<int32_t, Track> tracks_;
    static inline size_t deaths_ = 0;
    static inline size_t finisherDeaths_ = 0;
    static inline size_t spawns_ = 0;
    static inline bool pictureWritten_ = false;
};

TEST_F(BotSoak, TwentyBotsTravelMeetKillAndRespawn) {
    ASSERT_TRUE(ready_);
    ASSERT_EQ(tracks_.size(), static_cast<size_t>(kBots));
    int engaged = 0;
    for (const auto& [id, track] : tracks_) {
        SCOPED_TRACE(id);
        EXPECT_GT(track.travelled, 20.0f);
        engaged += track.engaged ? 1 : 0;
    }
    EXPECT_GE(engaged, kBots / 2);
    // Shots and finishing moves kill; the dead come back at the spawn points.
    EXPECT_GT(deaths_, 0u);
    EXPECT_GT(finisherDeaths_, 0u);
    EXPECT_GT(spawns_, static_cast<size_t>(kBots));
    std::printf("[ soak     ] %zu deaths (%zu by finishers), %zu spawns of %d bots\n", deaths_, finisherDeaths_, spawns_, kBots);
    EXPECT_TRUE(pictureWritten_) << kPicture;
}

// Nothing holds a bot in one spot: a press lasts one step, a victim goes when its attacker does,
// and a bot up close stands to strike rather than circling its target.
TEST_F(BotSoak, NoBotStandsStillForMoreThanTenSeconds) {
    ASSERT_TRUE(ready_);
    for (const auto& [id, track] : tracks_) {
        SCOPED_TRACE(id);
        EXPECT_LE(track.longestStill, kStuckSeconds);
    }
}

}  // namespace
}  // namespace game::testing
