// Animation event to character sound entry: int 1 and 2 are footsteps (silent in the air), 3 the
// landing.
#include "game/world/client/PlayerAudioSystem.h"

#include "game/player/CharacterAnimator.h"
#include "game/player/PlayerAudioComponent.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/world/client/AudioManager.h"
#include "game/world/client/EntityAudioSource.h"

namespace game {

void PlayerAudioSystem::OnCreate() {
    characters_ = GetEntityQuery(bm::QueryDesc().WithAll<PlayerAudioComponent, PlayerStateHolder, CharacterAnimator>());
    // The gate is a different query from the one the loop walks: updates run once a
    // ThirdPersonCharacterComponent exists, and characters_ may still be empty then, which makes
    // the loop a no-op.
    RequireForUpdate(GetEntityQuery(bm::QueryDesc().WithAll<ThirdPersonCharacterComponent>()));
}

void PlayerAudioSystem::OnUpdate() {
    // Asked each update rather than kept, so a manager that went is never used.
    AudioManager* manager = AudioManager::Instance();
    if (manager == nullptr) return;
    bm::World& world = GetWorld();
    constexpr uint32_t notGrounded = static_cast<uint32_t>(PlayerStates::NotGrounded);
    for (const bm::Entity character : characters_.ToEntityArray()) {
        const CharacterAnimator& animator = world.GetComponentObject<CharacterAnimator>(character);
        // The component can be present with its animator handle still empty, and the Events() call
        // below dereferences it.
        if (!animator.Animator) continue;
        const uint32_t state = world.GetComponent<PlayerStateHolder>(character).StateIndex;
        const bm::Entity sourceEntity = world.GetComponent<PlayerAudioComponent>(character).AudioSourceEntity;
        for (const bm::AnimationEvent& event : animator.Animator->Events()) {
            size_t entry = 0;
            // Int 1 gives entry 0, 2 gives entry 1 and 3 gives entry 2. A footstep while
            // NotGrounded matches neither branch and is skipped, while a landing plays in any
            // state.
            if ((event.IntParameter == 1 || event.IntParameter == 2) && state != notGrounded)
                entry = static_cast<size_t>(event.IntParameter - 1);
            else if (event.IntParameter == 3)
                entry = 2;
            else
                continue;
            // The manager's list may hold fewer than three sounds; such an event is dropped
            // instead of indexing past the end.
            if (entry >= manager->playerSounds.size()) continue;
            bm::AudioSource* source = FindEntityAudioSource(world, sourceEntity);
            // Events of one frame share the character's single source, so a later one overwrites
            // the clip, pitch and volume set by an earlier one.
            if (source != nullptr) manager->playerSounds[entry].SetupAudioSource(*source).Play();
        }
    }
}

}  // namespace game
