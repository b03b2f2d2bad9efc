// A server world on a flat test level with players, their characters and orbit cameras, and the
// player systems run in the frame's order with a fixed 60 Hz step, without a network.
#pragma once

#include "engine/character/CharacterBaking.h"
#include "engine/ecs/Ecs.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/InputBufferComponent.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/NetworkTime.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsSystems.h"
#include "game/player/Health.h"
#include "game/player/CameraTarget.h"
#include "game/player/OrbitCameraAuthoring.h"
#include "game/player/OrbitCameraControl.h"
#include "game/player/OrbitCameraIgnoredEntityBufferElement.h"
#include "game/player/OrbitCameraLateUpdateSystem.h"
#include "game/player/OrbitCameraSimulationSystem.h"
#include "game/player/PlayerStateHolder.h"
#include "game/match/ThirdPersonCharacterAuthoring.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/player/ThirdPersonCharacterPhysicsUpdateSystem.h"
#include "game/player/ThirdPersonCharacterVariableUpdateSystem.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/player/ThirdPersonPlayerInputs.h"
#include "game/player/ThirdPersonPlayerSystems.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/WeaponControl.h"

#include <gtest/gtest.h>

namespace game::testing {

// Builds a small server world for player tests and steps it by hand, so that a test can feed
// inputs and read back the character and camera they lead to. SetUp makes the ground and fetches
// the systems, AddPlayer creates four entities that refer to each other and returns their handles
// in this struct, and Run writes inputs onto the player before each Tick. Systems are updated
// directly through stored pointers, so the order written in Tick decides how control data reaches
// the character and then the camera. The world and the elapsed time are shared by all players
// added to one fixture.
struct PlayerRig {
    bm::Entity Player;
    bm::Entity Character;
    bm::Entity Camera;
    bm::Entity Head;  // the camera's target, 1.6 above the feet
};

class PlayerFixture : public ::testing::Test {
protected:
    // About 16.67 ms. The same value sets the world's fixed step and the time pushed in Tick, so
    // the two agree and 60 ticks make one second.
    static constexpr float kDt = 1.0f / 60.0f;

    // GoogleTest calls this on a new fixture object before each test, so entities and elapsed time
    // do not carry over from one test to the next.
    void SetUp() override {
        world.SetFixedStepLength(kDt);
        // The fixture supplies a default NetworkTime itself, on an entity of its own. Tick does
        // not write to it.
        const bm::Entity time = world.CreateEntity();
        world.AddComponent(time, bm::NetworkTime{});
        // The centre at y = -0.5 and a height of 1 put the top face at -0.5 + 0.5 = 0, so a player
        // added with feet at y = 0 stands on it. The floor reaches 200 from the origin along x and
        // z.
        AddBox(bm::float3(0.0f, -0.5f, 0.0f), bm::float3(400.0f, 1.0f, 400.0f));
        physics = &world.GetOrCreateSystem<bm::BuildPhysicsWorldSystem>();
        fixedControl = &world.GetOrCreateSystem<ThirdPersonPlayerFixedStepControlSystem>();
        characterPhysics = &world.GetOrCreateSystem<ThirdPersonCharacterPhysicsUpdateSystem>();
        variableControl = &world.GetOrCreateSystem<ThirdPersonPlayerVariableStepControlSystem>();
        characterVariable = &world.GetOrCreateSystem<ThirdPersonCharacterVariableUpdateSystem>();
        cameraSimulation = &world.GetOrCreateSystem<OrbitCameraSimulationSystem>();
        cameraLate = &world.GetOrCreateSystem<OrbitCameraLateUpdateSystem>();
    }

