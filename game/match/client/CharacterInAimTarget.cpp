// Crosshair and sensitivity of the local character from its replicated lock, each update.
#include "game/match/client/CharacterInAimTarget.h"

#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "game/player/AimAssist.h"
#include "game/player/Health.h"
#include "game/player/OwningPlayer.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/ui/PlayerInputHandler.h"

namespace game {

void CharacterInAimTarget::OnCreate() {
    bm::World& world = GetWorld();
    characters_ = world.CreateQuery(bm::QueryDesc()
                                        .WithAll<ThirdPersonCharacterComponent, bm::LocalToWorld, OwningPlayer, Health, AimAssist>()
                                        .WithAll<bm::GhostOwnerIsLocal>());
    RequireForUpdate(world.CreateQuery(bm::QueryDesc().WithAll<AimAssist, ThirdPersonCharacterComponent, bm::GhostOwnerIsLocal>()));
}

void CharacterInAimTarget::OnUpdate() {
    bm::World& world = GetWorld();
    PlayerInputHandler* hud = PlayerInputHandler::Instance;
    if (hud == nullptr) return;
    for (const bm::Entity character : characters_.ToEntityArray()) {
        if (world.GetComponent<Health>(character).IsDead()) continue;
        // A target the client holds no copy of arrives as null; one without health is no target.
        const bm::Entity target = world.GetComponent<AimAssist>(character).LockedTarget;
        const bool locked = world.Exists(target) && world.HasComponent<Health>(target) &&
                            !world.GetComponent<Health>(target).IsDead();
        hud->SetAimImagestatus(locked);
        hud->SetSensitivitystatus(locked);
        if (locked) return;
    }
}

}  // namespace game
