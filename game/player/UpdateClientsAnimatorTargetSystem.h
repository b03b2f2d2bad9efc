// A client's animator targets of the other characters: each aims at the replicated look point of
// its player's orbit camera. Runs only while this client has its own character.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"

namespace game {

class UpdateClientsAnimatorTargetSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Client); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery characters_;
};

}  // namespace game
