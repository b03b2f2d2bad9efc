// Input into a scenario: a keyboard sequence on synthetic devices becomes the local player's
// command, which reaches the server and moves its character; and the script reader's checks.
#include "engine/input/Keys.h"
#include "engine/input/SyntheticDevices.h"
#include "game/startup/scenario/ScenarioRunner.h"
#include "game/startup/scenario/ScenarioScript.h"
#include "game/player/OwningPlayer.h"
#include "game/ui/PlayerInputHandler.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Drives the one client with a synthetic W key, steps until the character has come to rest, then
// compares three things: the strongest forward input the server saw, how far its character
// travelled, and how closely the client's copy agrees with it.
TEST(ScenarioInput, AKeyboardSequencesCommandReachesTheServerAndMovesTheCharacter) {
    ScenarioOptions options;
    options.contentRoot = std::filesystem::path(BM_SOURCE_DIR) / "content";
    ScenarioRunner runner(options);
    ASSERT_TRUE(runner.Start());

    bm::InputSystem input;
    bm::SyntheticDevices devices(input);
    PlayerInputHandler hud;
    hud.CreateInputActions(input);
    ASSERT_TRUE(hud.Awake());
    const auto start = ScenarioRunner::PositionOf(runner.Server(), runner.ServerCharacter(0));
    ASSERT_TRUE(start);

    // The inputs sit on the player entity, not the character, so each reading goes from the
    // server's character through OwningPlayer to its player.
    const auto serverPlayer = [&] {
        const bm::Entity character = runner.ServerCharacter(0);
        return runner.Server().GetComponent<OwningPlayer>(character).Entity;
    };
    float largestForward = 0.0f;
    const auto frame = [&] {
        // Devices step before the runner, so a key pressed or released ahead of this call counts
        // in the same frame's command.
        devices.Step();
        runner.Frame();
        // The peak is kept because the input eases back after the key is released; a reading at
        // the end would miss it.
        largestForward = std::max(largestForward, runner.Server().GetComponent<ThirdPersonPlayerInputs>(serverPlayer()).MoveInput.y);
    };
    devices.Press(bm::Keys::Letter('w'));
    for (int i = 0; i < 60; ++i) frame();
    devices.Release(bm::Keys::Letter('w'));
    // Half a second without the key lets the character stop and the last commands arrive, or the
    // 0.01 comparison below would measure network delay.
    for (int i = 0; i < 30; ++i) frame();

    EXPECT_GT(largestForward, 0.99f) << "the eased forward command reached the server";
    const auto end = ScenarioRunner::PositionOf(runner.Server(), runner.ServerCharacter(0));
    ASSERT_TRUE(end);
    EXPECT_GT(glm::length(*end - *start), 5.0f);
    const auto client = ScenarioRunner::PositionOf(runner.Client(0), runner.ClientCharacter(0));
    ASSERT_TRUE(client);
    EXPECT_LT(glm::length(*client - *end), 0.01f);
}

TEST(ScenarioScript, StepsAreReadAndBadOnesNamed) {
    std::string error;
    const auto steps = ParseScenarioScript(
        R"([{"from": 0, "to": 60, "move": [0, 1], "sprint": true}, {"client": 1, "from": 10, "to": 20, "jump": true}])", 2, error);
    ASSERT_TRUE(steps) << error;
    ASSERT_EQ(steps->size(), 2u);
    EXPECT_EQ((*steps)[0].inputs.MoveInput, bm::float2(0, 1));
    EXPECT_TRUE((*steps)[0].inputs.SprintHeld);
    EXPECT_EQ((*steps)[1].client, 1);
    EXPECT_TRUE((*steps)[1].inputs.JumpPressed.IsSet());

    struct Bad {
        const char* json;
        const char* says;
    };
    // All rows are read for two clients, so client 2 is one past the last valid index. The move
    // [1, 1] is about 1.41 long, and 5 to 5 covers no frame because `to` is excluded.
    for (const Bad bad : {Bad{"{}", "JSON array"}, Bad{"[1]", "step 0: a step must be an object"},
                          Bad{R"([{"from": 5, "to": 5}])", "to must be after from"},
                          Bad{R"([{"from": 0, "to": 5, "client": 2}])", "client must be 0 to 1"},
                          Bad{R"([{"from": 0, "to": 5, "move": [1, 1]}])", "at most 1 long"},
                          Bad{R"([{"from": -1, "to": 5}])", "from must be 0 to"},
                          Bad{R"([{"from": 0, "to": 5, "sprint": 1}])", "sprint must be true or false"}}) {
        SCOPED_TRACE(bad.json);
        // Cleared for each row, so a message left by the row before cannot satisfy the search
        // below.
        error.clear();
        EXPECT_FALSE(ParseScenarioScript(bad.json, 2, error));
        EXPECT_NE(error.find(bad.says), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace game
