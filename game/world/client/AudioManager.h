// The client's one audio manager: the named interface sounds behind the device's sound switch,
// and the character, weapon and ambience sound entries the match's sound systems set sources up
// from. Reached through its singleton instance.
#pragma once

#include "engine/scene/Singleton.h"
#include "game/world/client/EnvironmentSound.h"
#include "game/world/client/PlayerSound.h"
#include "game/world/client/Sound.h"
#include "game/world/client/WeaponSound.h"

#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace bm {
class AudioClipLibrary;
class AudioMixer;
class Settings;
}  // namespace bm

namespace game {

class AudioManager : public bm::Singleton<AudioManager> {
public:
    static constexpr const char* kSoundOnKey = "IsSoundOn";

    // `mixer` makes the sources of the named sounds (none without one); `settings` is the
    // device-local store, the program's default store when null.
    explicit AudioManager(bm::AudioMixer* mixer = nullptr, bm::Settings* settings = nullptr);

    // Fills the three entry lists from content ({"mySounds": [{name, clip, loop, pitch, volume}],
    // "playerSounds": [{name, clips, volume}], "weaponSounds": [{name, pitch, volume, clips}]},
    // clips by name in `clips`), before the manager wakes. A named sound without a name is logged
    // and left out; player and weapon entries keep their places (they are the sound kinds), a
    // player entry without a loadable clip logged and silent.
    void ReadEntries(const nlohmann::json& entries, bm::AudioClipLibrary& clips);

    // Starts the first named sound called `name` unless sound is off or it already plays.
    void Play(std::string_view name);
    // Stops the first named sound called `name`, whatever the sound switch says.
    void Stop(std::string_view name);
    void SetBackgroundSound_Volumes();
    void SetPlayerSound_Volumes();

    std::vector<Sound> mySounds;
    bool IsSoundOn = true;
    std::vector<PlayerSound> playerSounds;
    std::vector<WeaponSound> weaponSounds;
    std::vector<EnvironmentSound> environmentSounds;

protected:
    void Awake() override;

private:
    Sound* Find(std::string_view name);

    bm::AudioMixer* mixer_;
    bm::Settings* settings_;
};

}  // namespace game
