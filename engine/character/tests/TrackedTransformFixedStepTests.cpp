// The fixed step's tracked poses: each simulated entity moves its current pose to the previous
// one and takes its transform, and the tick's end takes the transform again; what is not
// simulated (a ghost whose simulate tag is off or absent) keeps its poses. An entity's first step
// takes its transform for both poses.
#include "engine/character/CharacterSystems.h"
#include "engine/character/TrackedTransform.h"
#include "engine/ecs/Ecs.h"
#include "engine/net/GhostComponents.h"

#include <gtest/gtest.h>

namespace bm {
namespace {

TEST(TrackedTransformFixedStep, SimulatedEntitiesShiftTheirPosesAndOthersKeepThem) {
    enum class Kind { Plain, GhostSimulated, GhostNotSimulated, GhostWithoutTag };
    struct Case {
        const char* name;
        Kind kind;
        bool simulated;
    };
    const Case cases[] = {
        {"not a ghost", Kind::Plain, true},
        {"ghost with its simulate tag on", Kind::GhostSimulated, true},
        {"ghost with its simulate tag off", Kind::GhostNotSimulated, false},
        {"ghost without a simulate tag", Kind::GhostWithoutTag, false},
    };
    World world("ServerWorld", WorldFlags::Game | WorldFlags::Server);
    auto& fixed = world.GetOrCreateSystem<TrackedTransformFixedSimulationSystem>();
    auto& end = world.GetOrCreateSystem<TrackedTransformFixedSimulationEndSystem>();
    const RigidTransform before{glm::quat(1, 0, 0, 0), float3(-1.0f, 0.0f, 0.0f)};
    const RigidTransform current{glm::quat(1, 0, 0, 0), float3(-2.0f, 0.0f, 0.0f)};
    // Several of each kind, so the archetypes hold mixed chunks of them.
    std::vector<std::pair<Entity, const Case*>> entities;
    for (int copy = 0; copy < 3; ++copy) {
        for (const Case& c : cases) {
            const Entity e = world.CreateEntity();
            world.AddComponent(e, LocalTransform::FromPosition(float3(float(copy), float(entities.size()), 0.0f)));
            world.AddComponent(e, TrackedTransform{current, before, true});
            if (c.kind != Kind::Plain) world.AddComponent(e, GhostInstance{});
            if (c.kind == Kind::GhostSimulated || c.kind == Kind::GhostNotSimulated) {
                world.AddComponent<Simulate>(e);
                world.SetEnabled<Simulate>(e, c.kind == Kind::GhostSimulated);
            }
            entities.push_back({e, &c});
        }
    }
    fixed.Update();
    for (const auto& [e, c] : entities) {
        SCOPED_TRACE(c->name);
        const TrackedTransform& t = world.GetComponent<TrackedTransform>(e);
        const float3 own = world.GetComponent<LocalTransform>(e).Position;
        EXPECT_EQ(t.PreviousFixedRateTransform.pos, c->simulated ? current.pos : before.pos);
        EXPECT_EQ(t.CurrentFixedRateTransform.pos, c->simulated ? own : current.pos);
    }
    // The tick moved everyone on; its end takes the new transform, the previous pose stays.
    for (const auto& [e, c] : entities) {
        LocalTransform t = world.GetComponent<LocalTransform>(e);
        t.Position.z = 7.0f;
        world.SetComponent(e, t);
    }
    end.Update();
    for (const auto& [e, c] : entities) {
        SCOPED_TRACE(c->name);
        const TrackedTransform& t = world.GetComponent<TrackedTransform>(e);
        EXPECT_EQ(t.CurrentFixedRateTransform.pos.z, c->simulated ? 7.0f : 0.0f);
        EXPECT_EQ(t.PreviousFixedRateTransform.pos, c->simulated ? current.pos : before.pos);
    }
}

TEST(TrackedTransformFixedStep, AnEntitysFirstStepTakesItsTransformForBothPoses) {
    World world("ServerWorld", WorldFlags::Game | WorldFlags::Server);
    auto& fixed = world.GetOrCreateSystem<TrackedTransformFixedSimulationSystem>();
    // Made with the default poses at the origin, then put somewhere else before its first step.
    const Entity e = world.CreateEntity();
    world.AddComponent(e, LocalTransform::FromPosition(float3(120.0f, 3.0f, -40.0f)));
    world.AddComponent(e, TrackedTransform{});
    fixed.Update();
    const TrackedTransform first = world.GetComponent<TrackedTransform>(e);
    EXPECT_EQ(first.PreviousFixedRateTransform.pos, float3(120.0f, 3.0f, -40.0f));
    EXPECT_EQ(first.CurrentFixedRateTransform.pos, float3(120.0f, 3.0f, -40.0f));
    // From then on, steps shift as ever.
    world.GetComponentRW<LocalTransform>(e).Position.x = 121.0f;
    fixed.Update();
    const TrackedTransform second = world.GetComponent<TrackedTransform>(e);
    EXPECT_EQ(second.PreviousFixedRateTransform.pos, float3(120.0f, 3.0f, -40.0f));
    EXPECT_EQ(second.CurrentFixedRateTransform.pos, float3(121.0f, 3.0f, -40.0f));
}

}  // namespace
}  // namespace bm
