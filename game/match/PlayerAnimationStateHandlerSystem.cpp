// Finisher end on the server, read from each character's base layer.
#include "game/match/PlayerAnimationStateHandlerSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Jobs.h"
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
    // Which characters' tracked state is at its end is read on the workers (animators are only
    // read here); the rare ends are then applied and logged on this thread in query order.
    const int count = characters_.CalculateEntityCount();
    atEnd_.resize(size_t(count));
    characters_
        .ScheduleParallel([this](const bm::Entity character, const CharacterAnimator& animator, const bm::EntityIndexInQuery index) {
            bm::Entity& out = atEnd_[size_t(index.Value)];
            out = bm::Entity::Null;
            if (!animator.Animator) return;
            const bm::AnimatorStateInfo info = animator.Animator->CurrentStateInfo(0);
            if (!PlayerAnimationStates::AtEnd(info.NormalizedTime)) return;
            if (std::find(m_StateNames.begin(), m_StateNames.end(), info.NameHash) == m_StateNames.end()) return;
            out = character;
        })
        .Complete();
    // Only a character whose flags are cleared has them marked changed.
    const bm::ComponentLookup<PlayerFinisherState> finishers = bm::GetComponentLookup<PlayerFinisherState>(world, false);
    const bm::ComponentLookup<Health> healths = bm::GetComponentLookup<Health>(world, false);
    for (const bm::Entity character : atEnd_) {
        if (character.IsNull()) continue;
        PlayerFinisherState& finisher = finishers.GetRW(character);
        // The end window lasts several updates; only the first still finds the victim flag.
        if (finisher.IsPlayerVictim) {
            healths.GetRW(character).CurrentHealth = 0.0f;
            bm::Log::Info("[Server] Player Is Dead!");
        }
        finisher.IsInFinisherState = false;
        finisher.IsPlayerVictim = false;
        finisher.IsPlayerAttecker = false;
    }
}

}  // namespace game
