// A light placed in a scene: its colour and strength; it shines along its object's forward axis.
// The client's renderer reads the scene's "Directional Light" through it; the server only keeps it.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Behaviour.h"

namespace game {

class SceneLight : public bm::Behaviour {
public:
    bm::float4 color{1.0f, 0.96f, 0.9f, 1.0f};
    float intensity = 1.0f;

protected:
    void ReadFields(bm::SceneFields& fields) override;
};

}  // namespace game
