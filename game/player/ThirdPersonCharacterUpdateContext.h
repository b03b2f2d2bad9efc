// The game's part of the context every character stage and callback gets: read-only lookups of
// the weapons' visual feedback and control, refreshed at the start of each update.
#pragma once

#include "engine/ecs/ComponentLookup.h"
#include "game/weapons/WeaponControl.h"
#include "game/weapons/WeaponVisualFeedback.h"

namespace game {

struct ThirdPersonCharacterUpdateContext {
    bm::ComponentLookup<WeaponVisualFeedback> WeaponVisualFeedbackLookup;
    bm::ComponentLookup<WeaponControl> WeaponControlLookup;

    void OnSystemCreate(bm::World& world) { OnSystemUpdate(world); }
    void OnSystemUpdate(bm::World& world) {
        WeaponVisualFeedbackLookup = bm::GetComponentLookup<WeaponVisualFeedback>(world, true);
        WeaponControlLookup = bm::GetComponentLookup<WeaponControl>(world, true);
    }
};

}  // namespace game
