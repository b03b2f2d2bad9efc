// Mixes every playing voice into interleaved stereo float frames: each voice resampled by its
// clip's rate and pitch (linear interpolation), scaled by its volume and its source's distance
// attenuation, and added to both channels. Rendering is pull-based (Render), so tests and the
// SDL device drive it the same way; all calls come from the main thread.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace bm {

class AudioMixer {
public:
    static constexpr int kChannels = 2;
    // Past this many voices the oldest is cut for the new one.
    static constexpr size_t kMaxVoices = 64;

    explicit AudioMixer(int sampleRate = 48000);
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    int SampleRate() const { return sampleRate_; }
    std::unique_ptr<AudioSource> CreateSource();

    void SetListenerPosition(const float3& position) { listener_ = position; }
    float3 ListenerPosition() const { return listener_; }

    // Overwrites `interleaved` (frames × 2 floats) with the next frames of the mix. Values are
    // not clipped here; the device clips what it sends.
    void Render(std::span<float> interleaved);
    uint64_t RenderedFrames() const { return renderedFrames_; }
    size_t VoiceCount() const { return voices_.size(); }

    // The gain distance attenuation gives a source at `distance` from the listener.
    static float Attenuation(float distance, float minDistance, float maxDistance);

private:
    friend class AudioSource;
    struct Slot {
        bool live = false;
        bool spatial = false;
        float3 position{0.0f};
        float minDistance = 1.0f;
        float maxDistance = 500.0f;
    };
    struct Voice {
        uint32_t slot = 0;
        std::shared_ptr<const AudioClip> clip;
        double position = 0.0;  // in clip samples
        double step = 1.0;      // clip samples per output frame
        float volume = 1.0f;
        bool loop = false;
        uint64_t startFrame = 0;
    };

    void StartVoice(const AudioSource& source, uint64_t startFrame, bool replaceAll);
    void StopVoices(uint32_t slot, bool pendingOnly);
    bool HasVoice(uint32_t slot) const;
    void ReleaseSlot(uint32_t slot);
    float GainOf(const Voice& voice) const;

    int sampleRate_;
    float3 listener_{0.0f};
    uint64_t renderedFrames_ = 0;
    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
    std::vector<Voice> voices_;  // oldest first
};

}  // namespace bm
