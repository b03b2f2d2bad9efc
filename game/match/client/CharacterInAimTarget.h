// The client's side of aim assist: while the server keeps a living target locked for the local
// character, the HUD shows the target-in-sight crosshair and halves the look sensitivities.
// Client worlds only.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"

namespace game {

class CharacterInAimTarget : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Client); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery characters_;
};

}  // namespace game
