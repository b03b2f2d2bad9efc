// Evaluates every character's animator once per world update, after the predicted simulation has
// written its parameters: state machines, pose, IK and events. Runs on the headless server too,
// whose animators skip the pose.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "game/player/ExclusiveObjects.h"

#include <cstdint>

namespace bm {
class Animator;
}

namespace game {

class CharacterAnimationSystem : public bm::SystemBase {
public:
    // The plain simulation group runs once per frame, never inside a client's re-simulation.
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::kDefaultSystemWorlds); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery animators_;
    uint64_t frame_ = 0;
    ExclusiveObjects claims_;  // which entity runs a shared animator
};

}  // namespace game
