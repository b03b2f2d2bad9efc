// Every map's colliders close its ground in: past the terrain's edges there is nothing to stand on,
// so a character that walks out there must meet a wall rather than fall for good.
#include "engine/content/ContentLibrary.h"
#include "engine/ecs/Ecs.h"
#include "engine/physics/PhysicsAuthoring.h"
#include "engine/physics/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace bm {
namespace {

TEST(MapBounds, EveryMapIsWalledAtItsTerrainEdges) {
    constexpr float kMargin = 0.1f;
    const ContentLibrary library(std::filesystem::path(BM_SOURCE_DIR) / "content");
    for (const char* map : {"BeachMap", "BigCityMap", "KingdomMapServer", "MegapolisCity", "PolyTown", "SamuraiMapServer", "SmallCityMap"}) {
        SCOPED_TRACE(map);
        World world("MapBounds", WorldFlags::Game | WorldFlags::Server);
        ContentDiagnostics diagnostics;
        ASSERT_TRUE(BakeSceneColliders(world, library, std::string("scenes/maps/") + map, diagnostics));
        PhysicsWorld physics;
        physics.Step(world);
        // The ground's extent, as its body's box in the broadphase holds it.
        float3 lo(0.0f), hi(0.0f);
        bool found = false;
        for (const RigidBody& body : physics.Bodies())
            if (!found && body.Collider && body.Collider->Type() == ColliderType::Terrain) found = physics.BroadphaseBox(body.Index, lo, hi);
        ASSERT_TRUE(found);

        // From far outside, level, toward the middle: at a walker's height, along each edge's
        // middle and near its ends, and just over the highest ground (a jump from a hilltop).
        const float3 centre((lo.x + hi.x) / 2, 0.0f, (lo.z + hi.z) / 2);
        const float half = std::min(hi.x - lo.x, hi.z - lo.z) / 2;
        for (const float3 out : {float3(1, 0, 0), float3(-1, 0, 0), float3(0, 0, 1), float3(0, 0, -1)}) {
            const float3 across(out.z, 0.0f, -out.x);
            for (const float along : {-0.95f, 0.0f, 0.95f}) {
                for (const float height : {1.0f, hi.y + 3.0f}) {
                    const float3 target = centre + across * (along * half) + float3(0.0f, height, 0.0f);
                    const float3 start = target + out * (3.0f * half);
                    RaycastHit hit;
                    ASSERT_TRUE(physics.GetCollisionWorld().CastRay(RaycastInput{start, target}, hit))
                        << "nothing stops a walker at height " << height << " heading out along (" << out.x << ", " << out.z << ")";
                    // The first thing met from outside lies on or beyond the edge (the box stands a
                    // contact margin proud of the ground), not on the ground inside.
                    EXPECT_GE(glm::dot(hit.Position - centre, out), half - kMargin) << "height " << height << ", along " << along;
                }
            }
        }
    }
}

}  // namespace
}  // namespace bm
