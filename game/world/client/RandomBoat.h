// A boat cruising at random inside a circle on the water: it steers toward random points along a
// direction redrawn every second, and heads back to the centre whenever it has left the circle.
#pragma once

#include "engine/core/Random.h"
#include "engine/math/Math.h"
#include "engine/scene/Behaviour.h"

namespace game {

class RandomBoat : public bm::Behaviour {
public:
    float cruisingSpeed = 5.0f;
    float turnSpeed = 90.0f;
    float movementRadius = 10.0f;
    float constantYValue = 0.0f;
    bool showGizmos = true;
    bm::float3 randomDirection{0.0f};
    bm::float3 centerPoint{0.0f};
    float directionChangeInterval = 1.0f;

    bm::Random random{0xB0A7u};

    void ToggleGizmos() { showGizmos = !showGizmos; }

    // The first frame's set-up, as Start runs it: the centre and a first direction.
    void Begin();
    // One frame of `frameTime` seconds; the turn is limited by `physicsStep` as the boat's
    // controller always was.
    void Cruise(float frameTime, float physicsStep);
    // The direction routine's tick: a new direction while the boat is inside its circle.
    void MaybeChangeDirection();

protected:
    void ReadFields(bm::SceneFields& fields) override;
    void Start() override;
    void Update() override;

private:
    // The horizontal part of a random unit vector.
    bm::float3 RandomHorizontalDirection();

    float sinceDirectionChange_ = 0.0f;
};

}  // namespace game
