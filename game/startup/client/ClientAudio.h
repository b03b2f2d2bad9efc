// The client program's sound and haptics: the mixer with its output device, the clip library and
// controller rumble, and the one survivor object that carries the audio manager and the haptics
// manager for the whole run. The dedicated server has none of it.
#pragma once

#include "engine/audio/AudioClipLibrary.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/ControllerHaptics.h"

#include <filesystem>
#include <memory>
#include <string>

namespace bm {
class SceneManager;
class SceneObject;
class Settings;
}  // namespace bm

namespace game {

class ClientAudio {
public:
    // The named resource with the audio manager's sound entries.
    static constexpr const char* kEntriesResource = "AudioManager";
    static constexpr const char* kObjectName = "AudioManager";

    // `driver` names the SDL audio driver ("dummy" plays into nothing; empty lets SDL choose). No
    // device (logged) leaves the mixer running unheard.
    ClientAudio(const std::filesystem::path& contentRoot, const std::string& driver);
    ClientAudio(const ClientAudio&) = delete;
    ClientAudio& operator=(const ClientAudio&) = delete;

    // Makes the survivor object with both managers, its entries from the content resource;
    // `settings` is the device-local store (the program's default when null). Call once. The
    // scenes must go before this object does: the managers' sources belong to its mixer.
    bm::SceneObject& CreateManagers(bm::SceneManager& scenes, bm::Settings* settings = nullptr);

    // Once a frame: controllers attached or detached, and the device's queue topped up.
    void Pump();

    bm::AudioMixer& Mixer() { return mixer_; }

private:
    std::filesystem::path contentRoot_;
    bm::AudioMixer mixer_;
    std::unique_ptr<bm::AudioDevice> device_;
    bm::AudioClipLibrary clips_;
    bm::ControllerHaptics haptics_;
};

}  // namespace game
