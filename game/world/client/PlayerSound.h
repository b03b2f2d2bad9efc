// One kind of character sound (a footstep, a landing): a few clips picked at random with a random
// pitch, so repeated steps do not sound alike.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Random.h"

#include <memory>
#include <string>
#include <vector>

namespace game {

struct PlayerSound {
    static constexpr float kMinPitch = 0.8f;
    static constexpr float kMaxPitch = 1.3f;

    std::string name;
    bm::AudioSource* source = nullptr;  // not used: the character's own source plays the sound
    std::vector<std::shared_ptr<const bm::AudioClip>> clips;
    float volume = 1.0f;

    // Loads a random clip, a random pitch and the entry's volume into `audioSource` without
    // starting it. An entry without clips leaves the source without a clip, so it plays nothing.
    bm::AudioSource& SetupAudioSource(bm::AudioSource& audioSource);

    bm::Random random{0x50D5u};
};

}  // namespace game
