// A spline placed in a scene: its knots are the world positions of the object's children, in
// order, taken when the object wakes.
#pragma once

#include "engine/scene/Behaviour.h"
#include "game/world/Spline.h"

namespace game {

class SplineContainer : public bm::Behaviour {
public:
    Spline spline;

protected:
    void ReadFields(bm::SceneFields& fields) override;
    void Awake() override;
};

}  // namespace game
