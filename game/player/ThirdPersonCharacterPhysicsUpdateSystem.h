// Moves every simulated player and bot character once per fixed prediction step, in the
// character package's physics-update group, on the server and on predicting clients.
#pragma once

#include "engine/character/CharacterAspect.h"
#include "engine/character/CharacterSystems.h"
#include "engine/ecs/SystemBase.h"
#include "game/player/ThirdPersonCharacterUpdateContext.h"

namespace game {

class ThirdPersonCharacterPhysicsUpdateSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::KinematicCharacterPhysicsUpdateGroup>().RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery characterQuery_;
    ThirdPersonCharacterUpdateContext context_;
    bm::CharacterUpdateContext baseContext_;
    bm::CharacterRestCache restCache_;  // what each standing character's probe found last step
};

}  // namespace game
