// The rendering camera follows the local orbit camera or the spectator camera.
#include "game/player/client/MainCameraSystem.h"

#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "engine/render/RenderCamera.h"
#include "game/player/MainEntityCamera.h"
#include "game/player/OrbitCamera.h"
#include "game/player/SpectatorTag.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/client/MainGameObjectCamera.h"

namespace game {

namespace {

void PlaceCamera(bm::RenderCamera& camera, const bm::LocalToWorld& pose) {
    camera.Position = pose.Position();
    const glm::quat rotation = pose.Rotation();
    camera.Rotation = bm::quaternion(rotation.x, rotation.y, rotation.z, rotation.w);
}

}  // namespace

void MainCameraSystem::OnCreate() {
    bm::World& world = GetWorld();
    localCharacters_ = world.CreateQuery(bm::QueryDesc().WithAll<ThirdPersonCharacterComponent, bm::GhostOwnerIsLocal>());
    localOrbitCameras_ = world.CreateQuery(
        bm::QueryDesc().WithAll<MainEntityCamera, bm::LocalToWorld, OrbitCamera, bm::GhostOwnerIsLocal>());
    spectatorCameras_ = world.CreateQuery(bm::QueryDesc().WithAll<SpectatorTag, bm::LocalToWorld, MainEntityCamera>());
}

void MainCameraSystem::OnUpdate() {
    bm::RenderCamera* const camera = MainGameObjectCamera::cameraInstance;
    // No rendering camera has registered yet (a headless client, or before the scene is up).
    if (camera == nullptr) return;
    bm::World& world = GetWorld();

    if (!localCharacters_.IsEmpty()) {
        // Aiming and shot kicks move the field of view of the character's view entity; that is
        // the one shown, falling back to the orbit camera's own when the view has none.
        float viewFov = -1.0f;
        localCharacters_.ForEach([&](const ThirdPersonCharacterComponent& character) {
            if (world.Exists(character.ViewEntity) && world.HasComponent<MainEntityCamera>(character.ViewEntity))
                viewFov = world.GetComponent<MainEntityCamera>(character.ViewEntity).CurrentFoV;
        });
        localOrbitCameras_.ForEach([&](const MainEntityCamera& entityCamera, const bm::LocalToWorld& pose) {
            PlaceCamera(*camera, pose);
            camera->VerticalFieldOfView = viewFov > 0.0f ? viewFov : entityCamera.CurrentFoV;
        });
        return;
    }
    spectatorCameras_.ForEach([&](const SpectatorTag&, const bm::LocalToWorld& pose) { PlaceCamera(*camera, pose); });
}

}  // namespace game
