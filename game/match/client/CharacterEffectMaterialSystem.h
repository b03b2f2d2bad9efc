// The heal and damage effects on a character's renderers: each running effect writes its dissolve,
// fade, size and switch values into the renderer's material overrides and counts down.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "game/match/CharacterDeathClientSystem.h"

namespace game {

class CharacterEffectMaterialSystem : public bm::SystemBase {
public:
    // After the healing step, under the same condition: a local character with health.
    static void Declare(bm::SystemDeclaration& d) {
        d.UpdateAfter<CharacterDeathClientSystem>().RunsIn(bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery healEffectQuery_;
    bm::EntityQuery damageEffectQuery_;
};

}  // namespace game
