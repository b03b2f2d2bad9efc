// A background ambience source placed in the scene; its volume follows the background setting.
#pragma once

#include "engine/audio/AudioSource.h"

namespace game {

struct EnvironmentSound {
    bm::AudioSource* source = nullptr;  // owned by the scene object that plays it
};

}  // namespace game
