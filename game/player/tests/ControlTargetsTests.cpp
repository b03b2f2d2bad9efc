// The player control steps run on the workers only while no camera, weapon or character is written
// by two players, and notice at once when a target starts or stops being shared: a shared target
// ends with the last player's write in query order, as one thread leaves it.
#include "PlayerFixture.h"

#include "engine/ecs/Jobs.h"

#include <vector>

namespace game::testing {
namespace {

class ControlTargetsTest : public PlayerFixture {
protected:
    void SetUp() override {
        bm::Jobs::SetWorkerCount(8);
        PlayerFixture::SetUp();
        // More players than one job takes, so sharers land in different jobs.
        for (int i = 0; i < 80; ++i) rigs.push_back(AddPlayer(bm::float3(float(i % 10) * 2.0f, 0.02f, float(i / 10) * 2.0f)));
    }
    void TearDown() override { bm::Jobs::SetWorkerCount(0); }

    // Each player looks and walks its own way, so the last writer of a shared target shows.
    void TickWithInputs() {
        for (size_t i = 0; i < rigs.size(); ++i) {
            ThirdPersonPlayerInputs inputs;
            inputs.CameraLookInput = bm::float2(float(i) + 1.0f, 0.0f);
            inputs.MoveInput = bm::float2(0.0f, float(i) / float(rigs.size()));
            world.SetComponent(rigs[i].Player, inputs);
        }
        Tick();
    }
    void Control(const PlayerRig& rig, const bm::Entity character, const bm::Entity camera) {
        ThirdPersonPlayer player = world.GetComponent<ThirdPersonPlayer>(rig.Player);
        player.ControlledCharacter = character;
        player.ControlledCamera = camera;
        world.SetComponent(rig.Player, player);
    }
    bool VariableExclusive() const { return static_cast<const ThirdPersonPlayerVariableStepControlSystem*>(variableControl)->TargetsExclusive(); }
    bool FixedExclusive() const { return static_cast<const ThirdPersonPlayerFixedStepControlSystem*>(fixedControl)->TargetsExclusive(); }

    std::vector<PlayerRig> rigs;
};

TEST_F(ControlTargetsTest, SharingIsNoticedWhenItStartsAndWhenItEnds) {
    const PlayerRig& first = rigs.front();
    const PlayerRig& last = rigs.back();
    struct Step {
        const char* what;
        bm::Entity lastCharacter, lastCamera;
        bool variableExclusive, fixedExclusive;
    };
    const Step steps[] = {
        {"every player alone", last.Character, last.Camera, true, true},
        {"the last player takes the first's camera", last.Character, first.Camera, false, true},
        {"it gives the camera back", last.Character, last.Camera, true, true},
        {"the last player takes the first's character", first.Character, last.Camera, true, false},
        {"it takes both", first.Character, first.Camera, false, false},
        {"it takes neither", last.Character, last.Camera, true, true},
    };
    for (const Step& step : steps) {
        Control(last, step.lastCharacter, step.lastCamera);
        // Twice: the second update finds the targets as the first left them.
        for (int round = 0; round < 2; ++round) {
            TickWithInputs();
            EXPECT_EQ(VariableExclusive(), step.variableExclusive) << step.what << ", update " << round;
            EXPECT_EQ(FixedExclusive(), step.fixedExclusive) << step.what << ", update " << round;
            if (!step.variableExclusive) {
                EXPECT_EQ(world.GetComponent<OrbitCameraControl>(first.Camera).LookDegreesDelta.x, float(rigs.size()))
                    << step.what << ": the last player's look";
            }
            if (!step.fixedExclusive) {
                EXPECT_EQ(world.GetComponent<ThirdPersonCharacterControl>(first.Character).MoveAxisValue.y,
                          float(rigs.size() - 1) / float(rigs.size()))
                    << step.what << ": the last player's move";
            }
        }
    }
}

TEST_F(ControlTargetsTest, SharedWeaponsAndNewPlayersAreNoticed) {
    TickWithInputs();
    ASSERT_TRUE(VariableExclusive());
    // Two characters holding one grenade: both players would write its control.
    const bm::Entity grenade = world.CreateEntity();
    world.AddComponent(grenade, WeaponControl{});
    world.AddComponent(grenade, BaseWeapon{});
    ActiveWeapon held{};
    held.GrenadeEntity = grenade;
    world.SetComponent(rigs[3].Character, held);
    TickWithInputs();
    EXPECT_TRUE(VariableExclusive()) << "one holder is no sharing";
    world.SetComponent(rigs[70].Character, held);
    TickWithInputs();
    EXPECT_FALSE(VariableExclusive());
    world.SetComponent(rigs[70].Character, ActiveWeapon{});
    TickWithInputs();
    EXPECT_TRUE(VariableExclusive());

    // A player who joins with someone else's camera and character.
    const PlayerRig extra = AddPlayer(bm::float3(40.0f, 0.02f, 0.0f));
    Control(extra, rigs[10].Character, rigs[10].Camera);
    TickWithInputs();
    EXPECT_FALSE(VariableExclusive());
    EXPECT_FALSE(FixedExclusive());
    world.DestroyEntity(extra.Player);
    TickWithInputs();
    EXPECT_TRUE(VariableExclusive());
    EXPECT_TRUE(FixedExclusive());
}

}  // namespace
}  // namespace game::testing