    // The size is given as full edge lengths, not half extents. A test can add boxes between
    // ticks, since Tick begins by updating the physics world.
    bm::Entity AddBox(bm::float3 center, bm::float3 size) {
        const bm::Entity e = world.CreateEntity();
        world.AddComponent(e, bm::LocalTransform::FromPosition(center));
        // Filled in here and not left to Tick, because Tick updates physics before it recomputes
        // the matrices.
        world.AddComponent(e, bm::LocalToWorld{bm::LocalTransform::FromPosition(center).ToMatrix()});
        EXPECT_TRUE(bm::SetPhysicsCollider(world, e, bm::Collider::CreateBox(bm::BoxGeometry{bm::float3(0.0f), glm::quat(1, 0, 0, 0), size})));
        world.AddComponent<bm::PhysicsStatic>(e);
        return e;
    }

    // The feet position is the character's own transform, and the collider and head are offset
    // upwards from it. The links run from player to character and camera, and from character to
    // head through CameraTarget. It can be called more than once for several players in one world.
    PlayerRig AddPlayer(bm::float3 feet) {
        PlayerRig rig;
        rig.Character = world.CreateEntity();
        world.AddComponent(rig.Character, bm::LocalTransform::FromPosition(feet));
        world.AddComponent(rig.Character, bm::LocalToWorld{bm::LocalTransform::FromPosition(feet).ToMatrix()});
        // The segment runs from 0.4 to 1.4 with a radius of 0.4, so the body spans 0.4 - 0.4 = 0
        // to 1.4 + 0.4 = 1.8 above the feet. Its lowest point is exactly the transform's position.
        bm::SetPhysicsCollider(world, rig.Character,
                               bm::Collider::CreateCapsule(bm::CapsuleGeometry{bm::float3(0, 0.4f, 0), bm::float3(0, 1.4f, 0), 0.4f}));
        bm::AddCharacterComponents(world, rig.Character, bm::CharacterProperties{});
        ThirdPersonCharacterComponent tuning = ThirdPersonCharacterAuthoring::Defaults();
        // Step handling is set explicitly over the defaults, so tests with steps up to 0.5 high do
        // not depend on the default tuning.
        tuning.StepAndSlopeHandling.HandleSteps = true;
        tuning.StepAndSlopeHandling.MaxStepHeight = 0.5f;
        world.AddComponent(rig.Character, tuning);
        world.AddComponent(rig.Character, ThirdPersonCharacterControl{});
        world.AddComponent(rig.Character, ActiveWeapon{});
        world.AddComponent(rig.Character, PlayerStateHolder{});
        Health health;
        health.MaxHealth = health.CurrentHealth = 100.0f;
        world.AddComponent(rig.Character, health);
        // The camera and the player get this tag too. The head does not, because Tick places it
        // directly.
        world.AddComponent<bm::Simulate>(rig.Character);

        rig.Head = world.CreateEntity();
        world.AddComponent(rig.Head, bm::LocalTransform::FromPosition(feet + bm::float3(0, 1.6f, 0)));
        // Stays at its default until the first Tick, which writes the real matrix before the
        // camera's late update runs.
        world.AddComponent(rig.Head, bm::LocalToWorld{});
        world.AddComponent(rig.Character, CameraTarget{rig.Head});

        rig.Camera = world.CreateEntity();
        world.AddComponent(rig.Camera, OrbitCameraAuthoring::Defaults());
        world.AddComponent(rig.Camera, OrbitCameraControl{});
        world.AddComponent(rig.Camera, bm::LocalTransform{});
        world.AddComponent(rig.Camera, bm::LocalToWorld{});
        world.AddBuffer<OrbitCameraIgnoredEntityBufferElement>(rig.Camera);
        world.AddComponent<bm::Simulate>(rig.Camera);

        rig.Player = world.CreateEntity();
        ThirdPersonPlayer player;
        player.ControlledCharacter = rig.Character;
        player.ControlledCamera = rig.Camera;
        world.AddComponent(rig.Player, player);
        world.AddComponent(rig.Player, ThirdPersonPlayerInputs{});
        // Added empty. Run writes the inputs component itself and puts nothing in this buffer.
        world.AddBuffer<bm::InputBufferData<ThirdPersonPlayerInputs>>(rig.Player);
        world.AddComponent(rig.Player, bm::CommandDataInterpolationDelay{});
        world.AddComponent<bm::Simulate>(rig.Player);
        return rig;
    }

