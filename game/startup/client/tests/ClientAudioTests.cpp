// The client program's audio manager and haptics manager: one object made by the program, with
// the content's sound entries, kept across the game scene's load; the server program has none.
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "engine/scene/SceneManager.h"
#include "game/startup/GameProgram.h"
#include "game/startup/client/ClientAudio.h"
#include "game/startup/client/ClientProgramRegistration.h"
#include "game/world/client/AudioManager.h"
#include "game/world/client/HapticFeedbackManager.h"
#include "game/world/client/WeaponAudioSystem.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace game {
namespace {

const std::filesystem::path kContent = std::filesystem::path(BM_SOURCE_DIR) / "content";

class ClientProgramAudio : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / "bm-client-audio";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

TEST_F(ClientProgramAudio, OneSurvivorObjectWithTheContentsEntriesAndTheStoredSwitch) {
    bm::Settings settings(dir_ / "settings.json");
    {
        // Made first, gone last: the manager's sources belong to its mixer.
        ClientAudio audio(kContent, "dummy");
        GameProgram program(kContent, &RegisterClientProgramSystems);
        bm::SceneObject& object = audio.CreateManagers(program.Scenes(), &settings);
        program.Start();
        program.Loop().RunFrames(5);

        // The game scene's single load has come and gone; the managers stayed.
        EXPECT_EQ(program.Scenes().ActiveSceneName(), "scenes/BrackmoorOnline");
        EXPECT_EQ(object.GetScene(), &program.Scenes().SurvivorScene());
        AudioManager* manager = AudioManager::Instance();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager, program.Scenes().FindBehaviour<AudioManager>());
        EXPECT_EQ(program.Scenes().FindBehaviours<AudioManager>().size(), 1u);
        ASSERT_NE(HapticFeedbackManager::Instance(), nullptr);
        EXPECT_EQ(&HapticFeedbackManager::Instance()->Object(), &object);

        // First launch: the switch is written on and the named sounds play.
        EXPECT_EQ(settings.GetInt(AudioManager::kSoundOnKey, -1), 1);
        EXPECT_TRUE(manager->IsSoundOn);
        ASSERT_FALSE(manager->mySounds.empty());
        const Sound& tap = manager->mySounds.front();
        EXPECT_EQ(tap.name, "Btn_tap");
        ASSERT_TRUE(tap.source && tap.clip);
        manager->Play("Btn_tap");
        EXPECT_TRUE(tap.source->IsPlaying());

        // The sound kinds by place: three character sounds, and shot, reload start and reload end
        // with a clip per weapon index.
        ASSERT_EQ(manager->playerSounds.size(), 3u);
        for (const PlayerSound& sound : manager->playerSounds) EXPECT_FALSE(sound.clips.empty()) << sound.name;
        ASSERT_EQ(manager->weaponSounds.size(), 3u);
        for (const WeaponSound& sound : manager->weaponSounds) {
            SCOPED_TRACE(sound.name);
            ASSERT_GE(sound.clips.size(), 5u);
            for (const auto& clip : sound.clips) EXPECT_NE(clip, nullptr);
        }
        // The grenade throw is the last shot clip, the grenade's own; no gun's clip is the throw.
        const auto& shots = manager->weaponSounds[0].clips;
        EXPECT_EQ(shots[WeaponAudioSystem::GrenadeClipIndex(manager->weaponSounds[0])]->Name, "weapons/GrenadeThrow");
        for (size_t kind = 0; kind + 1 < shots.size(); ++kind) EXPECT_NE(shots[kind]->Name, "weapons/GrenadeThrow") << kind;
        program.Loop().RunFrames(2);
        audio.Pump();
    }
    EXPECT_EQ(AudioManager::Instance(), nullptr);
    EXPECT_EQ(HapticFeedbackManager::Instance(), nullptr);

    // A stored "off" is read at the next start.
    settings.SetInt(AudioManager::kSoundOnKey, 0);
    ClientAudio audio(kContent, "dummy");
    GameProgram program(kContent, &RegisterClientProgramSystems);
    audio.CreateManagers(program.Scenes(), &settings);
    ASSERT_NE(AudioManager::Instance(), nullptr);
    EXPECT_FALSE(AudioManager::Instance()->IsSoundOn);
}

TEST_F(ClientProgramAudio, TheServerProgramHasNeither) {
    GameProgram program(kContent);
    program.Start();
    program.Loop().RunFrames(5);
    EXPECT_EQ(program.Scenes().FindBehaviour<AudioManager>(true), nullptr);
    EXPECT_EQ(program.Scenes().FindBehaviour<HapticFeedbackManager>(true), nullptr);
    EXPECT_EQ(AudioManager::Instance(), nullptr);
}

}  // namespace
}  // namespace game
