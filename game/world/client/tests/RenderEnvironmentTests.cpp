// The render environment: markers load their lighting scenes, the last one loaded becomes active
// when its load completes, and each marker that goes unloads its own scene.
#include "engine/ecs/World.h"
#include "game/world/RenderEnvironment.h"
#include "game/world/client/LightingSceneCatalog.h"
#include "game/world/client/RenderEnvironmentSystem.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace game {
namespace {

class FakeCatalog : public LightingSceneCatalog {
public:
    void LoadAdditive(int32_t index) override { calls.push_back("load " + std::to_string(index)); }
    void Unload(int32_t index) override { calls.push_back("unload " + std::to_string(index)); }
    void SetActive(int32_t index) override { calls.push_back("active " + std::to_string(index)); }
    void FinishLoading(int32_t index) { sceneLoaded_.Invoke(index); }
    std::vector<std::string> calls;
};

class RenderEnvironmentTest : public testing::Test {
protected:
    RenderEnvironmentTest() : world("Client", bm::WorldFlags::Game | bm::WorldFlags::Client) {}
    RenderEnvironmentSystem& System() { return world.GetOrCreateSystem<RenderEnvironmentSystem>(); }
    bm::Entity Marker(int32_t index) {
        const bm::Entity e = world.CreateEntity();
        world.AddComponent(e, RenderEnvironment{index});
        return e;
    }
    int32_t Active() { return world.GetSingleton<RenderEnvironmentSystem::Singleton>().ActiveLightingScene; }

    FakeCatalog catalog;  // made before the world's systems, so they find it
    bm::World world;
};

TEST_F(RenderEnvironmentTest, TwoMarkersLoadBothAndEachUnloadsItsOwnScene) {
    const bm::Entity first = Marker(3);
    const bm::Entity second = Marker(5);
    System().Update();
    EXPECT_EQ(catalog.calls, (std::vector<std::string>{"load 3", "load 5"}));
    EXPECT_EQ(Active(), 5);

    // Loads finish over later frames: only the scene the singleton names becomes active.
    catalog.FinishLoading(3);
    catalog.FinishLoading(5);
    EXPECT_EQ(catalog.calls.back(), "active 5");
    EXPECT_EQ(std::count(catalog.calls.begin(), catalog.calls.end(), "active 3"), 0);

    catalog.calls.clear();
    world.DestroyEntity(first);
    System().Update();
    EXPECT_EQ(catalog.calls, (std::vector<std::string>{"unload 3"}));
    EXPECT_FALSE(world.Exists(first));  // the cleanup is removed, so the entity is gone for good
    EXPECT_EQ(Active(), 5);
    world.DestroyEntity(second);
    System().Update();
    EXPECT_EQ(catalog.calls, (std::vector<std::string>{"unload 3", "unload 5"}));
    EXPECT_EQ(Active(), 5);  // keeps its last value
}

TEST_F(RenderEnvironmentTest, AMarkerWithoutSceneLoadsAndUnloadsNothing) {
    const bm::Entity marker = Marker(-1);
    System().Update();
    EXPECT_TRUE(world.HasComponent<RenderEnvironmentCleanup>(marker));
    world.DestroyEntity(marker);
    System().Update();
    EXPECT_FALSE(world.Exists(marker));
    EXPECT_TRUE(catalog.calls.empty());
    EXPECT_EQ(Active(), -1);
}

}  // namespace
}  // namespace game
