// Where ambient scripts send camera shake impulses; the camera that listens applies them.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/StaticEvent.h"

namespace game {

class CameraShakeSource : public bm::Behaviour {
public:
    bm::StaticEvent<const bm::float3&> OnImpulse;
    bm::float3 lastImpulse{0.0f};
    int impulseCount = 0;

    void GenerateImpulse(const bm::float3& velocity) {
        lastImpulse = velocity;
        ++impulseCount;
        OnImpulse.Invoke(velocity);
    }
};

}  // namespace game
