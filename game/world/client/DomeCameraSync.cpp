// The sky dome follows the camera every frame.
#include "game/world/client/DomeCameraSync.h"

#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

#include <cmath>

namespace game {

bm::float3 DomeCameraSync::DomePosition(const bm::float3& cameraPosition, float domeScale) {
    if (!std::isfinite(domeScale) || domeScale <= 0.0f) return cameraPosition;
    return cameraPosition / domeScale;
}

void DomeCameraSync::ReadFields(bm::SceneFields& fields) {
    playerCamera = fields.Object("playerCamera");
    domeScale = fields.Float("domeScale", domeScale);
}

void DomeCameraSync::Update() {
    if (playerCamera == nullptr) return;
    // The dome is placed in the world as a root object of its scene.
    Object().SetLocalRotation(playerCamera->WorldRotation());
    Object().SetLocalPosition(DomePosition(playerCamera->WorldPosition(), domeScale));
}

}  // namespace game
