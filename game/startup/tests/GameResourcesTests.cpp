// Shared game resources as the program bakes them: the defaults, the game's own resources
// content and the terrain collider data.
#include "StartupFixture.h"

#include "game/common/GameResourcesWeapon.h"
#include "game/common/GameSceneBuffer.h"
#include "game/common/PlayerVisuals.h"
#include "game/world/SpawnPoint.h"
#include "game/world/SpectatorSpawnPoint.h"
#include "game/world/TerrainDataComponent.h"

namespace game::testing {
namespace {

// Each test bakes one scene through Bake and reads the resulting components straight from the
// returned world, so what is checked is the baked data and not the authoring values.
class GameResourcesTest : public StartupFixture {
protected:
    bm::World& Bake(const bm::ContentLibrary& library, const char* scene) {
        // Set before the load because LoadSceneAsync is given no library. The setting outlasts
        // this call, and the map loads in the every-map test below rely on it too.
        bm::EntityScenes::SetDefaultContent(&library, &bakers_);
        bm::World& world = bootstrap_.CreateLocalWorld("Baking");
        const bm::Entity sceneEntity = bm::EntityScenes::LoadSceneAsync(world, scene);
        // An EXPECT because gtest's ASSERT macros need a function returning void. A scene that
        // fails to load is recorded here, and the caller still goes on to read the world.
        EXPECT_TRUE(StepUntil([&] { return bm::EntityScenes::IsSceneLoaded(world, sceneEntity); }, 5));
        return world;
    }
};

TEST_F(GameResourcesTest, NewAuthoringBakesToTheDefaults) {
    bm::World& world = Bake(fixtures_, "scenes/DefaultResources");
    const GameResources resources = world.GetSingleton<GameResources>();
    EXPECT_EQ(resources.TickRate, 60);
    EXPECT_EQ(resources.SendRate, 60);
    EXPECT_EQ(resources.MaxSimulationStepsPerFrame, 4);
    EXPECT_FLOAT_EQ(resources.JoinTimeout, 10.0f);
    EXPECT_FLOAT_EQ(resources.PolledEventsTimeout, 0.4f);
    EXPECT_EQ(resources.PolledEventsTicks, 30u);
    EXPECT_FLOAT_EQ(resources.RespawnTime, 4.0f);
    EXPECT_FALSE(resources.ForceOnlyFirstWeapon);
    EXPECT_TRUE(resources.CharacterGhost.IsNull());
    // The weapon and scene buffers sit on the same entity as the GameResources singleton, so that
    // entity is the way to reach them.
    const bm::Entity entity = world.GetSingletonEntity<GameResources>();
    EXPECT_EQ(world.GetBuffer<GameResourcesWeapon>(entity).Length(), 0);
    EXPECT_EQ(world.GetBuffer<GameSceneBuffer>(entity).Length(), 0);
}

TEST_F(GameResourcesTest, GameContentHasAMapSceneWithSpawnPointsForEveryMap) {
    bm::World& world = Bake(content_, "scenes/GameResources");
    const GameResources resources = world.GetSingleton<GameResources>();
    const bm::Entity entity = world.GetSingletonEntity<GameResources>();
    EXPECT_EQ(resources.GameResourcesScene.Name.View(), "scenes/GameResources");
    EXPECT_TRUE(world.Exists(resources.PlayerGhost));
    EXPECT_TRUE(resources.CharacterGhost.IsNull());
    EXPECT_EQ(world.GetBuffer<GameResourcesWeapon>(entity).Length(), 12);
    EXPECT_GE(world.GetBuffer<PlayerVisuals>(entity).Length(), 1);

    std::vector<bm::EntitySceneReference> maps;
    auto scenes = world.GetBuffer<GameSceneBuffer>(entity);
    for (int i = 0; i < scenes.Length(); ++i) maps.push_back(scenes[i].GameScene);
    // The loop below uses the map's enum value as an index into this list, so the buffer must hold
    // one scene per map, in enum order. Stopping here on a wrong count prevents an index past the
    // end.
    ASSERT_EQ(maps.size(), std::size(kAllMaps));
    for (const Map map : kAllMaps) {
        SCOPED_TRACE(std::string(MapName(map)));
        // A separate world for each map keeps spawn points loaded for one map out of the next
        // map's counts.
        bm::World& mapWorld = bootstrap_.CreateLocalWorld(std::string(MapName(map)));
        const bm::Entity sceneEntity = bm::EntityScenes::LoadSceneAsync(mapWorld, maps[size_t(map)]);
        ASSERT_TRUE(StepUntil([&] { return bm::EntityScenes::IsSceneLoaded(mapWorld, sceneEntity); }, 5));
        int spawns = 0;
        // The comparison adds 1 or 0, so a point labelled with another map doesn't count: three
        // points of which two match give 2.
        for (const SpawnPoint& point : mapWorld.Query<const SpawnPoint>().ToComponentArray<SpawnPoint>()) spawns += point.map == map;
        int spectators = 0;
        for (const auto& point : mapWorld.Query<const SpectatorSpawnPoint>().ToComponentArray<SpectatorSpawnPoint>())
            spectators += point.map == map;
        EXPECT_GT(spawns, 0);
        EXPECT_GT(spectators, 0);
    }
}

TEST_F(GameResourcesTest, ActiveTerrainColliderBakesItsFilterAndAnInactiveOneNothing) {
    bm::World& world = Bake(fixtures_, "scenes/Terrain");
    const auto terrains = world.Query<const TerrainDataComponent>().ToEntityArray();
    // One entity in all shows that the inactive collider baked none, and the assert guards the
    // terrains[0] read that follows.
    ASSERT_EQ(terrains.size(), 1u);
    const TerrainDataComponent& terrain = world.GetComponentObject<TerrainDataComponent>(terrains[0]);
    EXPECT_EQ(terrain.Filter.BelongsTo, 1u);
    EXPECT_EQ(terrain.Filter.CollidesWith, 6u);
    EXPECT_EQ(terrain.Filter.GroupIndex, -2);
    EXPECT_EQ(terrain.TreeCompoundColliderSplitSize, 1024);
}

}  // namespace
}  // namespace game::testing
