// One named interface sound of the audio manager (a button tap, the scroll tick, the menu music)
// with the source the manager made for it.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"

#include <memory>
#include <string>

namespace game {

struct Sound {
    bool loop = false;
    std::string name;
    float pitch = 1.0f;
    float volume = 1.0f;
    std::unique_ptr<bm::AudioSource> source;
    std::shared_ptr<const bm::AudioClip> clip;
};

}  // namespace game
