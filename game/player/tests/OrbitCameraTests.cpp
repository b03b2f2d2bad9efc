// The orbit camera: look and zoom clamps, pulling in at a wall and easing out, the hits its cast
// passes over, and the rotation the control step hands the weapons.
#include "PlayerFixture.h"

#include "game/player/CameraObstructionHitsCollector.h"
#include "game/player/OrbitCameraUtilities.h"

#include <cmath>
#include <limits>
#include <vector>

namespace game::testing {
namespace {

using OrbitCameraTest = PlayerFixture;

// A target two parents below the character (a pivot turned a quarter, then the head): the camera
// orbits the target's place in the world, every parent's turn and offset applied.
TEST_F(OrbitCameraTest, ACameraFollowsAParentedTargetAtItsPlaceInTheWorld) {
    // Feet off the origin and a facing that is not a multiple of a quarter turn make a skipped
    // parent or a wrong order of turns show in the result.
    const bm::float3 feet(3.0f, 0.02f, -2.0f);
    const PlayerRig rig = AddPlayer(feet);
    const glm::quat facing = glm::angleAxis(0.7f, bm::float3(0.0f, 1.0f, 0.0f));
    world.SetComponent(rig.Character, bm::LocalTransform{feet, facing, 1.0f});
    const bm::Entity pivot = world.CreateEntity();
    const glm::quat quarter = glm::angleAxis(1.5707964f, bm::float3(0.0f, 1.0f, 0.0f));
    world.AddComponent(pivot, bm::LocalTransform{bm::float3(0.0f, 1.0f, 0.0f), quarter, 1.0f});
    world.AddComponent(pivot, bm::Parent{rig.Character});
    world.AddComponent(rig.Head, bm::Parent{pivot});
    world.SetComponent(rig.Head, bm::LocalTransform::FromPosition(bm::float3(0.0f, 0.6f, 0.4f)));
    world.GetComponentRW<OrbitCameraControl>(rig.Camera).FollowedCharacterEntity = rig.Character;

    // Only the camera simulation runs, under a time pushed for this one update and popped again,
    // so the character stays where it was put.
    world.PushTime(bm::TimeData{0.0, kDt});
    cameraSimulation->Update();
    world.PopTime();
    // Worked from the inside out: the quarter turn takes the head's (0, 0.6, 0.4) to (0.4, 0.6,
    // 0), the pivot's height makes it (0.4, 1.6, 0), and then the character's facing and feet are
    // applied.
    const bm::float3 head = feet + facing * (bm::float3(0.0f, 1.0f, 0.0f) + quarter * bm::float3(0.0f, 0.6f, 0.4f));
    const bm::float3 camera = world.GetComponent<bm::LocalTransform>(rig.Camera).Position;
    // Without some distance the next check would say little, as a camera sitting on its target
    // would pass it.
    EXPECT_GT(Camera(rig).TargetDistance, 1.0f);
    // The distance to the head is the same whichever way the camera looks, so the test need not
    // know its rotation.
    EXPECT_NEAR(glm::length(camera - head), Camera(rig).TargetDistance, 1e-3f);
    bm::float4x4 shared(1.0f);
    // Fatal on failure, because the matrix means something only when the call succeeds. Column 3
    // holds the translation.
    ASSERT_TRUE(OrbitCameraUtilities::TryGetCameraTargetSimulationWorldTransform(world, rig.Character, shared));
    EXPECT_NEAR(glm::length(bm::float3(shared[3]) - head), 0.0f, 1e-4f) << "the camera utilities agree on the target";
}

TEST_F(OrbitCameraTest, PitchAndZoomStayWithinTheirLimits) {
    const PlayerRig rig = AddPlayer(bm::float3(0.0f, 0.02f, 0.0f));
    struct Case {
        const char* label;
        bm::float2 look;
        float zoom;
        float pitch, distance;
    };
    // The large looks and zooms run into the limits of 89 degrees either way and 0 to 10 in
    // distance. The small step stays inside them and shows the scale: a look of -5 gives a pitch
    // of +10, and a zoom of 2 adds 2.
    const Case cases[] = {
        {"look far down, zoom far out", {0, -1000}, 1000.0f, 89.0f, 10.0f},
        {"look far up, zoom far in", {0, 1000}, -1000.0f, -89.0f, 0.0f},
        {"a small step", {0, -5}, 2.0f, 10.0f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ThirdPersonPlayerInputs inputs;
        inputs.CameraLookInput = c.look;
        inputs.CameraZoomInput = c.zoom;
        // Pitch and distance carry over from one tick to the next, so each case starts them from
        // zero again.
        CameraRW(rig).PitchAngle = 0.0f;
        CameraRW(rig).TargetDistance = 0.0f;
        Run(1, inputs, rig);
        EXPECT_FLOAT_EQ(Camera(rig).PitchAngle, c.pitch);
        EXPECT_FLOAT_EQ(Camera(rig).TargetDistance, c.distance);
    }
}

TEST_F(OrbitCameraTest, YawTurnsThePlanarForwardAroundUp) {
    const PlayerRig rig = AddPlayer(bm::float3(0.0f, 0.02f, 0.0f));
    ThirdPersonPlayerInputs inputs;
    inputs.CameraLookInput = bm::float2(45.0f, 0.0f);  // 90 degrees at RotationSpeed 2
    Run(1, inputs, rig);
    const bm::float3 f = Camera(rig).PlanarForward;
    EXPECT_NEAR(f.x, -1.0f, 1e-4f);  // -z turned a quarter toward -x
    EXPECT_NEAR(f.z, 0.0f, 1e-4f);
    // The character turns toward the camera's forward.
    Run(60, ThirdPersonPlayerInputs{}, rig);
    // A character's forward is its local +z. The sixty ticks without look input leave the yaw
    // alone and give the body time to finish turning.
    const bm::float3 facing = world.GetComponent<bm::LocalTransform>(rig.Character).Rotation * bm::float3(0, 0, 1);
    EXPECT_NEAR(facing.x, -1.0f, 1e-3f);
}

TEST_F(OrbitCameraTest, PullsInAtAWallAtOnceAndEasesBackOut) {
    const PlayerRig rig = AddPlayer(bm::float3(0.0f, 0.02f, 0.0f));
    // The camera sits 5 behind the head along +z; a wall's face at z = 2.5 stands between.
    const bm::Entity wall = AddBox(bm::float3(0.0f, 2.0f, 3.0f), bm::float3(10.0f, 6.0f, 1.0f));
    // The wall's centre at z = 3 less half its depth of 1 puts the near face at 2.5, and the
    // camera has to stop 0.1 short of it, with no easing on the way in.
    Run(2, ThirdPersonPlayerInputs{}, rig);
    EXPECT_NEAR(Camera(rig).ObstructedDistance, 2.5f - 0.1f, 0.01f) << "snapped in front of the wall";
    const bm::float3 cameraAt = world.GetComponent<bm::LocalToWorld>(rig.Camera).Position();
    EXPECT_NEAR(cameraAt.z, 2.4f, 0.01f);
    EXPECT_NEAR(cameraAt.y, 1.62f, 0.01f);

    world.DestroyEntity(wall);
    Run(1, ThirdPersonPlayerInputs{}, rig);
    // Each tick closes the share 1 - exp(-5 * dt) of the gap that is left. With a tick of 1/60 s,
    // for example, that is about 0.08 of 2.6, so the distance goes from 2.4 to about 2.61.
    const float eased = 2.4f + (5.0f - 2.4f) * (1.0f - std::exp(-5.0f * kDt));
    EXPECT_NEAR(Camera(rig).ObstructedDistance, eased, 0.01f) << "out at sharpness 5";
    float last = Camera(rig).ObstructedDistance;
    for (int i = 0; i < 120; ++i) {
        Run(1, ThirdPersonPlayerInputs{}, rig);
        // Easing out must never step back towards the head, even by a little, once nothing stands
        // in the way.
        EXPECT_GE(Camera(rig).ObstructedDistance, last);
        last = Camera(rig).ObstructedDistance;
    }
    EXPECT_NEAR(last, 5.0f, 0.01f);
    // Despite its name this holds a point in the world, not a unit direction: the camera ends at z
    // = 5 looking toward -z, so a point 10 ahead lies at z = -5.
    const bm::float3 look = Camera(rig).ForwardDirection;
    EXPECT_NEAR(look.z, 5.0f - 10.0f, 0.02f) << "the look point is 10 ahead of the camera";
}

// The wall is the same one that stops the camera at 2.4 in the test above; with no radius the
// distance stays at the full 5.
TEST_F(OrbitCameraTest, ObstructionRadiusZeroSwitchesTheCastOff) {
    const PlayerRig rig = AddPlayer(bm::float3(0.0f, 0.02f, 0.0f));
    AddBox(bm::float3(0.0f, 2.0f, 3.0f), bm::float3(10.0f, 6.0f, 1.0f));
    CameraRW(rig).ObstructionRadius = 0.0f;
    Run(2, ThirdPersonPlayerInputs{}, rig);
    EXPECT_FLOAT_EQ(Camera(rig).ObstructedDistance, 5.0f);
}

// The late update casts its obstruction sphere past the followed character's own body, which the
// collector refuses anyway: in a packed crowd among walls, where every sphere starts inside its own
// character and many sweeps cross others, that cast gives the collector exactly what the plain
// sphere cast gives it.
TEST_F(OrbitCameraTest, PassingOverTheFollowedCharacterLeavesTheObstructionAsItWas) {
    std::vector<PlayerRig> rigs;
    // Six to a row, 1.1 apart in x and 1.3 apart in z; character 8, for example, stands at x =
    // 2.2, z = 1.3.
    for (int i = 0; i < 36; ++i) rigs.push_back(AddPlayer(bm::float3(float(i % 6) * 1.1f, 0.02f, float(i / 6) * 1.3f)));
    AddBox(bm::float3(3.0f, 2.0f, -3.0f), bm::float3(8.0f, 4.0f, 0.5f));
    AddBox(bm::float3(-2.5f, 2.0f, 3.0f), bm::float3(0.5f, 4.0f, 8.0f));
    // The crowd is simulated before the physics world and the head positions are read, so the
    // casts see the bodies and walls where they now stand.
    Run(2, ThirdPersonPlayerInputs{}, rigs.front());
    const bm::CollisionWorld& collision = world.GetSingleton<bm::PhysicsWorldSingleton>().GetCollisionWorld();
    int obstructed = 0;
    for (size_t i = 0; i < rigs.size(); ++i) {
        const PlayerRig& rig = rigs[i];
        const bm::float3 from = world.GetComponent<bm::LocalToWorld>(rig.Head).Position();
        const float heading = float(i) * 0.7f;
        // Every character gets its own heading and one of five slopes, from 0.3 down to 0.1, so
        // the sweeps cross neighbours and walls at many angles.
        const bm::float3 back(std::sin(heading) * 0.9f, 0.3f - 0.05f * float(i % 5), std::cos(heading) * 0.9f);
        const float radius = Camera(rig).ObstructionRadius;
        ASSERT_GT(radius, 0.0f);
        // The camera looks along forward, so the obstruction sweep runs the other way, from the
        // head backwards.
        const bm::float3 forward = -glm::normalize(back);
        // With no ignored entities listed, the followed character is the only body the two casts
        // treat differently.
        const std::vector<OrbitCameraIgnoredEntityBufferElement> none;
        CameraObstructionHitsCollector plain(rig.Character, none, forward);
        // Here the cast may report the character's own body, and the collector has to turn it
        // down.
        collision.SphereCast(from, radius, -forward, 5.0f, plain, bm::CollisionFilter::Default(), bm::QueryInteraction::IgnoreTriggers);
        const auto sphere = bm::Collider::CreateSphere(bm::SphereGeometry{bm::float3(0.0f), radius}, bm::CollisionFilter::Default());
        bm::ColliderCastInput cast;
        cast.Shape = sphere.get();
        cast.Start = from;
        // Same start, direction and length as the plain cast. Fractions are shares of the cast's
        // length, so another length would make them impossible to compare.
        cast.End = from + (-forward) * 5.0f;
        cast.Interaction = bm::QueryInteraction::IgnoreTriggers;
        // The one intended difference: this cast skips the character's body itself instead of
        // leaving that to the collector.
        cast.IgnoredEntity = rig.Character;
        CameraObstructionHitsCollector passing(rig.Character, none, forward);
        collision.CastCollider(cast, passing);
        EXPECT_EQ(passing.NumHits, plain.NumHits) << i;
        // Without an accepted hit on both sides there is no closest hit to compare; if only one
        // side has none, the check above has already failed.
        if (plain.NumHits == 0 || passing.NumHits == 0) continue;
        ++obstructed;
        // Compared exactly, with no tolerance, since skipping one body must not change the
        // arithmetic for the others.
        EXPECT_EQ(passing.ClosestHit.Fraction, plain.ClosestHit.Fraction) << i;
        EXPECT_EQ(passing.ClosestHit.Entity, plain.ClosestHit.Entity) << i;
        EXPECT_EQ(passing.ClosestHit.RigidBodyIndex, plain.ClosestHit.RigidBodyIndex) << i;
    }
    // Keeps the test from passing on empty sweeps, where both collectors would agree on nothing.
    EXPECT_GE(obstructed, 10) << "the sweeps should meet neighbours and walls";
}

TEST(CameraObstructionHitsCollectorTest, AcceptsOnlyRealObstructions) {
    const bm::Entity character{1, 1}, ignored{2, 1}, other{3, 1};
    const OrbitCameraIgnoredEntityBufferElement ignoredList[] = {{ignored}};
    const bm::float3 forward(0, 0, -1);
    struct Case {
        const char* label;
        bm::Entity entity;
        bm::float3 normal;
        bm::CollisionResponsePolicy response;
        bool accepted;
    };
    // Each row differs from the first in one thing only, so a wrong answer points to the rule
    // behind it.
    const Case cases[] = {
        {"a wall facing the target", other, {0, 0, -1}, bm::CollisionResponsePolicy::Collide, true},
        {"with collision events", other, {0, 0, -1}, bm::CollisionResponsePolicy::CollideRaiseCollisionEvents, true},
        {"the followed character", character, {0, 0, -1}, bm::CollisionResponsePolicy::Collide, false},
        {"an ignored entity", ignored, {0, 0, -1}, bm::CollisionResponsePolicy::Collide, false},
        {"a back face", other, {0, 0, 1}, bm::CollisionResponsePolicy::Collide, false},
        {"a trigger", other, {0, 0, -1}, bm::CollisionResponsePolicy::RaiseTriggerEvents, false},
        {"no response", other, {0, 0, -1}, bm::CollisionResponsePolicy::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new collector for each case, so NumHits is 1 after an accepted hit and 0 after a
        // refused one.
        CameraObstructionHitsCollector collector(character, ignoredList, forward);
        bm::ColliderCastHit hit;
        hit.Entity = c.entity;
        hit.SurfaceNormal = c.normal;
        hit.Material.CollisionResponse = c.response;
        hit.Fraction = 0.5f;
        EXPECT_EQ(collector.AddHit(hit), c.accepted);
        EXPECT_EQ(collector.NumHits, c.accepted ? 1 : 0);
    }
    CameraObstructionHitsCollector collector(character, ignoredList, forward);
    bm::ColliderCastHit first, equal, closer;
    first.Entity = equal.Entity = closer.Entity = other;
    first.SurfaceNormal = equal.SurfaceNormal = closer.SurfaceNormal = bm::float3(0, 0, -1);
    first.Fraction = equal.Fraction = 0.6f;
    // The index tells the two equal hits apart: the first keeps its default of -1, so a 7 in
    // ClosestHit would mean the later one had replaced it.
    equal.RigidBodyIndex = 7;
    closer.Fraction = 0.2f;
    collector.AddHit(first);
    collector.AddHit(equal);
    EXPECT_EQ(collector.ClosestHit.RigidBodyIndex, -1) << "an equal fraction does not replace the closest";
    collector.AddHit(closer);
    EXPECT_FLOAT_EQ(collector.ClosestHit.Fraction, 0.2f);
    // Counts accepted hits, including the equal one that did not become the closest.
    EXPECT_EQ(collector.NumHits, 3);
    // Hits may arrive in any order, as 0.6 before 0.2 here, so stopping at the first could miss
    // the nearest.
    EXPECT_FALSE(collector.EarlyOutOnFirstHit());
}

TEST(OrbitCameraUtilitiesTest, RotationAndPosition) {
    using namespace OrbitCameraUtilities;
    const bm::float3 up(0, 1, 0);
    const glm::quat level = CalculateCameraRotation(up, bm::float3(1, 0, 0), 0.0f);
    EXPECT_NEAR((level * bm::float3(0, 0, 1)).x, 1.0f, 1e-5f);
    const glm::quat down = CalculateCameraRotation(up, bm::float3(0, 0, 1), 30.0f);
    EXPECT_NEAR((down * bm::float3(0, 0, 1)).y, -0.5f, 1e-5f) << "positive pitch looks down";
    // With forward along up, no sideways axis can be derived from the pair, so a fallback
    // direction is needed.
    const glm::quat parallel = CreateRotationWithUpPriority(up, up);
    EXPECT_NEAR((parallel * bm::float3(0, 0, 1)).z, 1.0f, 1e-5f) << "world forward replaces a forward along up";
    // The position is the target less forward times distance: (1, 2, 3) - 4 * (1, 0, 0) = (-3, 2,
    // 3).
    const bm::float3 at = CalculateCameraPosition(bm::float3(1, 2, 3), level, 4.0f);
    EXPECT_NEAR(at.x, -3.0f, 1e-5f);
}

TEST_F(OrbitCameraTest, VariableStepHandsLookToTheCameraAndGatesFire) {
    const PlayerRig rig = AddPlayer(bm::float3(0.0f, 0.02f, 0.0f));
    const bm::Entity gun = world.CreateEntity();
    world.AddComponent(gun, WeaponControl{});
    world.AddComponent(gun, BaseWeapon{});
    const bm::Entity grenade = world.CreateEntity();
    world.AddComponent(grenade, WeaponControl{});
    world.AddComponent(grenade, BaseWeapon{});
    world.GetComponentRW<ActiveWeapon>(rig.Character) = ActiveWeapon{gun, grenade, 0, bm::Entity::Null};
    // Set on the player entity, yet expected on the gun after every case, whether it fires or not.
    world.GetComponentRW<bm::CommandDataInterpolationDelay>(rig.Player).Delay = 4;

    struct Case {
        const char* label;
        uint32_t state;
        bool shoot, grenadePressed;
        bool gunFires, gunReleased, grenadeArms;
    };
    // The state decides first: 0, 6 and 9 let the gun fire, while 1, 4, 5 and 7 hold it back.
    // Where grenades are allowed, a grenade press beats fire, so the gun gets a release instead of
    // a shot.
    const Case cases[] = {
        {"fire standing", 0, true, false, true, false, false},
        {"fire crouched", 6, true, false, true, false, false},
        {"fire in the air", 9, true, false, true, false, false},
        {"fire sprinting", 5, true, false, false, false, false},
        {"fire dancing", 1, true, false, false, false, false},
        {"fire dead", 4, true, false, false, false, false},
        {"fire reloading", 7, true, false, false, false, false},
        {"grenade over fire", 0, true, true, false, true, true},
        {"grenade while sprinting", 5, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        world.GetComponentRW<PlayerStateHolder>(rig.Character).StateIndex = c.state;
        ThirdPersonPlayerInputs inputs;
        inputs.ShootPressed.Count = c.shoot ? 1 : 0;
        inputs.GrenadePressed.Count = c.grenadePressed ? 1 : 0;
        inputs.CameraLookInput = bm::float2(1.0f, 2.0f);
        inputs.CameraZoomInput = 0.5f;
        world.SetComponent(rig.Player, inputs);
        // Cleared before every update, so a true afterwards comes from this case. The last row
        // needs it, as the row before it arms the grenade.
        world.GetComponentRW<WeaponControl>(grenade).ShootPressed = false;
        variableControl->Update();
        EXPECT_EQ(world.GetComponent<WeaponControl>(gun).ShootPressed, c.gunFires);
        EXPECT_EQ(world.GetComponent<WeaponControl>(gun).ShootReleased, c.gunReleased);
        EXPECT_EQ(world.GetComponent<WeaponControl>(grenade).ShootPressed, c.grenadeArms);
        EXPECT_EQ(world.GetComponent<WeaponControl>(gun).InterpolationDelay, 4u);
    }
    // Nine updates with the same look still leave (1, 2), not nine times that: the control step
    // overwrites the camera's input and does not add to it.
    const OrbitCameraControl& control = world.GetComponent<OrbitCameraControl>(rig.Camera);
    EXPECT_EQ(control.FollowedCharacterEntity, rig.Character);
    EXPECT_EQ(control.LookDegreesDelta, bm::float2(1.0f, 2.0f));
    EXPECT_FLOAT_EQ(control.ZoomDelta, 0.5f);
}

TEST_F(OrbitCameraTest, ACameraWithoutALocalTransformGivesTheWeaponsTheIdentity) {
    const PlayerRig rig = AddPlayer(bm::float3(0.0f, 0.02f, 0.0f));
    const bm::Entity gun = world.CreateEntity();
    // The gun has no WeaponControl here, so the rotation has to reach it without one.
    world.AddComponent(gun, BaseWeapon{});
    world.GetComponentRW<ActiveWeapon>(rig.Character).Entity = gun;
    world.RemoveComponent<bm::LocalTransform>(rig.Camera);
    variableControl->Update();
    EXPECT_EQ(world.GetComponent<BaseWeapon>(gun).cameraRotation, bm::float4(0, 0, 0, 1));

    // The constructor takes w first, so this is y = 1, a half turn around up. Stored as (x, y, z,
    // w) it reads (0, 1, 0, 0); a mix-up of the two orders would give (0, 0, 1, 0).
    world.AddComponent(rig.Camera, bm::LocalTransform::FromPositionRotation(bm::float3(0.0f), glm::quat(0, 0, 1, 0)));
    variableControl->Update();
    EXPECT_EQ(world.GetComponent<BaseWeapon>(gun).cameraRotation, bm::float4(0, 1, 0, 0)) << "(x, y, z, w) of the camera's rotation";
}

}  // namespace
}  // namespace game::testing
