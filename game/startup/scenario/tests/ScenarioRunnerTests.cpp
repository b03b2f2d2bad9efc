// Scenarios over real loopback: a scripted path predicted by its client ends where the server has
// it, with and without a lossy, delayed link; another client sees that character interpolated;
// the per-tick dump carries the chosen components of every world.
#include "engine/character/TrackedTransform.h"
#include "engine/net/GhostComponents.h"
#include "game/player/OrbitCamera.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/startup/scenario/ScenarioRunner.h"

#include <gtest/gtest.h>

#include <sstream>

namespace game {
namespace {

std::filesystem::path Content() { return std::filesystem::path(BM_SOURCE_DIR) / "content"; }

ThirdPersonPlayerInputs Move(float x, float y, bool sprint = false) {
    ThirdPersonPlayerInputs inputs;
    inputs.MoveInput = {x, y};
    inputs.SprintHeld = sprint;
    return inputs;
}

// Forward, left, a sprint forward, then standing still long enough to come to rest.
std::vector<ScenarioRunner::ScriptedInput> Path(int client) {
    return {{client, 0, 60, Move(0, 1)}, {client, 60, 120, Move(-1, 0)}, {client, 120, 180, Move(0, 1, true)}, {client, 180, 270, {}}};
}

float Distance(const std::optional<bm::float3>& a, const std::optional<bm::float3>& b) {
    return (a && b) ? glm::length(*a - *b) : 1e9f;
}

struct LinkCase {
    const char* name;
    uint32_t delayMs;
    float lossRate;
};

class ScenarioPrediction : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ScenarioPrediction, AScriptedPathEndsWhereTheServerHasItAndCorrectionsAreCounted) {
    const LinkCase link = GetParam();
    ScenarioOptions options;
    options.contentRoot = Content();
    options.conditions.delayMs = link.delayMs;  // each way: twice this added to the round trip
    options.conditions.lossRate = link.lossRate;
    options.conditions.seed = 7;
    ScenarioRunner runner(options);
    ASSERT_TRUE(runner.Start());
    // A second for the client's clock to settle on the link's round trip.
    runner.Frames(60);
    const auto start = ScenarioRunner::PositionOf(runner.Server(), runner.ServerCharacter(0));
    runner.SetScript(Path(0));
    ASSERT_TRUE(runner.RunUntil([&] { return runner.ScriptDone(); }, 400));
    // The server is behind the client by the round trip: let it run the last commands.
    runner.Frames(30);

    const auto server = ScenarioRunner::PositionOf(runner.Server(), runner.ServerCharacter(0));
    const auto client = ScenarioRunner::PositionOf(runner.Client(0), runner.ClientCharacter(0));
    ASSERT_TRUE(server && start);
    EXPECT_GT(Distance(server, start), 20.0f) << "the path moved the character on the server";
    EXPECT_LT(Distance(client, server), 0.01f);

