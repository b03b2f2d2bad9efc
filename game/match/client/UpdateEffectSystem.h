// Chooses from each character's replicated health which effect its renderers play (heal, low
// health or hit), starts the heal particles, keeps them on their characters and removes finished
// effects. Client worlds only.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"

namespace game {

class UpdateEffectSystem : public bm::SystemBase {
public:
    static constexpr float kLowHealth = 20.0f;
    static constexpr float kParticleSeconds = 2.0f;

    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Client); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery characters_;
    bm::EntityQuery particles_;
    bm::EntityQuery healEffects_;
    bm::EntityQuery damageEffects_;
};

}  // namespace game
