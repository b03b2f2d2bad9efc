// Camera-ray aim of the local character.
#include "game/player/client/UpdateAnimatorTargetSystem.h"

#include "engine/core/Log.h"
#include "engine/net/GhostComponents.h"
#include "engine/render/RenderCamera.h"
#include "game/player/AnimatorTargetUtilities.h"
#include "game/player/OwningPlayer.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"

namespace game {

// Turns the rendering camera's pose into one aim point straight ahead and hands it to AimCharacter
// for each locally owned character. OnCreate's query also gates the updates. SetCameraLookup has
// to supply a lookup before OnUpdate can find a camera.
void UpdateAnimatorTargetSystem::OnCreate() {
    characters_ = GetEntityQuery(bm::QueryDesc()
                                     .WithAll<ThirdPersonCharacterComponent, ThirdPersonCharacterControl, OwningPlayer,
                                              PlayerStateHolder, bm::GhostOwnerIsLocal>());
    RequireForUpdate(characters_);
}

void UpdateAnimatorTargetSystem::OnUpdate() {
    // A found camera is kept and the lookup is not asked again, so the camera must outlive this
    // use or SetCameraLookup must be called again to drop the pointer.
    if (m_MainCamera == nullptr && lookup_) m_MainCamera = lookup_();
    if (m_MainCamera == nullptr) {
        bm::Log::Warning("Main camera not found.");
        return;
    }
    const bm::float3 aimPoint = m_MainCamera->Position +
                                bm::math::forward(m_MainCamera->Rotation) * AnimatorTargetUtilities::kLocalAimDistance;
    bm::World& world = GetWorld();
    for (const bm::Entity character : characters_.ToEntityArray()) AnimatorTargetUtilities::AimCharacter(world, character, aimPoint);
}

}  // namespace game
