// The rendering camera: follows the local orbit camera with the field of view the character's
// view shows, or the spectator camera; and the menu camera's start pose and waypoint flight.
#include "engine/content/ContentLibrary.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "engine/net/GhostComponents.h"
#include "engine/scene/BehaviourRegistry.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "game/player/MainEntityCamera.h"
#include "game/player/OrbitCamera.h"
#include "game/player/SpectatorTag.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/client/MainCameraSystem.h"
#include "game/player/client/MainGameObjectCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace game {
namespace {

// Checks the two halves of the rendering camera without drawing anything. The first fixture
// publishes a plain RenderCamera through the static, builds entities by hand and runs
// MainCameraSystem on them. The second wakes real MainGameObjectCamera behaviours in a scene and
// steps them with chosen frame times. Both halves share the statics of MainGameObjectCamera, so
// each fixture's destructor clears those it used before the next test.
bm::LocalToWorld At(const bm::float3& position) { return {glm::translate(glm::mat4(1.0f), position)}; }

// The tests read results from the fixture's own camera member, which the system reaches through
// cameraInstance. Its field of view starts at 50, a value none of the entities use, so an
// unchanged one is easy to tell.
class MainCameraSystemTest : public testing::Test {
protected:
    MainCameraSystemTest() : world("Client", bm::WorldFlags::Game | bm::WorldFlags::Client) {
        MainGameObjectCamera::cameraInstance = &camera;
        camera.VerticalFieldOfView = 50.0f;
    }
    ~MainCameraSystemTest() override { MainGameObjectCamera::cameraInstance = nullptr; }
    void Update() { world.GetOrCreateSystem<MainCameraSystem>().Update(); }

    bm::Entity Spectator(const bm::float3& position) {
        const bm::Entity e = world.CreateEntity();
        world.AddComponent(e, SpectatorTag{});
        world.AddComponent(e, At(position));
        // The 90 differs from the camera's 50 on purpose: it would show up if the spectator's
        // field of view were applied.
        world.AddComponent(e, MainEntityCamera(90.0f));
        return e;
    }
    bm::Entity LocalCharacter(bm::Entity view) {
        const bm::Entity e = world.CreateEntity();
        ThirdPersonCharacterComponent component;
        component.ViewEntity = view;
        world.AddComponent(e, component);
        world.AddComponent<bm::GhostOwnerIsLocal>(e);
        return e;
    }
    // Without the local tag the entity matches everything in the system's orbit query except
    // GhostOwnerIsLocal, which lets a test add that tag later.
    bm::Entity OrbitCameraAt(const bm::float3& position, bool local) {
        const bm::Entity e = world.CreateEntity();
        world.AddComponent(e, OrbitCamera{});
        world.AddComponent(e, At(position));
        world.AddComponent(e, MainEntityCamera(70.0f));
        if (local) world.AddComponent<bm::GhostOwnerIsLocal>(e);
        return e;
    }

    bm::RenderCamera camera;
    bm::World world;
};

TEST_F(MainCameraSystemTest, SpectatorMovesTheCameraButKeepsTheFieldOfView) {
    Update();  // nothing to follow: the camera stays
    EXPECT_EQ(camera.Position, bm::float3(0.0f));
    Spectator({1.0f, 2.0f, 3.0f});
    Update();
    EXPECT_EQ(camera.Position, bm::float3(1.0f, 2.0f, 3.0f));
    // The spectator branch places the camera and leaves its lens alone, so the 50 from the fixture
    // remains and the entity's 90 is ignored.
    EXPECT_EQ(camera.VerticalFieldOfView, 50.0f);
}

TEST_F(MainCameraSystemTest, LocalCharacterShowsItsOrbitCameraWithTheViewsAimFieldOfView) {
    Spectator({1.0f, 2.0f, 3.0f});
    const bm::Entity view = world.CreateEntity();
    world.AddComponent(view, MainEntityCamera(60.0f));
    LocalCharacter(view);
    // Its orbit camera is not marked as local yet: nothing moves, and the spectator is not shown.
    const bm::Entity orbit = OrbitCameraAt({5.0f, 6.0f, 7.0f}, false);
    Update();
    // A local character alone selects the orbit branch, which returns before the spectator query.
    // With no local orbit camera in it, the pose stays at the origin rather than going to (1, 2,
    // 3).
    EXPECT_EQ(camera.Position, bm::float3(0.0f));

    world.AddComponent<bm::GhostOwnerIsLocal>(orbit);
    world.GetComponentRW<MainEntityCamera>(view).CurrentFoV = 30.0f;  // aiming
    Update();
    EXPECT_EQ(camera.Position, bm::float3(5.0f, 6.0f, 7.0f));
    // Position comes from the orbit camera but the field of view from the view entity: 30 wins
    // over the orbit camera's own 70.
    EXPECT_EQ(camera.VerticalFieldOfView, 30.0f);

    // A view without its own camera: the orbit camera's field of view is shown.
    world.RemoveComponent<MainEntityCamera>(view);
    Update();
    // With the component gone, the system's view value stays at -1, which is not positive, so the
    // orbit camera's 70 is used.
    EXPECT_EQ(camera.VerticalFieldOfView, 70.0f);
}

TEST_F(MainCameraSystemTest, WithoutARenderingCameraNothingHappens) {
    MainGameObjectCamera::cameraInstance = nullptr;
    Spectator({1.0f, 2.0f, 3.0f});
    Update();
    EXPECT_EQ(camera.Position, bm::float3(0.0f));
}

class MenuCameraTest : public testing::Test {
protected:
    MenuCameraTest() : library(std::filesystem::temp_directory_path()) {
        scenes = std::make_unique<bm::SceneManager>(library, registry);
        scenes->CreateScene("Menu");
    }
    // This body runs before the members are destroyed, so the statics are already null when the
    // scene manager tears down its cameras.
    ~MenuCameraTest() override {
        MainGameObjectCamera::Instance = nullptr;
        MainGameObjectCamera::cameraInstance = nullptr;
    }
    bm::SceneObject& Waypoint(const bm::float3& position) {
        bm::SceneObject& object = scenes->CreateObject("Waypoint");
        object.SetLocalPosition(position);
        return object;
    }
    // Awake sets the run flag and the first waypoint from the list, so a camera woken before the
    // list was filled would not fly. The start pose it records is (0, 10, 0).
    MainGameObjectCamera& Camera(std::vector<bm::SceneObject*> waypoints, float moveTime) {
        bm::SceneObject& object = scenes->CreateObject("Main Camera");
        object.SetLocalPosition({0.0f, 10.0f, 0.0f});
        object.SetActive(false);  // fields first, then it wakes
        MainGameObjectCamera& camera = object.AddBehaviour<MainGameObjectCamera>();
        camera.waypoints = std::move(waypoints);
        camera.move_time = moveTime;
        object.SetActive(true);
        return camera;
    }
    // The frame time must be set before Update, since the routines advance by it.
    void Frame(float deltaTime) {
        time += deltaTime;
        scenes->SetFrameTime(time, deltaTime);
        scenes->ProcessSceneOperations();
        scenes->Update();
        scenes->LateUpdate();
    }

