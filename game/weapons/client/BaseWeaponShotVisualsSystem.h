// Turns each weapon's new shots of the frame into recoil and field-of-view kick requests on the
// character holding it. Client worlds, before the feedback step of the same frame.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TransformSystemGroup.h"

#include <cstdint>

namespace game {

struct BaseWeapon;
struct CharacterWeaponVisualFeedback;
struct WeaponVisualFeedback;

class BaseWeaponShotVisualsSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.UpdateBefore<bm::TransformSystemGroup>().RunsIn(bm::WorldFlags::Client);
    }
    // Shots fired since the client last showed this weapon's shots.
    static uint32_t NewShots(const BaseWeapon& weapon);
    // One shot at a time, without bounds (the per-frame step clamps).
    static void AddShots(CharacterWeaponVisualFeedback& feedback, const WeaponVisualFeedback& settings, uint32_t shots);

    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery weapons_;
};

}  // namespace game
