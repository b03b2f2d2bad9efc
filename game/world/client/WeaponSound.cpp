// Clip choice of a weapon sound by weapon index.
#include "game/world/client/WeaponSound.h"

#include "engine/core/Log.h"

namespace game {

// Picks a clip by weapon index and copies it, with the entry's pitch and volume, onto the caller's
// source, which is returned so that a play call can be chained.
bm::AudioSource& WeaponSound::SetupAudioSource(bm::AudioSource& audioSource, uint32_t weaponIndex) const {
    audioSource.clip = GetAudioClip(weaponIndex);
    audioSource.pitch = pitch;
    audioSource.volume = volume;
    return audioSource;
}

std::shared_ptr<const bm::AudioClip> WeaponSound::GetAudioClip(uint32_t weaponIndex) const {
    // With five clips, index 7 logs a warning and gets clip 0, so a weapon without its own clip
    // still makes a sound.
    if (weaponIndex < clips.size()) return clips[weaponIndex];
    bm::Log::Warning("Weapon index {0} out of range for {1}", weaponIndex, name);
    return clips.empty() ? nullptr : clips.front();
}

}  // namespace game
