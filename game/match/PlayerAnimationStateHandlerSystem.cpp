// Finisher end on the server, read from each character's base layer.
#include "game/match/PlayerAnimationStateHandlerSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/ComponentLookup.h"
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
    // Chunk by chunk; the rare end of a tracked state writes through lookups, so only a character
    // whose flags are cleared has them marked changed, and nothing here changes the world's structure.
    const bm::ComponentLookup<PlayerFinisherState> finishers = bm::GetComponentLookup<PlayerFinisherState>(world, false);
    const bm::ComponentLookup<Health> healths = bm::GetComponentLookup<Health>(world, false);
    characters_.ForEach([&](const bm::Entity character, const CharacterAnimator& animator) {
        if (!animator.Animator) return;
        const bm::AnimatorStateInfo info = animator.Animator->CurrentStateInfo(0);
        if (!PlayerAnimationStates::AtEnd(info.NormalizedTime)) return;
        if (std::find(m_StateNames.begin(), m_StateNames.end(), info.NameHash) == m_StateNames.end()) return;
        PlayerFinisherState& finisher = finishers.GetRW(character);
        // The end window lasts several updates; only the first still finds the victim flag.
        if (finisher.IsPlayerVictim) {
            healths.GetRW(character).CurrentHealth = 0.0f;
            bm::Log::Info("[Server] Player Is Dead!");
        }
        finisher.IsInFinisherState = false;
        finisher.IsPlayerVictim = false;
        finisher.IsPlayerAttecker = false;
    });
}

}  // namespace game
