// Named sounds, the stored sound switch and the volume settings of the sound entries.
#include "game/world/client/AudioManager.h"

#include "engine/audio/AudioClipLibrary.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "game/common/GameSettings.h"

#include <nlohmann/json.hpp>

namespace game {

// Loads three kinds of sound entries from JSON and plays the named ones through mixer sources.
// ReadEntries has to fill mySounds before Awake, which gives each entry its source; an entry added
// later has none, and Play and Stop pass over it. Awake also reads the stored on/off switch that
// Play obeys. Player and weapon entries get no source here, just clips and a volume for others to
// use.
AudioManager::AudioManager(bm::AudioMixer* mixer, bm::Settings* settings) : mixer_(mixer), settings_(settings) {}

void AudioManager::Awake() {
    Singleton::Awake();
    for (Sound& sound : mySounds) {
        // Leaves the loop, not the method: without a mixer the sounds stay silent, but the sound
        // switch below is still read.
        if (mixer_ == nullptr) break;
        sound.source = mixer_->CreateSource();
        sound.source->clip = sound.clip;
        sound.source->loop = sound.loop;
        sound.source->pitch = sound.pitch;
        // These are one-time copies; changing the entry's values later does not alter its source.
        sound.source->volume = sound.volume;
    }
    bm::Settings& store = settings_ != nullptr ? *settings_ : bm::Settings::Default();
    // On a first run the switch is stored as on and saved at once, so the key exists from then on.
    if (!store.HasKey(kSoundOnKey)) {
        store.SetInt(kSoundOnKey, 1);
        store.Save();
    }
    IsSoundOn = store.GetInt(kSoundOnKey, 1) != 0;
}

namespace {

// The array `key` of `entries`, or null (logged) when present but not an array.
const nlohmann::json* ListOf(const nlohmann::json& entries, const char* key) {
    // An absent key is normal and goes unlogged; the caller just skips that kind of sound.
    if (!entries.is_object() || !entries.contains(key)) return nullptr;
    const nlohmann::json& list = entries.at(key);
    if (list.is_array()) return &list;
    bm::Log::Error("[AudioManager] '{0}' is not a list; no such sounds", key);
    return nullptr;
}

float NumberOr(const nlohmann::json& entry, const char* key, float fallback) {
    const auto found = entry.find(key);
    // A value of the wrong type counts as absent: "pitch": "2" gives the fallback, while a whole
    // number such as 2 is accepted.
    return found != entry.end() && found->is_number() ? found->get<float>() : fallback;
}

std::string TextOr(const nlohmann::json& entry, const char* key) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Every clip named in `entry`'s "clips" list, in order; a missing clip keeps its place as null so
// clip indices stay those of the weapons.
std::vector<std::shared_ptr<const bm::AudioClip>> ClipsOf(const nlohmann::json& entry, bm::AudioClipLibrary& clips) {
    std::vector<std::shared_ptr<const bm::AudioClip>> out;
    const auto list = entry.find("clips");
    if (list == entry.end() || !list->is_array()) return out;
    // A list item that is not text also becomes null rather than being dropped, for the same
    // reason.
    for (const nlohmann::json& name : *list) out.push_back(name.is_string() ? clips.Load(name.get<std::string>()) : nullptr);
    return out;
}

}  // namespace

void AudioManager::ReadEntries(const nlohmann::json& entries, bm::AudioClipLibrary& clips) {
    if (const nlohmann::json* list = ListOf(entries, "mySounds")) {
        for (const nlohmann::json& entry : *list) {
            // The name is the key Find looks up, so an entry without one could not be played.
            // TextOr returns empty text for a name that is not a string too.
            if (!entry.is_object() || TextOr(entry, "name").empty()) {
                bm::Log::Error("[AudioManager] A named sound without a name is left out");
                continue;
            }
            Sound sound;
            sound.name = TextOr(entry, "name");
            sound.loop = entry.value("loop", false);
            sound.pitch = NumberOr(entry, "pitch", 1.0f);
            sound.volume = NumberOr(entry, "volume", 1.0f);
            // A sound without a clip is still added, with its clip left unset.
            if (const std::string clip = TextOr(entry, "clip"); !clip.empty()) sound.clip = clips.Load(clip);
            mySounds.push_back(std::move(sound));
        }
    }
    if (const nlohmann::json* list = ListOf(entries, "playerSounds")) {
        for (const nlohmann::json& entry : *list) {
            if (!entry.is_object()) continue;
            PlayerSound sound;
            sound.name = TextOr(entry, "name");
            sound.volume = NumberOr(entry, "volume", 1.0f);
            for (auto& clip : ClipsOf(entry, clips)) {
                // Unlike weapon clips, missing ones are dropped here: of three names with the
                // middle one missing, a player sound keeps two clips, a weapon sound three places
                // with a null between.
                if (clip) sound.clips.push_back(std::move(clip));
            }
            // Kept even so: the entries' places are the sound kinds.
            if (sound.clips.empty()) bm::Log::Error("[AudioManager] Player sound '{0}' has no clip that loads", sound.name);
            playerSounds.push_back(std::move(sound));
        }
    }
    if (const nlohmann::json* list = ListOf(entries, "weaponSounds")) {
        for (const nlohmann::json& entry : *list) {
            if (!entry.is_object()) continue;
            WeaponSound sound;
            sound.name = TextOr(entry, "name");
            sound.pitch = NumberOr(entry, "pitch", 1.0f);
            sound.volume = NumberOr(entry, "volume", 1.0f);
            sound.clips = ClipsOf(entry, clips);
            weaponSounds.push_back(std::move(sound));
        }
    }
}

// With duplicate names the first entry wins. The pointer leads into mySounds, so do not hold it
// across ReadEntries, which adds to that container.
Sound* AudioManager::Find(std::string_view name) {
    for (Sound& sound : mySounds) {
        if (sound.name == name) return &sound;
    }
    return nullptr;
}

void AudioManager::Play(std::string_view name) {
    if (!IsSoundOn) return;
    Sound* sound = Find(name);
    // A sound that is already playing is left to run on, not restarted.
    if (sound == nullptr || !sound->source || sound->source->IsPlaying()) return;
    sound->source->Play();
}

void AudioManager::Stop(std::string_view name) {
    Sound* sound = Find(name);
    // IsSoundOn is not asked here, so a sound that started before the switch went off can still be
    // stopped.
    if (sound != nullptr && sound->source && sound->source->IsPlaying()) sound->source->Stop();
}

void AudioManager::SetBackgroundSound_Volumes() {
    for (EnvironmentSound& environment : environmentSounds) {
        if (environment.source != nullptr) environment.source->volume = GameSettings::CurrentBackgroundSound;
    }
}

void AudioManager::SetPlayerSound_Volumes() {
    // Overwrites the volumes read from the content. A setting of 0.8 gives player sounds 0.4 and
    // weapon sounds the full 0.8.
    for (PlayerSound& sound : playerSounds) sound.volume = GameSettings::CurrentPlayerSound * 0.5f;
    for (WeaponSound& sound : weaponSounds) sound.volume = GameSettings::CurrentPlayerSound;
}

}  // namespace game