    bm::ContentLibrary library;
    bm::BehaviourRegistry registry;
    std::unique_ptr<bm::SceneManager> scenes;
    double time = 0.0;
};

TEST_F(MenuCameraTest, FlightVisitsTheWaypointsInALoopAndSetInitialValueRestoresTheStartPose) {
    bm::SceneObject& a = Waypoint({10.0f, 0.0f, 0.0f});
    bm::SceneObject& b = Waypoint({0.0f, 0.0f, 10.0f});
    MainGameObjectCamera& camera = Camera({&a, &b}, 1.0f);
    EXPECT_TRUE(camera.RunWaypointSystem);
    EXPECT_EQ(MainGameObjectCamera::cameraInstance, &camera.camera);
    EXPECT_FALSE(camera.IsFlying());  // the flight waits for its start

    camera.StartCameraMovement();
    Frame(0.5f);
    // Halfway from (0, 10, 0) to (10, 0, 0), both x and y are 5.
    EXPECT_NEAR(camera.camera.Position.x, 5.0f, 1e-4f);
    EXPECT_NEAR(camera.camera.Position.y, 5.0f, 1e-4f);
    Frame(0.5f);  // the first leg ends on waypoint a; the next heads for b
    EXPECT_EQ(camera.camera.Position, a.WorldPosition());
    EXPECT_EQ(camera.current_waypoint, &b);
    // Two half-second frames make up the whole second leg; 0.5 adds up to exactly 1 in floating
    // point, so the leg ends on the second frame.
    for (int i = 0; i < 2; ++i) Frame(0.5f);
    EXPECT_EQ(camera.camera.Position, b.WorldPosition());
    EXPECT_EQ(camera.current_waypoint, &a);  // and round again

    // Clearing the run flag snaps to the leg's target and ends the flight.
    Frame(0.5f);
    camera.RunWayPointStatus(false);
    // Only 0.6 of the leg's second has passed, yet with the flag cleared both routines jump to
    // their targets and no further leg starts.
    Frame(0.1f);
    EXPECT_EQ(camera.camera.Position, a.WorldPosition());
    EXPECT_FALSE(camera.IsFlying());

    camera.SetInitialValue();
    EXPECT_EQ(camera.camera.Position, bm::float3(0.0f, 10.0f, 0.0f));
}

TEST_F(MenuCameraTest, EmptyWaypointsOrZeroMoveTimeNeverHangOrDivide) {
    MainGameObjectCamera& first = Camera({}, 1.0f);
    EXPECT_FALSE(first.RunWaypointSystem);
    first.StartCameraMovement();  // nothing to head for
    Frame(0.1f);
    // With no waypoints current_waypoint stays null, and Moveobject returns before starting either
    // routine.
    EXPECT_FALSE(first.IsFlying());

    bm::SceneObject& a = Waypoint({4.0f, 0.0f, 0.0f});
    MainGameObjectCamera& second = Camera({&a}, 0.0f);
    EXPECT_EQ(MainGameObjectCamera::Instance, &first);  // the first stays the instance
    EXPECT_EQ(MainGameObjectCamera::cameraInstance, &second.camera);
    second.StartCameraMovement();
    Frame(0.1f);
    // A zero move time places the camera at once. The next frame then finishes the leg and, with a
    // single waypoint, wraps the index from 1 to 0 and heads for the same one again.
    EXPECT_EQ(second.camera.Position, a.WorldPosition());
    // Dividing the elapsed time by a zero move time could give NaN, which would spread into the
    // rotation.
    EXPECT_FALSE(std::isnan(second.camera.Rotation.value.x));
}

}  // namespace
}  // namespace game
