// The spline rider waits until the player has come near the spline, then keeps to the player's
// nearest point of it, facing along the spline, however far the player wanders off.
#include "game/world/client/AmbientZone.h"

#include "game/world/Spline.h"
#include "game/world/client/SplineContainer.h"
#include "game/world/client/tests/AmbientSceneFixture.h"

namespace game {
namespace {

// Runs an AmbientZone through whole frames of a small scene and checks where it leaves its rider,
// then calls its static Follow directly with an empty spline. A test wires the zone's spline
// container and player, moves the player, steps a frame and reads back isFollowingPath and the
// rider's pose. The table of steps runs on one zone without a reset, so each row starts from the
// state the row before it left.
class AmbientZoneTest : public testing_support::AmbientSceneFixture {};

TEST_F(AmbientZoneTest, FollowsTheNearestPointOnceThePlayerHasComeNear) {
    bm::SceneObject& path = Create("Path");
    // The knots lie on the x axis from 0 to 30, so the nearest point is the player's x held to
    // that range: 25 stays 25, and -20 becomes 0.
    for (const float x : {0.0f, 10.0f, 20.0f, 30.0f}) Create("Knot", {x, 0, 0}, &path);
    path.AddBehaviour<SplineContainer>();
    bm::SceneObject& player = Create("Player", {12, 0, 6});
    bm::SceneObject& rider = Create("Rider", {-5, 3, -5});
    AmbientZone& zone = rider.AddBehaviour<AmbientZone>();
    zone.m_SplineContainer = path.GetBehaviour<SplineContainer>();
    zone.Player = &player;

    struct Step {
        const char* what;
        bm::float3 player;
        bool following;
        bm::float3 rider;
    };
    const Step steps[] = {
        {"6 m off the spline: waits where it is", {12, 0, 6}, false, {-5, 3, -5}},
        {"still 1 m off: waits", {12, 0, 1}, false, {-5, 3, -5}},
        {"inside a metre: joins the spline", {12, 0, 0.5f}, true, {12, 0, 0}},
        {"walks on and away: keeps following", {25, 0, 8}, true, {25, 0, 0}},
        {"far behind the start: holds the start", {-20, 0, 3}, true, {0, 0, 0}},
    };
    for (const Step& step : steps) {
        player.SetLocalPosition(step.player);
        Frame();
        EXPECT_EQ(zone.isFollowingPath, step.following) << step.what;
        EXPECT_LT(bm::math::distance(rider.LocalPosition(), step.rider), 0.05f) << step.what;
        if (step.following) {
            EXPECT_GT(bm::math::forward(rider.LocalRotation()).x, 0.99f) << step.what << ": faces along the spline";
        }
    }
}

TEST_F(AmbientZoneTest, DoesNothingWithoutASplineOrAPlayer) {
    bm::SceneObject& rider = Create("Rider", {1, 2, 3});
    AmbientZone& zone = rider.AddBehaviour<AmbientZone>();
    Frame();
    EXPECT_EQ(rider.LocalPosition(), bm::float3(1, 2, 3));
    EXPECT_FALSE(zone.isFollowingPath);

    bool following = false;
    // The flag goes in as false and is read back, so an empty spline must neither succeed nor
    // start the following.
    EXPECT_FALSE(AmbientZone::Follow(Spline{}, {0, 0, 0}, following));
    EXPECT_FALSE(following);
}

}  // namespace
}  // namespace game