    // One tick: the fixed step (physics, control, character), the variable step (control,
    // rotation, camera), the transforms, then the camera's late update.
    void Tick() {
        // Pushed before the first system and popped after the last, so the whole tick sees one
        // time. The elapsed time grows only at the end, so the first tick runs at 0 and the second
        // at kDt.
        world.PushTime(bm::TimeData{elapsed, kDt});
        physics->Update();
        fixedControl->Update();
        characterPhysics->Update();
        variableControl->Update();
        characterVariable->Update();
        cameraSimulation->Update();
        world.ForEach([](const bm::LocalTransform& t, bm::LocalToWorld& l) { l.Value = t.ToMatrix(); });
        // Does the work of a parent link by placing the head 1.6 above the character, unrotated.
        // It has to follow the character's update, or the late camera step would get last tick's
        // head. The matrix that the loop above gave the head came from its old position and is
        // replaced here.
        world.ForEach([&](const CameraTarget& target, const bm::LocalTransform& t) {
            bm::LocalTransform head = bm::LocalTransform::FromPosition(t.Position + bm::float3(0, 1.6f, 0));
            // AddPlayer has already given the head both components, so these calls overwrite
            // values and do not change an entity's set of components during the iteration.
            world.SetComponent(target.TargetEntity, head);
            world.SetComponent(target.TargetEntity, bm::LocalToWorld{head.ToMatrix()});
        });
        cameraLate->Update();
        world.PopTime();
        elapsed += kDt;
    }
    // The inputs are written anew before every tick, so a change that a system made to the
    // component does not last into the next one. Tick steps the whole world, so other players move
    // on as well, with the inputs they last had. Run(60, ...) covers one second.
    void Run(int ticks, const ThirdPersonPlayerInputs& inputs, const PlayerRig& rig) {
        for (int i = 0; i < ticks; ++i) {
            world.SetComponent(rig.Player, inputs);
            Tick();
        }
    }

    bm::float3 Feet(const PlayerRig& rig) const { return world.GetComponent<bm::LocalTransform>(rig.Character).Position; }
    // Returns a reference, as Camera and Control do, so copy the value first if a test compares it
    // before and after a Tick.
    const bm::CharacterBody& Body(const PlayerRig& rig) const { return world.GetComponent<bm::CharacterBody>(rig.Character); }
    const OrbitCamera& Camera(const PlayerRig& rig) const { return world.GetComponent<OrbitCamera>(rig.Camera); }
    // Lets a test put the camera into a chosen state, such as a given angle or distance, before
    // stepping.
    OrbitCamera& CameraRW(const PlayerRig& rig) { return world.GetComponentRW<OrbitCamera>(rig.Camera); }
    const ThirdPersonCharacterControl& Control(const PlayerRig& rig) const {
        return world.GetComponent<ThirdPersonCharacterControl>(rig.Character);
    }

    bm::World world{"PlayerTestWorld", bm::WorldFlags::Game | bm::WorldFlags::Server};
    double elapsed = 0.0;
    // These are null until SetUp fills them. The world owns the systems, so nothing here deletes
    // them. Tick only calls Update, which is why the base class is enough.
    bm::SystemBase* physics = nullptr;
    bm::SystemBase* fixedControl = nullptr;
    bm::SystemBase* characterPhysics = nullptr;
    bm::SystemBase* variableControl = nullptr;
    bm::SystemBase* characterVariable = nullptr;
    bm::SystemBase* cameraSimulation = nullptr;
    bm::SystemBase* cameraLate = nullptr;
};

}  // namespace game::testing
