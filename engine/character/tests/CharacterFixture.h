// A flat test level (a floor, and whatever steps, slopes and walls a test adds) with one capsule
// character stepped at 60 Hz through the package's stages and a plain walk-and-jump control.
#pragma once

#include "engine/character/CharacterAspect.h"
#include "engine/character/CharacterBaking.h"
#include "engine/character/CharacterUtilities.h"
#include "engine/ecs/Ecs.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace bm::testing {

// The defaults mean no input: on the ground the character brakes to a stop, in the air it only
// falls. Tests use a plain WalkControl{} to let characters settle.
struct WalkControl {
    float3 Move{0.0f};  // unit or zero, on the ground plane
    float Speed = 10.0f;
    bool Jump = false;
    float JumpSpeed = 10.0f;
    float3 Gravity{0.0f, -30.0f, 0.0f};
    float AirAcceleration = 50.0f;
    float AirMaxSpeed = 10.0f;
};

inline WalkControl Walk(float3 direction) {
    WalkControl walk;
    // The direction must not be zero, since normalizing it would give not-a-number values; use
    // WalkControl{} to stand still.
    walk.Move = glm::normalize(direction);
    return walk;
}

class WalkProcessor : public ICharacterProcessor {
public:
    bool AnswersFromHitsAlone() const override { return answersFromHitsAlone; }
    bool answersFromHitsAlone = false;  // the defaults answer from the hits alone; tests that use the rest cache say so
};

