// Pose and weapon visibility of remote characters from their replicated state word.
#include "game/match/ClientPlayerAnimationIKHandlerSystem.h"

#include "engine/net/GhostComponents.h"
#include "game/match/PlayerAnimationStates.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/weapons/ActiveWeapon.h"

namespace game {

// Applies the replicated state of characters not owned by this client to their pose and weapon.
// The query leaves out locally owned characters, and each update reads one state index per
// character and derives both results from it through PlayerAnimationStates.
void ClientPlayerAnimationIKHandlerSystem::OnCreate() {
    characters_ = GetEntityQuery(bm::QueryDesc()
                                     .WithAll<ThirdPersonCharacterComponent, ActiveWeapon, CharacterAnimator>()
                                     .WithAllRW<PlayerStateHolder>()
                                     .WithNone<bm::GhostOwnerIsLocal>());
    // Updates are skipped while no such character exists.
    RequireForUpdate(characters_);
}

void ClientPlayerAnimationIKHandlerSystem::OnUpdate() {
    bm::World& world = GetWorld();
    // Walks a copied list of entities, so the loop does not depend on chunk layout while the
    // helpers work on the world.
    for (const bm::Entity character : characters_.ToEntityArray()) {
        const uint32_t state = world.GetComponent<PlayerStateHolder>(character).StateIndex;
        bm::Animator* animator = world.HasComponent<CharacterAnimator>(character)
                                     ? world.GetComponentObject<CharacterAnimator>(character).Animator.get()
                                     : nullptr;
        PlayerAnimationStates::Apply(world, character, world.GetComponent<ThirdPersonCharacterComponent>(character), animator,
                                     PlayerAnimationStates::PoseFor(state, false));
        // Only these three states hide the weapon. Visibility is set anew in every update, so the
        // weapon comes back as soon as the state changes to another one.
        const bool hidden = state == static_cast<uint32_t>(PlayerStates::Dance) ||
                            state == static_cast<uint32_t>(PlayerStates::Attacker) ||
                            state == static_cast<uint32_t>(PlayerStates::Victim);
        PlayerAnimationStates::SetWeaponVisible(world, world.GetComponent<ActiveWeapon>(character).Entity, !hidden);
    }
}

}  // namespace game
