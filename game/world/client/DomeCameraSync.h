// Keeps a sky dome on the camera: the dome takes the camera's rotation and its position divided
// by the dome's scale, so a scaled-down dome stays centred on the view.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Behaviour.h"

namespace bm {
class SceneObject;
}

namespace game {

class DomeCameraSync : public bm::Behaviour {
public:
    // Where the dome sits for a camera at `cameraPosition`; a scale that is not a positive finite
    // number leaves the dome on the camera itself.
    static bm::float3 DomePosition(const bm::float3& cameraPosition, float domeScale);

    bm::SceneObject* playerCamera = nullptr;
    float domeScale = 1.0f;

protected:
    void ReadFields(bm::SceneFields& fields) override;
    void Update() override;
};

}  // namespace game
