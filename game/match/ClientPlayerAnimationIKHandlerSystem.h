// A client's other characters: IK, upper-body layer, weapon socket and weapon visibility from the
// state word the server sends.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "game/player/CharacterAnimationSystem.h"

namespace game {

class ClientPlayerAnimationIKHandlerSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.UpdateAfter<CharacterAnimationSystem>().RunsIn(bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery characters_;
};

}  // namespace game
