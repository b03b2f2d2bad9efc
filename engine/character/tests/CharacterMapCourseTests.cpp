// The package on the movement course of the city map's real collision geometry: stairs up to a
// ledge, a 30 degree ramp walked, a 50 degree ramp refused, and the drop off the ledge's far side.
#include "CharacterFixture.h"

#include "engine/content/ContentLibrary.h"
#include "engine/physics/PhysicsAuthoring.h"

#include <filesystem>
#include <functional>

namespace bm::testing {
namespace {

class CharacterMapCourseTest : public CharacterFixture {
protected:
    void SetUp() override {
        processor.StepAndSlope.HandleSteps = true;
        processor.StepAndSlope.MaxStepHeight = 0.5f;
        const ContentLibrary library(std::filesystem::path(BM_SOURCE_DIR) / "content");
        ContentDiagnostics diagnostics;
        ASSERT_TRUE(BakeSceneColliders(world, library, "scenes/maps/BigCityMap", diagnostics));
    }
    // Dropped from above so it settles on whatever ground the map has there.
    Entity Place(float x, float z, float above = 1.0f) {
        const Entity e = AddCharacter(float3(x, above, z));
        return e;
    }
};

TEST_F(CharacterMapCourseTest, StairsRampsAndTheLedge) {
    const Entity stairs = Place(12.0f, 16.0f);
    const Entity gentle = Place(12.0f, 21.0f);
    const Entity steep = Place(12.0f, 26.0f);
    const Entity jumper = Place(18.5f, 16.0f, 2.5f);  // on the ledge, 1.5 up
    Run(WalkControl{}, 60);
    for (const Entity e : {stairs, gentle, steep}) {
        ASSERT_TRUE(Body(e).IsGrounded);
        ASSERT_NEAR(Position(e).y, 0.02f, 0.05f) << "the map's ground is at 0 here";
    }
    ASSERT_NEAR(Position(jumper).y, 1.52f, 0.05f);

    WalkControl east = Walk({1, 0, 0});
    for (int i = 0; i < 40; ++i) {
        Step(east);
    }
    // Up the 0.15 stairs and onto the ledge.
    EXPECT_GT(Position(stairs).x, 16.5f);
    EXPECT_NEAR(Position(stairs).y, 1.52f, 0.05f);
    // Up the 30 degree ramp, on it.
    EXPECT_GT(Position(gentle).x, 15.5f);
    EXPECT_NEAR(Position(gentle).y, std::tan(glm::radians(30.0f)) * (Position(gentle).x - 14.0f), 0.3f);
    // The 50 degree ramp stops it at the foot.
    EXPECT_LT(Position(steep).x, 14.0f);
    EXPECT_LT(Position(steep).y, 0.4f);
    // Off the ledge's far side (x = 20) and down to the ground.
    EXPECT_GT(Position(jumper).x, 20.0f);
    for (int i = 0; i < 60; ++i) Step(WalkControl{});
    EXPECT_NEAR(Position(jumper).y, 0.02f, 0.05f);
    EXPECT_TRUE(Body(jumper).IsGrounded);
}

}  // namespace
}  // namespace bm::testing
