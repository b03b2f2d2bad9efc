// The audio manager and haptics manager object of the client, and the per-frame audio pump.
#include "game/startup/client/ClientAudio.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/scene/SceneManager.h"
#include "game/world/client/AudioManager.h"
#include "game/world/client/HapticFeedbackManager.h"

namespace game {

ClientAudio::ClientAudio(const std::filesystem::path& contentRoot, const std::string& driver)
    : contentRoot_(contentRoot), device_(bm::AudioDevice::Open(driver, mixer_.SampleRate())), clips_(contentRoot) {}

bm::SceneObject& ClientAudio::CreateManagers(bm::SceneManager& scenes, bm::Settings* settings) {
    bm::SceneObject& object = scenes.CreateObject(kObjectName);
    // Both wake once the entries are in, so the named sounds get their sources.
    object.SetActive(false);
    AudioManager& audio = object.AddBehaviour<AudioManager>(&mixer_, settings);
    std::string whyNot;
    const bm::Resources resources(contentRoot_);
    if (const auto entries = resources.Load(kEntriesResource, &whyNot))
        audio.ReadEntries(*entries, clips_);
    else
        bm::Log::Error("[AudioManager] No sound entries '{0}': {1}", kEntriesResource, whyNot);
    object.AddBehaviour<HapticFeedbackManager>(&haptics_);
    object.SetActive(true);
    scenes.DontDestroyOnLoad(object);
    return object;
}

void ClientAudio::Pump() {
    haptics_.RefreshControllers();
    if (device_) device_->Pump(mixer_);
}

}  // namespace game
