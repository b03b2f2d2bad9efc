// Voice management and the mixing loop.
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace bm {

// Keeps two kinds of state: slots, one per source, with its spatial settings, and voices, each a
// sound playing or waiting to. A voice copies clip, pitch, volume and loop when it starts but
// looks up its slot at every Render, so moving a source is heard at once while changing its volume
// is not. Time is counted in rendered frames, and start times are absolute on that count.
AudioMixer::AudioMixer(int sampleRate) : sampleRate_(std::clamp(sampleRate, 8000, 192000)) {}

std::unique_ptr<AudioSource> AudioMixer::CreateSource() {
    uint32_t slot = 0;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        // Resets a reused slot, or the new source would inherit the old one's position and
        // distances.
        slots_[slot] = Slot{};
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    slots_[slot].live = true;
    return std::unique_ptr<AudioSource>(new AudioSource(*this, slot));
}

void AudioMixer::ReleaseSlot(uint32_t slot) {
    // Must come before the slot is freed, or leftover voices would follow its next owner.
    StopVoices(slot, false);
    slots_[slot].live = false;
    freeSlots_.push_back(slot);
}

void AudioMixer::StartVoice(const AudioSource& source, uint64_t startFrame, bool replaceAll) {
    // Runs before the clip check, so playing with no clip still silences the source.
    StopVoices(source.slot_, !replaceAll);
    const std::shared_ptr<const AudioClip>& clip = source.clip;
    if (!clip || clip->Samples.empty() || clip->SampleRate <= 0) return;
    if (voices_.size() >= kMaxVoices) voices_.erase(voices_.begin());
    Voice v;
    v.slot = source.slot_;
    v.clip = clip;
    const float pitch = std::isfinite(source.pitch) ? std::clamp(source.pitch, 0.01f, 16.0f) : 1.0f;
    // A 24000 Hz clip in a 48000 Hz mix at pitch 2 steps 0.5 * 2 = 1 sample per frame.
    v.step = static_cast<double>(clip->SampleRate) / sampleRate_ * pitch;
    v.volume = std::isfinite(source.volume) ? std::clamp(source.volume, 0.0f, 1.0f) : 0.0f;
    v.loop = source.loop;
    v.startFrame = startFrame;
    voices_.push_back(std::move(v));
}

void AudioMixer::StopVoices(uint32_t slot, bool pendingOnly) {
    std::erase_if(voices_, [&](const Voice& v) {
        // Pending means starting strictly after the frames rendered so far; a delay that rounds to
        // zero counts as already playing.
        return v.slot == slot && (!pendingOnly || v.startFrame > renderedFrames_);
    });
}

bool AudioMixer::HasVoice(uint32_t slot) const {
    return std::any_of(voices_.begin(), voices_.end(), [slot](const Voice& v) { return v.slot == slot; });
}

float AudioMixer::Attenuation(float distance, float minDistance, float maxDistance) {
    if (distance <= minDistance) return 1.0f;
    if (distance >= maxDistance) return 0.0f;
    // Only reached when minDistance < distance < maxDistance, so the divisor is positive. With 1
    // and 11, distance 6 gives 1 - 5 / 10 = 0.5.
    return 1.0f - (distance - minDistance) / (maxDistance - minDistance);
}

float AudioMixer::GainOf(const Voice& voice) const {
    const Slot& slot = slots_[voice.slot];
    if (!slot.spatial) return voice.volume;
    return voice.volume * Attenuation(math::distance(slot.position, listener_), slot.minDistance, slot.maxDistance);
}

void AudioMixer::Render(std::span<float> interleaved) {
    std::fill(interleaved.begin(), interleaved.end(), 0.0f);
    const uint64_t frames = interleaved.size() / kChannels;
    for (Voice& v : voices_) {
        const float gain = GainOf(v);
        const std::vector<float>& s = v.clip->Samples;
        const double length = static_cast<double>(s.size());
        // A start beyond this block leaves f past the end, so the voice stays untouched until a
        // later call.
        uint64_t f = v.startFrame > renderedFrames_ ? v.startFrame - renderedFrames_ : 0;
        for (; f < frames; ++f) {
            if (v.position >= length) {
                if (!v.loop) break;
                // Keeps the overshoot so the loop stays in time: 10.5 in a 10-sample clip becomes
                // 0.5.
                v.position = std::fmod(v.position, length);
            }
            const auto i = static_cast<size_t>(v.position);
            const auto frac = static_cast<float>(v.position - static_cast<double>(i));
            // The last sample holds rather than fading to silence, so a clip's end adds no click.
            const size_t next = i + 1 < s.size() ? i + 1 : (v.loop ? 0 : i);
            const float sample = (s[i] + (s[next] - s[i]) * frac) * gain;
            interleaved[f * kChannels] += sample;
            interleaved[f * kChannels + 1] += sample;
            v.position += v.step;
        }
    }
    // Advanced only after the voice loop, so every voice measures its start from the same frame.
    renderedFrames_ += frames;
    std::erase_if(voices_, [](const Voice& v) { return !v.loop && v.position >= static_cast<double>(v.clip->Samples.size()); });
}

}  // namespace bm
