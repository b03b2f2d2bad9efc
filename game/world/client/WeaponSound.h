// One kind of weapon sound (shot, reload start, reload end) with one clip per weapon index; the
// grenade throw is index 4 of the shot entry.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace game {

struct WeaponSound {
    std::string name;
    float pitch = 1.0f;
    float volume = 1.0f;
    bm::AudioSource* source = nullptr;  // not used: the weapon's own source plays the sound
    std::vector<std::shared_ptr<const bm::AudioClip>> clips;

    // Loads the weapon's clip, the entry's pitch and volume into `audioSource` without starting it.
    bm::AudioSource& SetupAudioSource(bm::AudioSource& audioSource, uint32_t weaponIndex) const;
    // clips[weaponIndex]; past the end, a warning and the first clip, or null with no clips.
    std::shared_ptr<const bm::AudioClip> GetAudioClip(uint32_t weaponIndex) const;
};

}  // namespace game