    const ScenarioRunner::PredictionReport report = runner.Prediction(0);
    RecordProperty("corrected_ticks", report.correctedTicks);
    RecordProperty("compared_ticks", report.comparedTicks);
    std::printf("[ %s ] %d of %d snapshot ticks corrected (largest error %.4f m); %d ticks ran before their command; relay dropped %llu of %llu\n",
                link.name, report.correctedTicks, report.comparedTicks, static_cast<double>(report.largestError), report.lateCommandTicks,
                static_cast<unsigned long long>(runner.RelayStats().dropped),
                static_cast<unsigned long long>(runner.RelayStats().dropped + runner.RelayStats().forwarded));
    EXPECT_GT(report.comparedTicks, 100);
    // Without loss the client predicts what the server computes: a stray tick just over the 1 mm
    // line can happen on a loaded machine, a real misprediction is larger or repeats. A machine
    // too loaded to keep the frames to the link's clock can deliver a command after the server ran
    // its tick; the server then rightly differs from the prediction, and only the end matters.
    if (link.lossRate == 0.0f && report.lateCommandTicks == 0) {
        EXPECT_LE(report.correctedTicks, 1);
        EXPECT_LT(report.largestError, 0.005f);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ScenarioPrediction,
                         ::testing::Values(LinkCase{"100ms_round_trip", 50, 0.0f}, LinkCase{"100ms_round_trip_2pc_loss", 50, 0.02f}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ScenarioRunner, AnotherClientSeesTheCharacterInterpolatedAndFollowingTheServer) {
    ScenarioOptions options;
    options.contentRoot = Content();
    options.clients = 2;
    ScenarioRunner runner(options);
    ASSERT_TRUE(runner.Start());
    ASSERT_TRUE(runner.RunUntil([&] { return !runner.RemoteCharacter(1, 0).IsNull(); }, 300));
    const bm::Entity remote = runner.RemoteCharacter(1, 0);
    // Not predicted there: it only shows snapshot values.
    EXPECT_FALSE(runner.Client(1).HasComponent<bm::PredictedGhost>(remote));

    runner.SetScript({{0, 0, 60, Move(0, 1)}, {0, 60, 150, {}}});
    float largestLag = 0.0f;
    while (!runner.ScriptDone()) {
        runner.Frame();
        if (runner.ScriptFrame() < 60) {
            const auto server = ScenarioRunner::PositionOf(runner.Server(), runner.ServerCharacter(0));
            largestLag = std::max(largestLag, Distance(ScenarioRunner::PositionOf(runner.Client(1), remote), server));
        }
    }
    EXPECT_GT(largestLag, 0.0f) << "shown from an earlier snapshot than the server's latest";
    EXPECT_LT(largestLag, 2.0f) << "but not left far behind";
    EXPECT_LT(Distance(ScenarioRunner::PositionOf(runner.Client(1), remote),
                       ScenarioRunner::PositionOf(runner.Server(), runner.ServerCharacter(0))),
              0.01f);
}

TEST(ScenarioRunner, LocalFieldsOfPredictedEntitiesSurviveRollbacks) {
    ScenarioOptions options;
    options.contentRoot = Content();
    ScenarioRunner runner(options);
    ASSERT_TRUE(runner.Start());
    bm::World& client = runner.Client(0);
    const bm::Entity camera = client.GetComponent<ThirdPersonPlayer>(runner.ClientPlayer(0)).ControlledCamera;
    ASSERT_TRUE(client.HasComponent<bm::PredictedGhost>(camera));
    client.GetComponentRW<OrbitCamera>(camera).MaxDistance = 123.0f;  // a tuning value only this client has
    const uint32_t before = client.GetComponent<bm::PredictedGhost>(camera).AppliedTick.TickIndexForValidTick();

    runner.SetScript({{0, 0, 60, Move(0, 1)}});
    runner.Frames(60);
    const OrbitCamera after = client.GetComponent<OrbitCamera>(camera);
    EXPECT_GT(client.GetComponent<bm::PredictedGhost>(camera).AppliedTick.TickIndexForValidTick(), before + 30)
        << "snapshots kept rolling the camera back";
    EXPECT_EQ(after.MaxDistance, 123.0f);
}

TEST(ScenarioRunner, TheDumpWritesOneLinePerWorldTickWithTheChosenComponents) {
    ScenarioOptions options;
    options.contentRoot = Content();
    ScenarioRunner runner(options);
    ASSERT_TRUE(runner.Start());
    std::ostringstream out;
    runner.DumpEachTick(&out, {"TrackedTransform", "NoSuchComponent"});
    runner.Frames(10);
    runner.DumpEachTick(nullptr, {});
    runner.Frames(2);

    std::map<std::string, std::vector<uint32_t>> ticks;
    std::istringstream lines(out.str());
    bool sawCharacter = false;
    for (std::string text; std::getline(lines, text);) {
        const nlohmann::json line = nlohmann::json::parse(text);
        ticks[line.at("world").get<std::string>()].push_back(line.at("tick").get<uint32_t>());
        for (const nlohmann::json& entity : line.at("entities")) {
            ASSERT_TRUE(entity.contains("TrackedTransform")) << text;
            const nlohmann::json& pos = entity["TrackedTransform"]["CurrentFixedRateTransform"]["pos"];
            sawCharacter |= pos.is_array() && pos.size() == 3;
        }
    }
    EXPECT_TRUE(sawCharacter);
    ASSERT_EQ(ticks.size(), 2u) << "the server and the client, not the local world";
    for (const auto& [world, seen] : ticks) {
        SCOPED_TRACE(world);
        EXPECT_GE(seen.size(), 8u);
        EXPECT_LE(seen.size(), 10u);
        for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
    }
}

}  // namespace
}  // namespace game
