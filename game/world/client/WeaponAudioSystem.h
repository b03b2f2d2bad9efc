// Weapon sounds on clients: one shot sound whenever a weapon's shot counter moved since the last
// one (with a medium pulse for the local player's own weapons), and the two-part reload sound.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"

namespace game {

class AudioManager;
struct WeaponSound;

class WeaponAudioSystem : public bm::SystemBase {
public:
    static constexpr float kShotMaxDistance = 100.0f;
    static constexpr float kReloadMaxDistance = 10.0f;
    static constexpr float kReloadEndDelay = 0.125f;  // seconds
    // The grenade throw's clip in the shot entry: the last one, the slot of the grenade, which is
    // the last weapon kind. The grenade's own weapon index is the equipped gun's, so it cannot
    // choose; a fixed slot among the guns' would make that gun sound like a throw.
    static uint32_t GrenadeClipIndex(const WeaponSound& shot);

    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Client); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    void Pass(AudioManager& manager, const bm::EntityQuery& weapons, bool local);

    bm::EntityQuery localWeapons_;
    bm::EntityQuery remoteWeapons_;
};

}  // namespace game
