// Named sounds, the stored sound switch and the volume settings of the sound entries.
#include "game/world/client/AudioManager.h"

#include "engine/audio/AudioMixer.h"
#include "engine/core/Settings.h"
#include "game/common/GameSettings.h"

namespace game {

AudioManager::AudioManager(bm::AudioMixer* mixer, bm::Settings* settings) : mixer_(mixer), settings_(settings) {}

void AudioManager::Awake() {
    Singleton::Awake();
    for (Sound& sound : mySounds) {
        if (mixer_ == nullptr) break;
        sound.source = mixer_->CreateSource();
        sound.source->clip = sound.clip;
        sound.source->loop = sound.loop;
        sound.source->pitch = sound.pitch;
        sound.source->volume = sound.volume;
    }
    bm::Settings& store = settings_ != nullptr ? *settings_ : bm::Settings::Default();
    if (!store.HasKey(kSoundOnKey)) {
        store.SetInt(kSoundOnKey, 1);
        store.Save();
    }
    IsSoundOn = store.GetInt(kSoundOnKey, 1) != 0;
}

Sound* AudioManager::Find(std::string_view name) {
    for (Sound& sound : mySounds) {
        if (sound.name == name) return &sound;
    }
    return nullptr;
}

void AudioManager::Play(std::string_view name) {
    if (!IsSoundOn) return;
    Sound* sound = Find(name);
    if (sound == nullptr || !sound->source || sound->source->IsPlaying()) return;
    sound->source->Play();
}

void AudioManager::Stop(std::string_view name) {
    Sound* sound = Find(name);
    if (sound != nullptr && sound->source && sound->source->IsPlaying()) sound->source->Stop();
}

void AudioManager::SetBackgroundSound_Volumes() {
    for (EnvironmentSound& environment : environmentSounds) {
        if (environment.source != nullptr) environment.source->volume = GameSettings::CurrentBackgroundSound;
    }
}

void AudioManager::SetPlayerSound_Volumes() {
    for (PlayerSound& sound : playerSounds) sound.volume = GameSettings::CurrentPlayerSound * 0.5f;
    for (WeaponSound& sound : weaponSounds) sound.volume = GameSettings::CurrentPlayerSound;
}

}  // namespace game
