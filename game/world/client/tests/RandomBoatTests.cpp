// Cruising boats stay on the water and within their circle, give or take the turning circle
// they need to come about once they have crossed it.
#include "game/world/client/RandomBoat.h"

#include "game/world/client/tests/AmbientSceneFixture.h"

namespace game {
namespace {

class RandomBoatTest : public testing_support::AmbientSceneFixture {};

TEST_F(RandomBoatTest, NeverStraysMuchPastItsRadius) {
    struct Case {
        float speed;
        float turnSpeed;
        uint32_t seed;
    };
    const Case cases[] = {{5.0f, 90.0f, 1u}, {5.0f, 90.0f, 77u}, {8.0f, 180.0f, 5u}, {2.0f, 45.0f, 9u}};
    for (const Case& c : cases) {
        bm::SceneObject& boat = Create("Boat", {30, 2, -4});
        RandomBoat& script = boat.AddBehaviour<RandomBoat>();
        script.cruisingSpeed = c.speed;
        script.turnSpeed = c.turnSpeed;
        script.movementRadius = 10.0f;
        script.constantYValue = 2.0f;
        script.random = bm::Random(c.seed);

        // A boat that keeps steering for points inside the circle overshoots it by at most the
        // diameter of its turning circle.
        const float turningRadius = c.speed / bm::math::radians(c.turnSpeed);
        const float bound = 10.0f + 2.0f * turningRadius + c.speed * kFrame;
        float farthest = 0.0f;
        bool leftTheWater = false;
        for (int frame = 0; frame < 60 * 120; ++frame) {
            Frame();
            farthest = std::max(farthest, bm::math::distance(boat.LocalPosition(), script.centerPoint));
            leftTheWater |= boat.LocalPosition().y != 2.0f;
        }
        EXPECT_EQ(script.centerPoint, bm::float3(30, 2, -4));
        EXPECT_LE(farthest, bound) << "speed " << c.speed << ", turn " << c.turnSpeed;
        EXPECT_GT(farthest, 5.0f) << "the boat cruises rather than circling its start";
        EXPECT_FALSE(leftTheWater);
        scenes.Destroy(boat);
        scenes.FlushDestroyed();
    }
}

TEST_F(RandomBoatTest, HeadsBackToTheCentreOnceOutside) {
    bm::SceneObject& boat = Create("Boat");
    RandomBoat& script = boat.AddBehaviour<RandomBoat>();
    Frame();
    boat.SetLocalPosition({0, 0, 25});
    script.Cruise(kFrame, kFrame);
    EXPECT_LT(bm::math::distance(script.randomDirection, bm::float3(0, 0, -1)), 1e-5f);
}

}  // namespace
}  // namespace game
