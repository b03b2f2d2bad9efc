// Random clip and pitch of a character sound.
#include "game/world/client/PlayerSound.h"

namespace game {

bm::AudioSource& PlayerSound::SetupAudioSource(bm::AudioSource& audioSource) {
    audioSource.clip = clips.empty() ? nullptr : clips[random.NextUInt(static_cast<uint32_t>(clips.size()))];
    audioSource.pitch = random.NextFloat(kMinPitch, kMaxPitch);
    audioSource.volume = volume;
    return audioSource;
}

}  // namespace game
