// Shot and reload sounds per weapon, local weapons first.
#include "game/world/client/WeaponAudioSystem.h"

#include "engine/net/GhostComponents.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/WeaponAudioComponent.h"
#include "game/world/client/AudioManager.h"
#include "game/world/client/EntityAudioSource.h"
#include "game/world/client/HapticFeedbackManager.h"

namespace game {

// Each update compares every weapon's shot counter with the last one handled and plays sounds
// through the weapon's own audio source. The two queries split weapons by local ownership and go
// through the same Pass, which differs only in the haptic pulse. Clips, pitch and volume come from
// the audio manager's weaponSounds, whose entries are read by position: 0 for the shot, 1 and 2
// for the reload.
void WeaponAudioSystem::OnCreate() {
    localWeapons_ = GetEntityQuery(
        bm::QueryDesc().WithAll<WeaponAudioComponent, bm::GhostOwnerIsLocal>().WithAllRW<BaseWeapon>());
    // Excluding the local owner tag keeps the queries disjoint, so no weapon is handled twice in
    // one update.
    remoteWeapons_ = GetEntityQuery(
        bm::QueryDesc().WithAll<WeaponAudioComponent>().WithAllRW<BaseWeapon>().WithNone<bm::GhostOwnerIsLocal>());
    RequireForUpdate(GetEntityQuery(bm::QueryDesc().WithAll<BaseWeapon>()));
}

void WeaponAudioSystem::OnUpdate() {
    AudioManager* manager = AudioManager::Instance();
    // Leaves before the counters are touched, so shots made without a manager are still noticed
    // once there is one.
    if (manager == nullptr) return;
    Pass(*manager, localWeapons_, true);
    Pass(*manager, remoteWeapons_, false);
}

uint32_t WeaponAudioSystem::GrenadeClipIndex(const WeaponSound& shot) {
    // Five clips give index 4. The empty case is handled first because size() - 1 would wrap
    // around to a huge number.
    return shot.clips.empty() ? 0u : static_cast<uint32_t>(shot.clips.size() - 1);
}

void WeaponAudioSystem::Pass(AudioManager& manager, const bm::EntityQuery& weapons, bool local) {
    bm::World& world = GetWorld();
    const std::vector<WeaponSound>& sounds = manager.weaponSounds;
    for (const bm::Entity weapon : weapons.ToEntityArray()) {
        BaseWeapon& base = world.GetComponentRW<BaseWeapon>(weapon);
        bm::AudioSource* source =
            FindEntityAudioSource(world, world.GetComponent<WeaponAudioComponent>(weapon).AudioSourceEntity);
        // Tests for a difference, not an increase, so a counter that jumps back also counts as a
        // change. Going from 3 to 6 plays one sound.
        if (base.PreviousProcessedShots != base.TotalShotsCount) {
            // However many shots happened since the last update, one sound plays.
            if (source != nullptr && !sounds.empty()) {
                source->SetMaxDistance(kShotMaxDistance);
                sounds[0].SetupAudioSource(*source, base.IsGrenade ? GrenadeClipIndex(sounds[0]) : base.WeaponIndex).Play();
                if (local) {
                    if (HapticFeedbackManager* haptics = HapticFeedbackManager::Instance()) haptics->MediumFeedback();
                }
            }
            // Brought up to date even when nothing could play, so shots missed for lack of a
            // source or sounds are not heard late. This write is why the queries ask for
            // BaseWeapon with write access.
            base.PreviousProcessedShots = base.TotalShotsCount;
        }
        if (base.IsReloading && source != nullptr && sounds.size() >= 3) {
            source->SetMaxDistance(kReloadMaxDistance);
            // IsReloading can hold for many frames; this check keeps the sound from restarting in
            // each of them. It also makes the reload wait while a shot is still playing on the
            // same source.
            if (!source->IsPlaying()) {
                sounds[1].SetupAudioSource(*source, base.WeaponIndex).Play();
                sounds[2].SetupAudioSource(*source, base.WeaponIndex).PlayDelayed(kReloadEndDelay);
            }
        }
    }
}

}  // namespace game
