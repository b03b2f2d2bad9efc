// Finisher end on the server, read from each character's base layer.
#include "game/match/PlayerAnimationStateHandlerSystem.h"

#include "engine/core/Log.h"
#include "game/player/Health.h"
#include "game/match/PlayerAnimationStates.h"
#include "game/match/PlayerFinisherState.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/ThirdPersonCharacterComponent.h"

#include <algorithm>

namespace game {

void PlayerAnimationStateHandlerSystem::OnCreate() {
    m_StateNames = {PlayerAnimationStates::kDance, PlayerAnimationStates::kTracked, PlayerAnimationStates::kVictim,
                    PlayerAnimationStates::kAttacker};
    characters_ = GetEntityQuery(bm::QueryDesc()
                                     .WithAll<ThirdPersonCharacterComponent, CharacterAnimator>()
                                     .WithAllRW<PlayerFinisherState, Health>());
    RequireForUpdate(characters_);
}

void PlayerAnimationStateHandlerSystem::OnUpdate() {
    bm::World& world = GetWorld();
    for (const bm::Entity character : characters_.ToEntityArray()) {
        const CharacterAnimator& animator = world.GetComponentObject<CharacterAnimator>(character);
        if (!animator.Animator) continue;
        const bm::AnimatorStateInfo info = animator.Animator->CurrentStateInfo(0);
        if (!PlayerAnimationStates::AtEnd(info.NormalizedTime)) continue;
        if (std::find(m_StateNames.begin(), m_StateNames.end(), info.NameHash) == m_StateNames.end()) continue;
        PlayerFinisherState& finisher = world.GetComponentRW<PlayerFinisherState>(character);
        // The end window lasts several updates; only the first still finds the victim flag.
        if (finisher.IsPlayerVictim) {
            world.GetComponentRW<Health>(character).CurrentHealth = 0.0f;
            bm::Log::Info("[Server] Player Is Dead!");
        }
        finisher.IsInFinisherState = false;
        finisher.IsPlayerVictim = false;
        finisher.IsPlayerAttecker = false;
    }
}

}  // namespace game
