// Every map's colliders close its ground in: past the terrain's edges there is nothing to stand on,
// so a character that walks out there must meet a wall rather than fall for good.
#include "engine/content/ContentLibrary.h"
#include "engine/ecs/Ecs.h"
#include "engine/physics/PhysicsAuthoring.h"
#include "engine/physics/PhysicsWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace bm {
namespace {

struct TerrainExtent {
    float minX = 0, minZ = 0, side = 0, top = 0;
};

bool FindTerrain(const nlohmann::json& object, TerrainExtent& out) {
    if (object.value("name", "") == "Terrain") {
        for (const auto& c : object.value("components", nlohmann::json::array())) {
            if (c.value("type", "") != "TerrainAuthoring") continue;
            const auto& position = object["transform"]["position"];
            const auto& scale = c["scale"];
            float highest = 0.0f;
            for (const auto& h : c["heights"]) highest = std::max(highest, h.get<float>());
            out.minX = position[0].get<float>();
            out.minZ = position[2].get<float>();
            out.side = scale[0].get<float>() * float(c["resolution"].get<int>() - 1);
            out.top = position[1].get<float>() + highest * scale[1].get<float>();
            return true;
        }
    }
    for (const auto& child : object.value("children", nlohmann::json::array()))
        if (FindTerrain(child, out)) return true;
    return false;
}

TEST(MapBounds, EveryMapIsWalledAtItsTerrainEdges) {
    const std::filesystem::path root = std::filesystem::path(BM_SOURCE_DIR) / "content";
    const ContentLibrary library(root);
    for (const char* map : {"BeachMap", "BigCityMap", "KingdomMapServer", "MegapolisCity", "PolyTown", "SamuraiMapServer", "SmallCityMap"}) {
        SCOPED_TRACE(map);
        std::ifstream file(root / "scenes" / "maps" / (std::string(map) + ".json"));
        const nlohmann::json scene = nlohmann::json::parse(file);
        TerrainExtent terrain;
        bool found = false;
        for (const auto& object : scene["objects"]) found = found || FindTerrain(object, terrain);
        ASSERT_TRUE(found);

        World world("MapBounds", WorldFlags::Game | WorldFlags::Server);
        ContentDiagnostics diagnostics;
        ASSERT_TRUE(BakeSceneColliders(world, library, std::string("scenes/maps/") + map, diagnostics));
        PhysicsWorld physics;
        physics.Step(world);

        // From far outside, level, toward the middle: at a walker's height, along each edge's
        // middle and near its ends, and just over the highest ground (a jump from a hilltop).
        const float3 centre(terrain.minX + terrain.side / 2, 0.0f, terrain.minZ + terrain.side / 2);
        const float half = terrain.side / 2;
        for (const float3 out : {float3(1, 0, 0), float3(-1, 0, 0), float3(0, 0, 1), float3(0, 0, -1)}) {
            const float3 across(out.z, 0.0f, -out.x);
            for (const float along : {-0.95f, 0.0f, 0.95f}) {
                for (const float height : {1.0f, terrain.top + 3.0f}) {
                    const float3 target = centre + across * (along * half) + float3(0.0f, height, 0.0f);
                    const float3 start = target + out * (3.0f * half);
                    RaycastHit hit;
                    ASSERT_TRUE(physics.GetCollisionWorld().CastRay(RaycastInput{start, target}, hit))
                        << "nothing stops a walker at height " << height << " heading out along (" << out.x << ", " << out.z << ")";
                    // The first thing met from outside lies on or beyond the edge, not on the ground inside.
                    EXPECT_GE(glm::dot(hit.Position - centre, out), half - 0.01f) << "height " << height << ", along " << along;
                }
            }
        }
    }
}

}  // namespace
}  // namespace bm
