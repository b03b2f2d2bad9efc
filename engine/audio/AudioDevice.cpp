// SDL audio device in queue mode.
#include "engine/audio/AudioDevice.h"

#include "engine/core/Log.h"

#include <SDL.h>

#include <algorithm>

namespace bm {

// Opens an SDL device without a callback and feeds it by pushing rendered frames. Open starts the
// audio subsystem and then the device; the destructor undoes both in reverse. Pump, called
// regularly, measures what is still queued and asks the mixer only for the shortfall. The mixer
// should run at the device's sample rate, as nothing here converts between the two.
std::unique_ptr<AudioDevice> AudioDevice::Open(const std::string& driver, int sampleRate) {
    if (!driver.empty()) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Error("[Audio] Cannot start audio: {0}", SDL_GetError());
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = AudioMixer::kChannels;
    wanted.samples = 1024;
    wanted.callback = nullptr;  // queue mode
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware wants behind the queue.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        Log::Error("[Audio] Cannot open an audio device: {0}", SDL_GetError());
        // Balances the successful init above, as no AudioDevice exists whose destructor would do
        // it.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // SDL opens devices paused; without this the queue would never drain.
    SDL_PauseAudioDevice(device, 0);
    return std::unique_ptr<AudioDevice>(new AudioDevice(device, sampleRate));
}

AudioDevice::~AudioDevice() {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

uint32_t AudioDevice::QueuedFrames() const {
    // A stereo float frame is 8 bytes, so 19200 queued bytes are 2400 frames.
    return SDL_GetQueuedAudioSize(device_) / static_cast<uint32_t>(sizeof(float) * AudioMixer::kChannels);
}

void AudioDevice::Pump(AudioMixer& mixer) {
    const auto target = static_cast<uint32_t>(static_cast<float>(sampleRate_) * kQueueSeconds);
    const uint32_t queued = QueuedFrames();
    if (queued >= target) return;
    // At 48000 Hz the target is 2400 frames; with 1000 queued, 1400 are rendered, which is 2800
    // floats.
    const uint32_t frames = target - queued;
    buffer_.resize(static_cast<size_t>(frames) * AudioMixer::kChannels);
    mixer.Render(buffer_);
    for (float& s : buffer_) s = std::clamp(s, -1.0f, 1.0f);
    if (SDL_QueueAudio(device_, buffer_.data(), static_cast<uint32_t>(buffer_.size() * sizeof(float))) != 0) {
        Log::Warning("[Audio] Cannot queue audio: {0}", SDL_GetError());
    }
}

}  // namespace bm
