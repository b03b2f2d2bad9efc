// Health between hits: regeneration after a quiet spell, the damage-received countdown and the
// spawn shield on the server. The heal and damage effects on the renderers follow it on clients
// (CharacterEffectMaterialSystem).
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "game/player/Health.h"

namespace game {

class CharacterDeathClientSystem : public bm::SystemBase {
public:
    // Health regenerates to the full in this many seconds from empty.
    static constexpr float kFullHealSeconds = 5.0f;
    // Quiet time after the last change of health before regeneration starts.
    static constexpr float kHealDelaySeconds = 4.0f;
    static constexpr float kShieldSeconds = 3.0f;

    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client); }
    void OnCreate() override;
    void OnUpdate() override;

    // One healing step of a character: the server's regeneration, damage countdown and shield, or
    // on a client only keeping LastUpdatedHealth in step.
    static void HealingStep(Health& health, bool isInFinisherState, bool isServer, float currentTime, float deltaTime);

private:
    bm::EntityQuery healingQuery_;
};

}  // namespace game
