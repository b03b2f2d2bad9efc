// Shared set-up of the start-up tests: the program's systems and bakers, content from the real
// content folder (or the test fixtures), and helpers that step every world with a fixed step.
#pragma once

#include "engine/content/BakerRegistry.h"
#include "engine/content/ContentLibrary.h"
#include "engine/content/EntityScenes.h"
#include "engine/core/Log.h"
#include "engine/ecs/EcsRegistration.h"
#include "engine/ecs/World.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/net/NetSystems.h"
#include "game/common/GameResources.h"
#include "game/match/MatchRegistration.h"
#include "game/match/PlayerRegistration.h"
#include "game/startup/CommandLineConfig.h"
#include "game/startup/NetCodeBootstrap.h"
#include "game/startup/ServerConnectionUtils.h"
#include "game/startup/StartupRegistration.h"
#include "game/weapons/WeaponBakers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace game::testing {

// Builds the program's systems, bakers and content for each start-up test and steps the resulting
// worlds by hand. The default world, the default content and the command-line settings are shared
// by the whole process, so SetUp puts them into a known state and TearDown clears the pointers
// into the fixture again. Tests create worlds through the bootstrap, start asynchronous loads and
// then step frames until a condition holds.
inline std::filesystem::path SourceDir() { return std::filesystem::path(BM_SOURCE_DIR); }

class StartupFixture : public ::testing::Test {
protected:
    // Sixty frames make one second of game time, so StepUntil's default of 600 frames covers ten
    // seconds.
    static constexpr float kStep = 1.0f / 60.0f;

    StartupFixture()
        : content_(SourceDir() / "content"), fixtures_(SourceDir() / "game/startup/tests/fixtures") {
        bm::RegisterEcsSystems(systems_);
        bm::RegisterNetSystems(systems_);
        bm::RegisterContentSystems(systems_);
        RegisterStartupSystems(systems_);
        RegisterStartupBakers(bakers_);
        RegisterPlayerBakers(bakers_);
        RegisterMatchBakers(bakers_);
        RegisterWeaponBakers(bakers_);
    }

    // Worlds left over from before go first, then the default-world pointer that might still name
    // one of them. RunsHeadless is set after Reset, so every test starts with it off whatever
    // Reset does.
    void SetUp() override {
        bootstrap_.DisposeAllWorlds();
        bm::World::SetDefaultWorld(nullptr);
        bootstrap_.SetSystemRegistry(&systems_);
        bootstrap_.AutoConnectPort = 0;
        bootstrap_.RequestedPlayType = bm::ClientServerBootstrap::PlayType::ClientAndServer;
        bm::EntityScenes::SetDefaultContent(&content_, &bakers_);
        CommandLineConfig::Reset();
        CommandLineConfig::RunsHeadless = false;
        bootstrap_.gameInfo.reset();
        ServerConnectionUtils::IsTryingToConnect = false;
    }

    // Disposes of the worlds while the content and bakers they load from are still set. The
    // default content is cleared last, because it points at members that die with this fixture.
    void TearDown() override {
        bootstrap_.DisposeAllWorlds();
        bm::World::SetDefaultWorld(nullptr);
        bm::EntityScenes::SetDefaultContent(nullptr, nullptr);
    }

    // One frame of every world, in creation order.
    static void StepAll(int frames = 1, float step = kStep) {
        for (int i = 0; i < frames; ++i) {
            // Works on a copy of the list, since a step may create or dispose of worlds. A world
            // made during this frame first steps in the next one.
            const std::vector<bm::World*> worlds = bm::World::All();
            for (bm::World* world : worlds) {
                if (world->IsCreated()) world->Step(step);
            }
        }
    }

    // Tests the condition before each step, so one that already holds costs no frame. With
    // maxFrames = 20 it steps at most 20 times and looks once more after the last step.
    static bool StepUntil(const std::function<bool()>& done, int maxFrames = 600) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            StepAll();
        }
        return done();
    }

    // "Default World" with the game resources loaded, as the programs start it.
    bm::World& LocalWorldWithResources() {
        bm::World& local = bootstrap_.CreateLocalWorld(ServerConnectionUtils::kLocalWorldName);
        bm::World::SetDefaultWorld(&local);
        bm::EntityScenes::LoadSceneAsync(local, "scenes/GameResources");
        // This steps every existing world, up to 10 frames, so worlds created earlier move on too.
        // A time-out fails the test but still returns the world.
        EXPECT_TRUE(StepUntil([&] { return local.HasSingleton<GameResources>(); }, 10));
        return local;
    }

    static std::vector<std::string> WorldNames() {
        std::vector<std::string> names;
        for (const bm::World* world : bm::World::All()) names.push_back(world->Name());
        return names;
    }

    // Gives the first match in World::All() order, or null when no world has the name.
    static bm::World* FindWorld(const std::string& name) {
        for (bm::World* world : bm::World::All())
            if (world->Name() == name) return world;
        return nullptr;
    }

    // Declared before the bootstrap, which keeps a pointer to it, so the registry is destroyed
    // after the bootstrap.
    bm::SystemRegistry systems_;
    // This test's bootstrap, current while it runs; its worlds go with it.
    NetCodeBootstrap bootstrap_;
    bm::BakerRegistry bakers_;
    bm::ContentLibrary content_;
    bm::ContentLibrary fixtures_;
};

}  // namespace game::testing
