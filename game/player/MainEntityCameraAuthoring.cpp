// Bakers of the on-screen camera and of the orbit camera's target.
#include "game/player/MainEntityCameraAuthoring.h"

#include "engine/content/Baker.h"
#include "game/player/CameraTarget.h"
#include "game/player/MainEntityCamera.h"

namespace game {

// Each baker turns authored fields into one component on its own entity, requested as Dynamic.
void MainEntityCameraAuthoring::Baker::Bake(bm::Baker& baker) {
    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::Dynamic);
    // The one value fills both BaseFoV and CurrentFoV: with no authored FOV, both start at 75.
    baker.AddComponent(entity, MainEntityCamera(baker.Fields().Float("FOV", kDefaultFov)));
}

void CameraTargetAuthoring::Baker::Bake(bm::Baker& baker) {
    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::Dynamic);
    baker.AddComponent(entity, CameraTarget{baker.GetEntity("Target", bm::TransformUsage::Dynamic)});
}

}  // namespace game