class CharacterFixture : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60.0f;
    static constexpr float kRadius = 0.4f;
    static constexpr float kHeight = 1.8f;

    void SetUp() override {
        processor.StepAndSlope.HandleSteps = true;
        processor.StepAndSlope.MaxStepHeight = 0.35f;
        // The box is 1 thick and centred at -0.5, so the floor's top is exactly y = 0 and reaches
        // 100 units each way from the origin.
        AddBox(float3(0.0f, -0.5f, 0.0f), float3(200.0f, 1.0f, 200.0f));
    }

    Entity AddBox(float3 center, float3 size, glm::quat rotation = glm::quat(1, 0, 0, 0)) {
        const Entity e = world.CreateEntity();
        world.AddComponent(e, LocalTransform{center, rotation, 1.0f});
        // Step runs no transform systems, so the world matrix is computed here from the same pose.
        world.AddComponent(e, LocalToWorld{LocalTransform{center, rotation, 1.0f}.ToMatrix()});
        // The geometry is centred and unrotated because the entity's transform already carries
        // both; giving them here as well would apply them twice. `size` is the full extent, not
        // the half.
        EXPECT_TRUE(SetPhysicsCollider(world, e, Collider::CreateBox(BoxGeometry{float3(0.0f), glm::quat(1, 0, 0, 0), size})));
        world.AddComponent<PhysicsStatic>(e);
        return e;
    }
    // A slope rising along +z from z = 0 at `degrees`, `length` long along its surface.
    Entity AddSlope(float degrees, float x = 0.0f, float length = 20.0f) {
        const float a = glm::radians(degrees);
        const glm::quat tilt = glm::angleAxis(-a, float3(1, 0, 0));  // +z tips up
        // The first term is the middle of the sloped surface, the second moves the centre half a
        // thickness below it, so that the top face and not the box's middle starts at the floor
        // line. At 30 degrees and length 20 the surface's middle is at y = 5, z = 8.66.
        const float3 center = float3(0.0f, std::sin(a) * length * 0.5f, std::cos(a) * length * 0.5f) + tilt * float3(0, -0.5f, 0);
        return AddBox(center + float3(x, 0.0f, 0.0f), float3(20.0f, 1.0f, length), tilt);
    }

    Entity AddCharacter(float3 feet, CharacterProperties properties = {}) {
        character = world.CreateEntity();
        world.AddComponent(character, LocalTransform::FromPosition(feet));
        // The entity's position is at the feet: the capsule's segment runs from y = 0.4 to 1.4,
        // and the radius extends it to 0 and 1.8.
        SetPhysicsCollider(world, character,
                           Collider::CreateCapsule(CapsuleGeometry{float3(0, kRadius, 0), float3(0, kHeight - kRadius, 0), kRadius}));
        AddCharacterComponents(world, character, properties);
        // The newest character becomes the one Position() and Body() read by default; tests with
        // several must keep the returned entities.
        return character;
    }

    void Step(const WalkControl& control) {
        // Physics is stepped first so that the collision world the characters query includes boxes
        // added since the last step.
        physics.Step(world);
        CharacterUpdateContext context;
        context.OnSystemUpdate(world, physics.GetCollisionWorld(), kDt, 0.0);
        // Every character in the world is updated with the same control, so tests that compare
        // several place them in separate lanes.
        world.ForEach([&](Entity e, LocalTransform& t, CharacterBody& body, const CharacterProperties& props,
                          const PhysicsCollider& collider, DynamicBuffer<KinematicCharacterHit> hits,
                          DynamicBuffer<KinematicVelocityProjectionHit> projections,
                          DynamicBuffer<StatefulKinematicCharacterHit> stateful,
                          DynamicBuffer<KinematicCharacterDeferredImpulse> impulses) {
            CharacterAspect a{e, t, body, props, collider, hits, projections, stateful, impulses, nullptr, Entity::Null, -1,
                              gatherNear ? &near : nullptr};
            UpdateOne(a, context, control);
        });
    }
    // One character's update, stage by stage, in the order the character systems run them.
    void UpdateOne(CharacterAspect& a, CharacterUpdateContext& context, const WalkControl& control) {
        a.Initialize(context, kDt);
        a.ParentMovement(a.Body.WasGroundedBeforeUpdate);
        // Grounding has to come before the velocity control, which chooses between ground and air
        // movement by IsGrounded.
        a.Grounding(processor);
        VelocityControl(a, control);
        a.PreventGroundingFromFutureSlopeChange(processor, processor.StepAndSlope, 0.05f, 0.05f, 0.25f);
        a.GroundPushing(control.Gravity, 1.0f);
        // Movement uses the velocity left by the control, so a jump or a change of direction takes
        // effect within the same step.
        a.MovementAndDecollisions(processor);
        a.MovingPlatformDetection();
        a.ParentMomentum();
        a.ProcessStatefulHits();
    }
    void VelocityControl(CharacterAspect& a, const WalkControl& c) {
        CharacterBody& body = a.Body;
        if (body.IsGrounded) {
            CharacterUtilities::InterpolatedGroundMove(body.RelativeVelocity, c.Move * c.Speed, 15.0f, kDt, body.GroundingUp,
                                                       body.GroundHit.Normal);
            if (c.Jump) {
                // The speed along up is removed before the jump speed is added, so a jump leaves
                // at exactly JumpSpeed along up even when the character was walking up or down a
                // slope.
                body.RelativeVelocity -= body.GroundingUp * glm::dot(body.RelativeVelocity, body.GroundingUp);
                body.RelativeVelocity += body.GroundingUp * c.JumpSpeed;
                // Ground state is cleared along with the velocity change so that the stages after
                // this one see an airborne character.
                body.IsGrounded = false;
                body.GroundHit = CharacterGroundHit{};
            }
        } else {
            // CappedAirMove adds its argument as it is, so the acceleration is multiplied by the
            // step here: 50 / 60 is about 0.83 of speed per step.
            CharacterUtilities::CappedAirMove(body.RelativeVelocity, c.Move * c.AirAcceleration * kDt, c.AirMaxSpeed,
                                              body.GroundingUp);
            // Gravity is added outside the capped move and brings 30 / 60 = 0.5 of downward speed
            // per step.
            body.RelativeVelocity += c.Gravity * kDt;
        }
    }
    void Run(const WalkControl& control, int steps) {
        for (int i = 0; i < steps; ++i) Step(control);
    }

    float3 Position(Entity e = Entity::Null) const { return world.GetComponent<LocalTransform>(Or(e)).Position; }
    const CharacterBody& Body(Entity e = Entity::Null) const { return world.GetComponent<CharacterBody>(Or(e)); }
    CharacterBody& BodyRW(Entity e = Entity::Null) { return world.GetComponentRW<CharacterBody>(Or(e)); }
    // A null entity stands for the last character added.
    Entity Or(Entity e) const { return e == Entity::Null ? character : e; }

    World world{"CharacterTestWorld", WorldFlags::Game | WorldFlags::Server};
    PhysicsWorld physics;
    WalkProcessor processor;
    Entity character;
    // Steps take each character's queries from one gathered list, as the game's update does.
    bool gatherNear = true;
    BodyCandidates near;
};

}  // namespace bm::testing
