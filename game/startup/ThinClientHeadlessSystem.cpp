// Switches the transform group off in thin-client worlds, then itself.
#include "game/startup/ThinClientHeadlessSystem.h"

#include "engine/ecs/TransformSystemGroup.h"

namespace game {

void ThinClientHeadlessSystem::OnUpdate() {
    if (auto* transforms = GetWorld().GetExistingSystem<bm::TransformSystemGroup>()) transforms->Enabled = false;
    Enabled = false;
}

}  // namespace game
