// Audio manager, haptics and the character and weapon sounds of a client world, played on a mixer
// that tests render by hand.
#include "engine/audio/AudioMixer.h"
#include "engine/audio/RecordingHaptics.h"
#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "engine/ecs/Ecs.h"
#include "engine/net/GhostComponents.h"
#include "engine/scene/SceneManager.h"
#include "game/common/GameSettings.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/PlayerAudioComponent.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/tests/AnimatorFixture.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/WeaponAudioComponent.h"
#include "game/world/client/AudioManager.h"
#include "game/world/client/EntityAudioSource.h"
#include "game/world/client/HapticFeedbackManager.h"
#include "game/world/client/PlayerAudioSystem.h"
#include "game/world/client/ScrollRectSoundManager.h"
#include "game/world/client/WeaponAudioSystem.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace game {
namespace {

// Plays the game's sounds on a real mixer and reads the outcome from the audio sources, the voice
// count and a haptics recorder. The fixture builds an AudioManager whose player and weapon clips
// are named after their entry and index, so a clip's name tells which sound was chosen. Character
// and weapon tests change components or animator state, update the system and look at the source
// attached to the entity. The manager has to exist before such an update, and playback moves on
// when a test calls Render.
std::shared_ptr<const bm::AudioClip> Clip(const std::string& name, float seconds = 0.05f) {
    auto clip = std::make_shared<bm::AudioClip>();
    clip->Name = name;
    // The rate equals that of the fixture's mixer, so a clip of 0.05 s is 50 samples and lasts
    // 0.05 s of rendered time at normal pitch.
    clip->SampleRate = 1000;
    clip->Samples.assign(static_cast<size_t>(seconds * 1000.0f), 0.5f);
    return clip;
}

class Audio : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder carries the running test's name, so tests of this fixture do not share
        // settings. It is emptied first, because a settings file left by an interrupted run would
        // make the next one look like a later launch.
        dir_ = std::filesystem::temp_directory_path() /
               ("bm-audio-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        settings_ = std::make_unique<bm::Settings>(dir_ / "settings.json");
        scenes_.CreateScene("S");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A manager with two named sounds, three player entries and three weapon entries, each clip
    // named after its entry and weapon index.
    AudioManager& MakeManager(int weaponKinds = 5) {
        bm::SceneObject& object = scenes_.CreateObject("AudioManager");
        // The object stays inactive while the lists are filled, so the manager wakes at
        // SetActive(true) with its sounds in place. The named sounds get no source here; they have
        // one once the manager is awake.
        object.SetActive(false);
        AudioManager& manager = object.AddBehaviour<AudioManager>(&mixer_, settings_.get());
        for (const char* name : {"Btn_tap", "Background_Music"}) {
            Sound sound;
            sound.name = name;
            sound.clip = Clip(name, 1.0f);
            manager.mySounds.push_back(std::move(sound));
        }
        for (int i = 0; i < 3; ++i) {
            PlayerSound sound;
            sound.name = "player" + std::to_string(i);
            sound.clips = {Clip(sound.name)};
            manager.playerSounds.push_back(std::move(sound));
        }
        for (int i = 0; i < 3; ++i) {
            WeaponSound sound;
            sound.name = "weapon" + std::to_string(i);
            // Weapon clips last 0.2 s, which the reload test counts on when it renders 0.25 s to
            // get past a shot.
            for (int w = 0; w < weaponKinds; ++w) sound.clips.push_back(Clip(sound.name + "/" + std::to_string(w), 0.2f));
            manager.weaponSounds.push_back(std::move(sound));
        }
        object.SetActive(true);
        return manager;
    }

    // The component shares ownership of the source, so the returned reference holds for as long as
    // the entity keeps that component.
    bm::AudioSource& SourceOn(bm::Entity e) {
        std::shared_ptr<bm::AudioSource> source = mixer_.CreateSource();
        world_.AddComponentObject(e, EntityAudioSource{source});
        return *source;
    }
    void Render(float seconds) {
        // Two floats per sample frame, left and right: at 1000 frames a second, 0.5 s needs 1000
        // floats.
        std::vector<float> out(static_cast<size_t>(seconds * static_cast<float>(mixer_.SampleRate())) * 2);
        mixer_.Render(out);
    }

    std::filesystem::path dir_;
    std::unique_ptr<bm::Settings> settings_;
    bm::AudioMixer mixer_{1000};  // outlives every source below
    bm::ContentLibrary library_{std::filesystem::temp_directory_path()};
    bm::BehaviourRegistry registry_;
    bm::SceneManager scenes_{library_, registry_};
    bm::World world_{"ClientWorld", bm::WorldFlags::Game | bm::WorldFlags::Client};
};

TEST_F(Audio, FirstLaunchStoresSoundOnAndAStoredZeroSilencesOnlyNamedSounds) {
    AudioManager& first = MakeManager();
    EXPECT_EQ(settings_->GetInt(AudioManager::kSoundOnKey, -1), 1);
    EXPECT_TRUE(first.IsSoundOn);
    // A second Settings object reads the file afresh, so the value must have reached the disk and
    // not just the first object's memory.
    bm::Settings reread(dir_ / "settings.json");
    EXPECT_EQ(reread.GetInt(AudioManager::kSoundOnKey, -1), 1) << "the key is saved";
    first.Play("Background_Music");
    ASSERT_TRUE(first.mySounds[1].source->IsPlaying());
    Render(0.5f);
    first.Play("Background_Music");
    // The clip lasts 1 s and 1.1 s have been rendered in all. Had the second Play restarted it
    // after 0.5 s, 0.4 s would still be left to play.
    Render(0.6f);
    EXPECT_FALSE(first.mySounds[1].source->IsPlaying()) << "playing again does not restart the track";

    settings_->SetInt(AudioManager::kSoundOnKey, 0);
    // The first manager is gone before the second one wakes, and the stored zero is already in the
    // settings by then. Destroy is followed by an explicit flush, so the removal is complete when
    // MakeManager runs.
    scenes_.Destroy(first.Object());
    scenes_.FlushDestroyed();
    AudioManager& manager = MakeManager();
    EXPECT_FALSE(manager.IsSoundOn);
    manager.Play("Btn_tap");
    EXPECT_FALSE(manager.mySounds[0].source->IsPlaying());

    // Weapon sounds do not ask the switch.
    const bm::Entity weapon = world_.CreateEntity<BaseWeapon>();
    world_.AddComponent(weapon, WeaponAudioComponent{weapon});
    bm::AudioSource& source = SourceOn(weapon);
    // A shot count ahead of PreviousProcessedShots is what the system takes for a new shot.
    world_.GetComponentRW<BaseWeapon>(weapon).TotalShotsCount = 1;
    world_.GetOrCreateSystem<WeaponAudioSystem>().Update();
    EXPECT_TRUE(source.IsPlaying());
}

TEST_F(Audio, PlayAndStopTakeTheFirstSoundOfAName) {
    AudioManager& manager = MakeManager();
    Sound twin;
    twin.name = "Btn_tap";
    // The manager is already awake, so a sound added now has to bring its own source and clip. It
    // lands at index 2, behind the two sounds from MakeManager.
    twin.source = mixer_.CreateSource();
    twin.source->clip = Clip("twin", 1.0f);
    manager.mySounds.push_back(std::move(twin));
    manager.Play("Btn_tap");
    EXPECT_TRUE(manager.mySounds[0].source->IsPlaying());
    EXPECT_FALSE(manager.mySounds[2].source->IsPlaying());
    manager.Play("nothing by that name");
    // The switch goes off while the first sound is still playing, so the Stop below runs with
    // sound disabled.
    manager.IsSoundOn = false;
    manager.Stop("Btn_tap");
    EXPECT_FALSE(manager.mySounds[0].source->IsPlaying()) << "stopping ignores the switch";
}

TEST_F(Audio, PlayerSoundVolumeSetting) {
    AudioManager& manager = MakeManager();
    // The setting is shared by the whole process, so it is saved here and put back before the
    // checks, which keeps it from leaking into other tests.
    const float saved = GameSettings::CurrentPlayerSound;
    GameSettings::CurrentPlayerSound = 0.8f;
    manager.SetPlayerSound_Volumes();
    GameSettings::CurrentPlayerSound = saved;
    // A setting of 0.8 gives player entries half of it, 0.4, while weapon entries take it whole.
    for (const PlayerSound& sound : manager.playerSounds) EXPECT_FLOAT_EQ(sound.volume, 0.4f);
    for (const WeaponSound& sound : manager.weaponSounds) EXPECT_FLOAT_EQ(sound.volume, 0.8f);
}

TEST_F(Audio, ClipListsShorterThanTheIndex) {
    WeaponSound sound;
    sound.name = "Shots";
    bm::LogCapture log;
    EXPECT_EQ(sound.GetAudioClip(2), nullptr) << "no clips at all";
    sound.clips = {Clip("a"), Clip("b")};
    EXPECT_EQ(sound.GetAudioClip(1)->Name, "b");
    // An index past the end falls back to the first clip and logs a warning. With two clips, index
    // 7 gives "a"; an empty list has nothing to fall back to and gives null.
    EXPECT_EQ(sound.GetAudioClip(7)->Name, "a");
    EXPECT_TRUE(log.Contains("Weapon index 7 out of range for Shots"));

    PlayerSound empty;
    std::unique_ptr<bm::AudioSource> source = mixer_.CreateSource();
    // The source starts with a stale clip, so an entry without clips must clear it and not merely
    // leave it alone.
    source->clip = Clip("left over");
    empty.SetupAudioSource(*source);
    EXPECT_EQ(source->clip, nullptr);
    PlayerSound steps;
    steps.clips = {Clip("x")};
    // The set-up is repeated so that a pitch that differs from call to call is held to the range
    // each time.
    for (int i = 0; i < 20; ++i) {
        steps.SetupAudioSource(*source);
        EXPECT_GE(source->pitch, 0.8f);
        EXPECT_LE(source->pitch, 1.3f);
    }
}

TEST_F(Audio, ShotsGiveOneSoundPerUpdateWithAPulseForTheLocalPlayerOnly) {
    MakeManager();
    bm::RecordingHaptics recorder;
    bm::SceneObject& hapticsObject = scenes_.CreateObject("Haptics");
    hapticsObject.AddBehaviour<HapticFeedbackManager>(&recorder);

    // The GhostOwnerIsLocal tag is what sets this weapon apart from the remote one; the haptic
    // pulse depends on it.
    const bm::Entity local = world_.CreateEntity<BaseWeapon, bm::GhostOwnerIsLocal>();
    const bm::Entity remote = world_.CreateEntity<BaseWeapon>();
    const bm::Entity grenade = world_.CreateEntity<BaseWeapon>();
    for (const bm::Entity e : {local, remote, grenade}) world_.AddComponent(e, WeaponAudioComponent{e});
    bm::AudioSource& localSource = SourceOn(local);
    bm::AudioSource& remoteSource = SourceOn(remote);
    bm::AudioSource& grenadeSource = SourceOn(grenade);
    world_.GetComponentRW<BaseWeapon>(local).TotalShotsCount = 3;
    world_.GetComponentRW<BaseWeapon>(local).WeaponIndex = 2;
    world_.GetComponentRW<BaseWeapon>(remote).TotalShotsCount = 1;
    BaseWeapon& thrown = world_.GetComponentRW<BaseWeapon>(grenade);
    thrown.TotalShotsCount = 1;
    thrown.IsGrenade = true;
    // An index of 1 would select "weapon0/1", so finding the last clip below shows that the index
    // was passed over for a grenade.
    thrown.WeaponIndex = 1;

    WeaponAudioSystem& system = world_.GetOrCreateSystem<WeaponAudioSystem>();
    system.Update();
    // One voice for each of the three entities. Playing every counted shot would give 3 + 1 + 1 =
    // 5.
    EXPECT_EQ(mixer_.VoiceCount(), 3u) << "three shots in one frame are one sound";
    EXPECT_EQ(world_.GetComponent<BaseWeapon>(local).PreviousProcessedShots, 3u);
    EXPECT_EQ(localSource.clip->Name, "weapon0/2");
    EXPECT_EQ(grenadeSource.clip->Name, "weapon0/4") << "a grenade throw uses the last clip whatever its weapon index";
    EXPECT_EQ(localSource.MaxDistance(), 100.0f);
    EXPECT_TRUE(remoteSource.IsPlaying());
    // Three sounds but a single pulse: the remote weapon and the grenade lack the local tag.
    EXPECT_EQ(recorder.Pulses(), std::vector<bm::HapticPulse>{bm::HapticPulse::Medium});

    // The first update brought PreviousProcessedShots level with the shot count, so this one finds
    // nothing new.
    system.Update();
    EXPECT_EQ(recorder.Pulses().size(), 1u) << "no new shot, no new sound";
}

// With a clip for each of twelve weapon kinds, the gun at index 4 plays its own clip and the
// grenade throw the last one, its own, whatever gun it is carried with.
TEST_F(Audio, TheGrenadeThrowHasAClipOfItsOwn) {
    MakeManager(12);
    const bm::Entity gun = world_.CreateEntity<BaseWeapon>();
    const bm::Entity grenade = world_.CreateEntity<BaseWeapon>();
    for (const bm::Entity e : {gun, grenade}) {
        world_.AddComponent(e, WeaponAudioComponent{e});
        BaseWeapon& weapon = world_.GetComponentRW<BaseWeapon>(e);
        weapon.TotalShotsCount = 1;
        // Both entities carry the same index, which leaves IsGrenade as the only difference that
        // can change the clip.
        weapon.WeaponIndex = 4;
    }
    world_.GetComponentRW<BaseWeapon>(grenade).IsGrenade = true;
    bm::AudioSource& gunSource = SourceOn(gun);
    bm::AudioSource& grenadeSource = SourceOn(grenade);
    world_.GetOrCreateSystem<WeaponAudioSystem>().Update();
    ASSERT_TRUE(gunSource.clip && grenadeSource.clip);
    EXPECT_EQ(gunSource.clip->Name, "weapon0/4");
    EXPECT_EQ(grenadeSource.clip->Name, "weapon0/11");
}

TEST_F(Audio, ReloadSoundsWaitForSilenceAndRepeat) {
    MakeManager();
    const bm::Entity weapon = world_.CreateEntity<BaseWeapon, bm::GhostOwnerIsLocal>();
    world_.AddComponent(weapon, WeaponAudioComponent{weapon});
    bm::AudioSource& source = SourceOn(weapon);
    BaseWeapon& base = world_.GetComponentRW<BaseWeapon>(weapon);
    base.TotalShotsCount = 1;
    // A shot and a reload arrive in the same update, which makes the two compete for one source.
    base.IsReloading = true;
    WeaponAudioSystem& system = world_.GetOrCreateSystem<WeaponAudioSystem>();
    system.Update();
    EXPECT_EQ(source.clip->Name, "weapon0/0") << "the shot still plays; the reload waits";
    // The reload has set its shorter range although its clip is still waiting; a shot without a
    // reload leaves 100.
    EXPECT_EQ(source.MaxDistance(), 10.0f);
    // This outlasts the 0.2 s shot, so the source is silent at the next update and the reload can
    // begin.
    Render(0.25f);
    system.Update();
    EXPECT_EQ(source.clip->Name, "weapon2/0") << "reload start now, its end set up to follow";
    EXPECT_EQ(mixer_.VoiceCount(), 2u) << "the start playing and the end waiting 0.125 s";
    // The end sound waits 0.125 s and then plays for 0.2 s, 0.325 s in all, so 0.5 s sees both
    // voices out.
    Render(0.5f);
    EXPECT_FALSE(source.IsPlaying());
    // IsReloading is still true, and the silent source is enough for the reload sounds to begin
    // again.
    system.Update();
    EXPECT_TRUE(source.IsPlaying()) << "a longer reload plays them again";
}

TEST_F(Audio, CharacterSoundsFromAnimationEvents) {
    AudioManager& manager = MakeManager();
    testing::StatesAnimator states;
    const bm::Entity character = world_.CreateEntity<ThirdPersonCharacterComponent, PlayerStateHolder>();
    world_.AddComponent(character, PlayerAudioComponent{character});
    world_.AddComponentObject(character, CharacterAnimator{states.animator});
    bm::AudioSource& source = SourceOn(character);
    PlayerAudioSystem& system = world_.GetOrCreateSystem<PlayerAudioSystem>();

    struct Case {
        const char* name;
        float from, to;  // normalized time span of the update
        uint32_t state;
        const char* clip;  // null: silent
    };
    // Each span is the stretch of the Dance state that one update covers. The wide one, 0.1 to
    // 0.5, takes in both footsteps, so its silence in state 9 covers the two of them. A landing
    // sounds in either state.
    const Case cases[] = {
        {"footstep 1", 0.1f, 0.3f, 0, "player0"},
        {"footstep 2", 0.3f, 0.5f, 0, "player1"},
        {"landing", 0.5f, 0.7f, 0, "player2"},
        {"int 0", 0.7f, 0.9f, 0, nullptr},
        {"footsteps in the air", 0.1f, 0.5f, 9, nullptr},
        {"landing in the air", 0.5f, 0.7f, 9, "player2"},
    };
    for (const Case& c : cases) {
        // Passing through Idle makes each case enter Dance anew at its own start time, not carry
        // on from where the last case stopped.
        states.Enter(testing::Pick::Idle, 0.0f);
        states.Enter(testing::Pick::Dance, c.from);
        states.Advance(c.to - c.from);
        world_.GetComponentRW<PlayerStateHolder>(character).StateIndex = c.state;
        source.Stop();
        // The clip is cleared along with the playback, so a clip left by the previous case cannot
        // satisfy the name check.
        source.clip = nullptr;
        system.Update();
        if (c.clip == nullptr) {
            EXPECT_FALSE(source.IsPlaying()) << c.name;
        } else {
            ASSERT_NE(source.clip, nullptr) << c.name;
            EXPECT_EQ(source.clip->Name, c.clip) << c.name;
            EXPECT_TRUE(source.IsPlaying()) << c.name;
        }
    }

    manager.playerSounds.resize(1);
    states.Enter(testing::Pick::Dance, 0.5f);
    states.Advance(0.2f);
    system.Update();  // a landing with no third entry plays nothing and reads nothing past the list
    SUCCEED();
}

TEST_F(Audio, ScrollTicksPastTheThreshold) {
    AudioManager& manager = MakeManager();
    // Added after the manager woke, so it needs a source of its own, as the twin sound does above.
    Sound scroll;
    scroll.name = "Scroll";
    scroll.source = mixer_.CreateSource();
    scroll.source->clip = Clip("scroll", 0.01f);
    manager.mySounds.push_back(std::move(scroll));
    bm::RecordingHaptics recorder;
    scenes_.CreateObject("Haptics").AddBehaviour<HapticFeedbackManager>(&recorder);
    ScrollRectSoundManager& sounds = scenes_.CreateObject("List").AddBehaviour<ScrollRectSoundManager>();

    sounds.OnScrollValueChanged({0.0f, 0.9f});
    EXPECT_TRUE(recorder.Pulses().empty()) << "no scroll view bound yet";
    sounds.Bind({0.0f, 0.5f});
    sounds.OnScrollValueChanged({0.0f, 0.4f});
    EXPECT_TRUE(recorder.Pulses().empty()) << "0.1 does not tick";
    // The move is measured from the bound 0.5, giving 0.11. The step to 0.4 did not tick and did
    // not become the new reference; otherwise this move would count as 0.01 and stay silent.
    sounds.OnScrollValueChanged({0.0f, 0.39f});
    EXPECT_EQ(recorder.Pulses(), std::vector<bm::HapticPulse>{bm::HapticPulse::Light});
    EXPECT_TRUE(manager.mySounds.back().source->IsPlaying());
    EXPECT_EQ(sounds.lastScrollPosition, bm::float2(0.0f, 0.39f));
    // The tick moved the reference to 0.39, so this is a move of 0.07 and stays below the
    // threshold.
    sounds.OnScrollValueChanged({0.0f, 0.32f});
    EXPECT_EQ(recorder.Pulses().size(), 1u);
}

}  // namespace
}  // namespace game
