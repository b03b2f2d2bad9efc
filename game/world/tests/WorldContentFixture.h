// A local world that loads entity scenes from a temporary content folder with the map bakers,
// stepped at a fixed rate.
#pragma once

#include "engine/content/BakerRegistry.h"
#include "engine/content/ContentLibrary.h"
#include "engine/content/EntityScenes.h"
#include "engine/ecs/World.h"
#include "game/world/BeachMapSpawnPointAuthoring.h"
#include "game/world/ServerDataAuthoring.h"
#include "game/world/SpawnPointAuthoring.h"
#include "game/world/SpectatorSpawnPointAuthoring.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace game::testing {

class WorldContentTest : public ::testing::Test {
protected:
    static constexpr float kStep = 1.0f / 60.0f;

    WorldContentTest() {
        std::filesystem::create_directories(root_ / "scenes");
        bakers_.Register("SpawnPointAuthoring", &SpawnPointAuthoring::Bake);
        bakers_.Register("SpectatorSpawnPointAuthoring", &SpectatorSpawnPointAuthoring::Bake);
        bakers_.Register("ServerDataAuthoring", &ServerDataAuthoring::Bake);
        bakers_.Register("BeachMapSpawnPointAuthoring", &BeachMapSpawnPointAuthoring::Bake);
    }
    ~WorldContentTest() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // scenes/<name>.json with the given objects array.
    void WriteScene(const std::string& name, const std::string& objects) const {
        std::ofstream(root_ / "scenes" / (name + ".json")) << "{\"objects\": " << objects << "}";
    }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world_.Step(kStep);
    }
    // Call after the scenes are written: the library reads the folder as it is loaded from.
    void Install() { bm::EntityScenes::Install(world_, library_, bakers_); }

    static std::filesystem::path FreshRoot() {
        std::random_device rd;
        return std::filesystem::temp_directory_path() / ("bm-world-" + std::to_string(rd()) + std::to_string(rd()));
    }

    std::filesystem::path root_ = FreshRoot();
    bm::BakerRegistry bakers_;
    bm::ContentLibrary library_{root_};
    bm::World world_{"WorldTests", bm::WorldFlags::Game | bm::WorldFlags::Local};
};

}  // namespace game::testing
