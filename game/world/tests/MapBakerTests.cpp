// The map content's bakers: which component each authoring object becomes, with the map it
// names or the big city map when it names none.
#include "game/world/tests/WorldContentFixture.h"

#include "game/world/BeachMapSpawnPoint.h"
#include "game/world/ServerDataComponent.h"
#include "game/world/SpawnPoint.h"
#include "game/world/SpectatorSpawnPoint.h"

#include <algorithm>
#include <vector>

namespace game::testing {
namespace {

// Bakes small JSON scenes into an entity world and checks the components that come out. Each test
// hands its object list to Load, which writes the scene, installs the content and steps the world
// once, and then queries the world for the baked components. The checks cover both what is present
// and which components must not appear together on one entity.
class MapBakers : public WorldContentTest {
protected:
    bm::Entity Load(const std::string& objects) {
        WriteScene("Map", objects);
        Install();
        const bm::Entity scene = bm::EntityScenes::LoadSceneAsync(world_, "scenes/Map");
        Step();
        // A non-fatal check, because the fatal ASSERT macros return without a value and cannot be
        // used in a function that returns an entity.
        EXPECT_TRUE(bm::EntityScenes::IsSceneLoaded(world_, scene));
        return scene;
    }
};

TEST_F(MapBakers, SpawnAndSpectatorPointsKeepTheirMapAndDefaultToTheBigCity) {
    Load(R"([
        {"name": "Beach", "components": [{"type": "SpawnPointAuthoring", "associatedMap": "BeachMap"}]},
        {"name": "Town", "components": [{"type": "SpawnPointAuthoring", "associatedMap": "PolyTown"}]},
        {"name": "Unnamed", "components": [{"type": "SpawnPointAuthoring"}]},
        {"name": "Watch", "components": [{"type": "SpectatorSpawnPointAuthoring", "associatedMap": "KingdomMapServer"}]},
        {"name": "WatchDefault", "components": [{"type": "SpectatorSpawnPointAuthoring"}]}
    ])");
    std::vector<Map> spawns;
    for (const SpawnPoint& point : world_.Query<const SpawnPoint>().ToComponentArray<SpawnPoint>()) spawns.push_back(point.map);
    // Sorting by enum value frees the test from the query's entity order. The unnamed point
    // supplies the BigCityMap entry, which sorts first.
    std::sort(spawns.begin(), spawns.end());
    EXPECT_EQ(spawns, (std::vector<Map>{Map::BigCityMap, Map::BeachMap, Map::PolyTown}));
    std::vector<Map> spectators;
    for (const auto& point : world_.Query<const SpectatorSpawnPoint>().ToComponentArray<SpectatorSpawnPoint>())
        spectators.push_back(point.map);
    std::sort(spectators.begin(), spectators.end());
    EXPECT_EQ(spectators, (std::vector<Map>{Map::BigCityMap, Map::KingdomMapServer}));
    // Spawn points are never spectator points, nor the other way round.
    EXPECT_EQ((world_.Query<const SpawnPoint, const SpectatorSpawnPoint>().CalculateEntityCount()), 0);
}

TEST_F(MapBakers, ServerDataCarriesItsQueueNameAndTheBeachTagIsATagOnly) {
    Load(R"([
        {"name": "Server", "components": [{"type": "ServerDataAuthoring", "serverQueueName": "beach-queue"}]},
        {"name": "Tagged", "components": [{"type": "BeachMapSpawnPointAuthoring"}]}
    ])");
    const auto data = world_.Query<const ServerDataComponent>().ToComponentArray<ServerDataComponent>();
    // Fatal, so that the element access below never runs on an empty list.
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].serverQueueName, "beach-queue");
    EXPECT_EQ(world_.Query<const BeachMapSpawnPoint>().CalculateEntityCount(), 1);
    // The tag's baker must not add a spawn point as well, or tagged objects would also turn up in
    // spawn point queries.
    EXPECT_EQ((world_.Query<const BeachMapSpawnPoint, const SpawnPoint>().CalculateEntityCount()), 0);
}

}  // namespace
}  // namespace game::testing
