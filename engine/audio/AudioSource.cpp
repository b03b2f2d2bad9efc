// Audio source operations, forwarded to the mixer's slot and voices.
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioMixer.h"

#include <cmath>

namespace bm {

// A thin handle: spatial settings are written straight into the mixer's slot and affect voices
// already playing, while Play and PlayDelayed have the mixer copy the public fields into a new
// voice. The destructor stops its voices and frees the slot, so the mixer must outlive its
// sources.
AudioSource::~AudioSource() {
    mixer_->ReleaseSlot(slot_);
}

void AudioSource::SetSpatial(bool spatial) {
    mixer_->slots_[slot_].spatial = spatial;
}

void AudioSource::SetPosition(const float3& position) {
    mixer_->slots_[slot_].position = position;
}

void AudioSource::SetMinDistance(float distance) {
    mixer_->slots_[slot_].minDistance = std::isfinite(distance) ? std::max(0.0f, distance) : 0.0f;
}

void AudioSource::SetMaxDistance(float distance) {
    mixer_->slots_[slot_].maxDistance = std::isfinite(distance) ? std::max(0.0f, distance) : 0.0f;
}

float AudioSource::MaxDistance() const {
    return mixer_->slots_[slot_].maxDistance;
}

void AudioSource::Play() {
    mixer_->StartVoice(*this, mixer_->renderedFrames_, true);
}

void AudioSource::PlayDelayed(float delaySeconds) {
    const double delay = std::isfinite(delaySeconds) ? std::max(0.0, static_cast<double>(delaySeconds)) : 0.0;
    // Rounded, not truncated: 0.02f is slightly under 0.02, and at 48000 Hz truncation would give
    // 959 frames instead of 960.
    const auto frames = static_cast<uint64_t>(std::llround(delay * mixer_->sampleRate_));
    mixer_->StartVoice(*this, mixer_->renderedFrames_ + frames, false);
}

void AudioSource::Stop() {
    mixer_->StopVoices(slot_, false);
}

bool AudioSource::IsPlaying() const {
    return mixer_->HasVoice(slot_);
}

}  // namespace bm
