// Replicated characters on a client stand where their tracked pose says, and a predicted one takes
// it only when it is back at its snapshot.
#include "engine/character/CharacterSystems.h"
#include "engine/character/TrackedTransform.h"
#include "engine/ecs/Ecs.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"

#include <gtest/gtest.h>

#include <optional>

namespace bm {
namespace {

// Runs the placement system once over a client world and checks which entities end at their
// current fixed-rate pose. The first test builds a fresh world for each row of its table, holding
// one ghost whose own position and tracked position differ on all three axes, so a pose taken or
// kept wrongly shows on each of them. The second test leaves out GhostInstance and expects the
// entity to stay where it was put.
TEST(TrackedTransformGhostPlacement, ClientGhostsTakeTheTrackedPoseInterpolatedAlwaysPredictedOnlyAtTheirSnapshot) {
    struct Case {
        const char* name;
        std::optional<bm::PredictedGhost> predicted;  // none: an interpolated ghost
        bool placed;
    };
    // With ticks 40 and 40 the tracked pose is taken; with 40 and 43 the ghost keeps its own. A
    // default PredictedGhost, given neither tick, must keep its own too.
    const Case cases[] = {
        {"interpolated", std::nullopt, true},
        {"predicted, just rolled back", bm::PredictedGhost{bm::NetworkTick(40), bm::NetworkTick(40)}, true},
        {"predicted, ahead of its snapshot", bm::PredictedGhost{bm::NetworkTick(40), bm::NetworkTick(43)}, false},
        {"predicted, no snapshot yet", bm::PredictedGhost{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bm::World world("ClientWorld", bm::WorldFlags::Game | bm::WorldFlags::Client);
        auto& system = world.GetOrCreateSystem<bm::TrackedTransformGhostPlacementSystem>();
        const bm::Entity ghost = world.CreateEntity();
        const bm::float3 own(1.0f, 0.04f, 2.0f);
        world.AddComponent(ghost, bm::LocalTransform::FromPosition(own));
        bm::TrackedTransform tracked;
        tracked.CurrentFixedRateTransform.pos = bm::float3(12.0f, 0.5f, -3.0f);
        tracked.CurrentFixedRateTransform.rot = glm::angleAxis(1.0f, bm::float3(0.0f, 1.0f, 0.0f));
        world.AddComponent(ghost, tracked);
        world.AddComponent(ghost, bm::GhostInstance{});
        if (c.predicted) world.AddComponent(ghost, *c.predicted);

        system.Update();
        const bm::LocalTransform& t = world.GetComponent<bm::LocalTransform>(ghost);
        const bm::float3 expected = c.placed ? tracked.CurrentFixedRateTransform.pos : own;
        EXPECT_FLOAT_EQ(t.Position.x, expected.x);
        EXPECT_FLOAT_EQ(t.Position.y, expected.y);
        EXPECT_FLOAT_EQ(t.Position.z, expected.z);
        // The dot of two unit quaternions is the cosine of half the angle between them, and abs is
        // needed because q and -q are the same rotation. A ghost left alone still has no rotation
        // against the tracked 1 radian, which gives cos(0.5), about 0.878, far outside the
        // tolerance around 1.
        EXPECT_NEAR(std::abs(glm::dot(t.Rotation, tracked.CurrentFixedRateTransform.rot)), c.placed ? 1.0f : std::cos(0.5f), 1e-5f);
    }
}

// The tracked pose is left at its default, so a system that ignored the missing GhostInstance
// would move the platform away from x = 5.
TEST(TrackedTransformGhostPlacement, EntitiesThatAreNotGhostsKeepTheirOwnPose) {
    bm::World world("ClientWorld", bm::WorldFlags::Game | bm::WorldFlags::Client);
    auto& system = world.GetOrCreateSystem<bm::TrackedTransformGhostPlacementSystem>();
    // A client-side moving platform tracks itself; it is not a replicated ghost.
    const bm::Entity platform = world.CreateEntity();
    world.AddComponent(platform, bm::LocalTransform::FromPosition(bm::float3(5.0f, 0.0f, 0.0f)));
    world.AddComponent(platform, bm::TrackedTransform{});
    system.Update();
    EXPECT_FLOAT_EQ(world.GetComponent<bm::LocalTransform>(platform).Position.x, 5.0f);
}

}  // namespace
}  // namespace bm
