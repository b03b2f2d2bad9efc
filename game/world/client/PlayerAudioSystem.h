// Character sounds on clients: footsteps and landings where the character's animation events ask
// for them, after this frame's animation evaluation. Local and remote characters alike.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "game/player/CharacterAnimationSystem.h"

namespace game {

class PlayerAudioSystem : public bm::SystemBase {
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
