// The SDL audio output: opens a float stereo device (any driver, or a named one such as "dummy"
// for tests and machines without sound) and keeps its queue topped up from the mixer. Queueing
// from the main thread keeps the mixer single-threaded: no callback runs on SDL's audio thread.
#pragma once

#include "engine/audio/AudioMixer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bm {

class AudioDevice {
public:
    // Audio queued ahead of playback; each Pump renders what is missing up to this.
    static constexpr float kQueueSeconds = 0.05f;

    // Null, with the reason logged under "[Audio]", when SDL cannot open audio. An empty driver
    // lets SDL choose.
    static std::unique_ptr<AudioDevice> Open(const std::string& driver, int sampleRate = 48000);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    int SampleRate() const { return sampleRate_; }
    // Renders the mixer's next frames into the device queue; call once per frame.
    void Pump(AudioMixer& mixer);
    uint32_t QueuedFrames() const;

private:
    AudioDevice(uint32_t device, int sampleRate) : device_(device), sampleRate_(sampleRate) {}

    uint32_t device_;
    int sampleRate_;
    std::vector<float> buffer_;
};

}  // namespace bm
