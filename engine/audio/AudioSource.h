// A point that plays sounds: the clip, pitch, volume and loop flag its next play uses, and where
// it is for 3D attenuation. Each play starts a voice that keeps the settings it started with, so
// setting up the next sound never changes one already playing.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <memory>

namespace bm {

class AudioMixer;

class AudioSource {
public:
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    std::shared_ptr<const AudioClip> clip;
    float pitch = 1.0f;   // playback rate factor, clamped to [0.01, 16] when a play starts
    float volume = 1.0f;  // clamped to [0, 1] when a play starts
    bool loop = false;

    // Spatial sources fade with distance to the listener: full volume up to MinDistance, then
    // linearly down to silence at MaxDistance. Non-spatial ones (interface sounds) never fade.
    void SetSpatial(bool spatial);
    void SetPosition(const float3& position);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    float MaxDistance() const;

    // Stops what this source plays or has pending and starts the clip now.
    void Play();
    // Starts the clip `delaySeconds` from now, replacing an earlier pending start but leaving a
    // sound already playing alone.
    void PlayDelayed(float delaySeconds);
    void Stop();
    // True while a voice of this source plays or waits for its delayed start.
    bool IsPlaying() const;

private:
    friend class AudioMixer;
    AudioSource(AudioMixer& mixer, uint32_t slot) : mixer_(&mixer), slot_(slot) {}

    AudioMixer* mixer_;
    uint32_t slot_;
};

}  // namespace bm
