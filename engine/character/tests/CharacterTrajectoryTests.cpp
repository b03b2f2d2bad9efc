// The movement of a crowd over rolling terrain, streets, steps, ramps, walls and each other, bit for
// bit: predicting clients compare it with the server's, so any change to what the queries answer
// (or the order the stages use them in) shows here as a different fingerprint.
#include "CharacterFixture.h"

#include <cstring>

namespace bm::testing {
namespace {

using CharacterTrajectoryTest = CharacterFixture;

uint64_t Mix(uint64_t hash, const float3& v) {
    for (const float f : {v.x, v.y, v.z}) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        hash = (hash ^ bits) * 1099511628211ull;
    }
    return hash;
}

TEST_F(CharacterTrajectoryTest, CrowdOverVariedGroundKeepsItsFingerprint) {
    processor.StepAndSlope.LimitDownwardSlopeChange = true;
    processor.StepAndSlope.MaxDownwardSlopeChangeDegrees = 60.0f;
    TerrainGeometry terrain;
    terrain.SizeX = terrain.SizeZ = 17;
    terrain.Scale = float3(3.0f, 1.0f, 3.0f);
    for (int z = 0; z < 17; ++z) {
        for (int x = 0; x < 17; ++x) terrain.Heights.push_back(0.6f + 0.5f * std::sin(float(x) * 0.7f) * std::cos(float(z) * 0.45f));
    }
    const Entity ground = world.CreateEntity();
    world.AddComponent(ground, LocalTransform::FromPosition(float3(-24.0f, -0.4f, -24.0f)));
    world.AddComponent(ground, LocalToWorld{LocalTransform::FromPosition(float3(-24.0f, -0.4f, -24.0f)).ToMatrix()});
    ASSERT_TRUE(SetPhysicsCollider(world, ground, Collider::CreateTerrain(terrain)));
    world.AddComponent<PhysicsStatic>(ground);
    AddBox(float3(0.0f, 0.02f, 0.0f), float3(40.0f, 0.04f, 4.0f));                                   // a street
    AddBox(float3(6.0f, 0.15f, 8.0f), float3(3.0f, 0.3f, 3.0f));                                     // a step
    AddBox(float3(-8.0f, 1.0f, 5.0f), float3(8.0f, 2.0f, 0.4f), glm::angleAxis(0.5f, float3(0, 1, 0)));  // a wall at an angle
    AddBox(float3(10.0f, 0.5f, -6.0f), float3(4.0f, 0.2f, 8.0f), glm::angleAxis(0.3f, float3(1, 0, 0)));  // a ramp
    AddBox(float3(-3.0f, 1.5f, -9.0f), float3(0.8f, 3.0f, 0.8f));                                    // a pillar

    struct Walker {
        Entity entity;
        float3 move;
    };
    std::vector<Walker> crowd;
    for (int i = 0; i < 24; ++i) {
        const float a = float(i) * 2.39996f;
        const float r = 2.0f + float(i % 6) * 2.2f;
        crowd.push_back({AddCharacter(float3(std::cos(a) * r, 2.5f, std::sin(a) * r)), float3(-std::sin(a * 1.3f), 0.0f, std::cos(a * 0.7f))});
    }
    uint64_t hash = 1469598103934665603ull;
    int grounded = 0;
    for (int tick = 0; tick < 360; ++tick) {
        physics.Step(world);
        CharacterUpdateContext context;
        context.OnSystemUpdate(world, physics.GetCollisionWorld(), kDt, 0.0);
        for (size_t i = 0; i < crowd.size(); ++i) {
            Walker& w = crowd[i];
            // Everyone turns back toward the middle now and then, and jumps at their own beat.
            if (tick % 90 == 89) w.move = -glm::normalize(Position(w.entity) * float3(1, 0, 1) + float3(0.01f, 0, 0));
            WalkControl control = Walk(w.move);
            control.Jump = (tick + int(i) * 7) % 75 == 0;
            CharacterAspect a = CharacterAspect::Of(world, w.entity);
            UpdateOne(a, context, control);
            hash = Mix(Mix(hash, a.Transform.Position), a.Body.RelativeVelocity);
            grounded += a.Body.IsGrounded ? 1 : 0;
        }
    }
    EXPECT_GT(grounded, 24 * 360 / 2) << "the crowd should mostly walk, not fall";
    EXPECT_EQ(hash, 0x5dc6ed237a3bf981ull) << std::hex << "fingerprint 0x" << hash;
}

}  // namespace
}  // namespace bm::testing
