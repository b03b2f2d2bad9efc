// Map scenes to navigation geometry: which colliders count, how transforms compose, what is walkable,
// and the agent values taken from a character template.
#include "engine/nav/NavQuery.h"
#include "engine/nav/NavSceneGeometry.h"
#include "NavTestFixtures.h"

#include <gtest/gtest.h>

#include <variant>

namespace bm {
namespace {

// Feeds scene JSON to NavSceneGeometry and checks the triangles, walkable flags, seeds and agent
// settings that come back. The calls return a variant of either the value or a problem string, so
// the tests settle which one is held before reading it. FromScene does that for scenes meant to be
// good, turning a problem into a test failure plus empty geometry. Two tests share kScene, whose
// root offset of 100 along x is part of their expected positions; one of them goes on to build a
// mesh and query it.
NavGeometry FromScene(const char* text) {
    auto result = NavSceneGeometry::FromScene(nlohmann::json::parse(text));
    if (auto* problem = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << *problem;
        return {};
    }
    return std::get<NavGeometry>(result);
}

// A 20 m floor, a low ledge, a tall block, a trigger, a lamp and a spawn point under a moved parent.
constexpr const char* kScene = R"({"objects": [
  {"name": "Root", "transform": {"position": [100, 0, 0]}, "children": [
    {"name": "Floor", "transform": {"position": [0, -0.1, 0]},
     "components": [{"type": "PhysicsShapeAuthoring", "shape": "Box", "size": [20, 0.2, 20]}]},
    {"name": "Ledge", "transform": {"position": [-5, 0.2, 0]},
     "components": [{"type": "PhysicsShapeAuthoring", "shape": "Box", "size": [3, 0.4, 3]}]},
    {"name": "Tower", "transform": {"position": [5, 5, 0], "rotation": [0, 0.3826834, 0, 0.9238795]},
     "components": [{"type": "PhysicsShapeAuthoring", "shape": "Box", "size": [3, 10, 3]}]},
    {"name": "Trigger", "transform": {"position": [0, 1, 5]},
     "components": [{"type": "PhysicsShapeAuthoring", "shape": "Box", "size": [2, 2, 2], "response": "RaiseTriggerEvents"}]},
    {"name": "Lamp", "transform": {"position": [0, 0, -5]},
     "components": [{"type": "PhysicsShapeAuthoring", "shape": "Capsule", "vertex0": [0, 0.1, 0], "vertex1": [0, 4, 0], "radius": 0.2}]},
    {"name": "Spawn", "transform": {"position": [0, 0, 0]}, "components": [{"type": "SpawnPointAuthoring"}]}
  ]}
]})";

TEST(NavSceneGeometry, CollidingShapesBecomeTrianglesWithWalkableTopsOnlyWhereLow) {
    const NavGeometry g = FromScene(kScene);
    // Floor, ledge, tower and lamp boxes: 12 triangles each; the trigger adds none.
    ASSERT_EQ(g.triangles.size(), 48u);
    // Only the object with the SpawnPointAuthoring component gives a seed, at its world position:
    // local zero under the root's 100.
    ASSERT_EQ(g.seeds.size(), 1u);
    EXPECT_EQ(g.seeds[0], float3(100, 0, 0));
    for (size_t t = 0; t < g.triangles.size(); ++t) {
        const float3 a = g.vertices[g.triangles[t][0]], b = g.vertices[g.triangles[t][1]], c = g.vertices[g.triangles[t][2]];
        // The y of the cross product is the upward part of the face normal. Box undersides are
        // checked too, so they must also be wound upwards; side walls give about 0, hence the
        // small negative tolerance.
        EXPECT_GE(glm::cross(b - a, c - a).y, -1e-4f) << "triangle " << t << " faces down";
        const float top = std::max({a.y, b.y, c.y});
        // Keeps side walls out of the next two checks, since a wall triangle's highest corner can
        // also lie at 0.4 or above 9.
        const bool horizontal = std::abs(a.y - b.y) < 1e-4f && std::abs(a.y - c.y) < 1e-4f;
        // The ledge is centred at 0.2 and 0.4 high, so its top is at 0.2 + 0.2 = 0.4; the floor's
        // top is at 0.
        if (horizontal && std::abs(top - 0.4f) < 1e-4f) { EXPECT_EQ(g.walkable[t], 1) << "the ledge top carries the mesh"; }
        if (horizontal && top > 9.0f) { EXPECT_EQ(g.walkable[t], 0) << "the tower roof does not"; }
        // The lamp stands at x 100, z -5 with radius 0.2. The x range alone shuts out the floor,
        // whose corners are at 90 and 110, as well as the ledge and the tower.
        if (a.x > 99.0f && a.x < 101.0f && a.z < -4.0f) { EXPECT_EQ(g.walkable[t], 0) << "the lamp does not"; }
    }
    // The rotated tower's corners lie on a circle of the half diagonal around its centre.
    float farthest = 0.0f;
    // Above 9 there are only the tower's roof corners. Its centre is x 100 + 5 = 105, z 0, and
    // half of its side is 1.5, so the expected distance is 1.5 * 1.414 = 2.121.
    for (const float3& v : g.vertices) {
        if (v.y > 9.0f) farthest = std::max(farthest, glm::length(float2(v.x - 105.0f, v.z)));
    }
    EXPECT_NEAR(farthest, 1.5f * std::sqrt(2.0f), 1e-3f);
}

TEST(NavSceneGeometry, BuiltMeshReachesTheLedgeButNotTheTowerRoof) {
    const auto mesh = testing::BuildNavMesh(FromScene(kScene));
    // Stops the test here on a failed build, because the query below dereferences the pointer.
    ASSERT_TRUE(mesh);
    NavQuery query(*mesh, 2048);
    EXPECT_TRUE(query.FindNearest({100, 0, 3}, {0.5f, 1.0f, 0.5f}).IsValid());
    // The vertical extent of 0.2 around 0.4 cannot reach the floor at 0, so a hit has to be the
    // ledge.
    EXPECT_TRUE(query.FindNearest({95, 0.4f, 0}, {0.5f, 0.2f, 0.5f}).IsValid());
    EXPECT_FALSE(query.FindNearest({105, 10, 0}, {0.5f, 0.5f, 0.5f}).IsValid());
}

TEST(NavSceneGeometry, TerrainAndRampHullAreWalkable) {
    const NavGeometry g = FromScene(R"({"objects": [
      {"name": "Terrain", "transform": {"position": [-4, 0, -4]},
       "components": [{"type": "TerrainAuthoring", "resolution": 3, "heights": [0, 0, 0, 0, 0.5, 0, 0, 0, 0], "scale": [4, 2, 4]}]},
      {"name": "Ramp", "components": [{"type": "PhysicsShapeAuthoring", "shape": "ConvexHull",
       "points": [[0, 0, -1], [4, 0, -1], [4, 2, -1], [0, 0, 1], [4, 0, 1], [4, 2, 1]]}]}]})");
    // 2 x 2 cells of two triangles, then the wedge: its two ends, and each of its three
    // rectangles as the four triangles its corners make (overlaps rasterise alike).
    ASSERT_EQ(g.triangles.size(), 8u + 2u + 12u);
    // The wedge's two upright ends are expected to be flagged as well, so the flag is not a
    // verdict on a single triangle's slope.
    for (const uint8_t w : g.walkable) EXPECT_EQ(w, 1);
    // Terrain vertices come first, row by row: index 4 is the middle of 3 x 3 samples, at -4 + 1 *
    // 4 = 0 on both axes and 0.5 * 2 = 1 high.
    EXPECT_EQ(g.vertices[4], float3(0, 1, 0));  // the raised middle sample
}

// Each expected text is just a part of the message, either the JSON path or the reason. The mesh
// case uses index 7 with vertices 0 to 2, and the short terrain has 2 heights where resolution 3
// needs 9.
TEST(NavSceneGeometry, BadScenesAreRefusedWithTheirPlace) {
    const struct {
        const char* scene;
        const char* expected;
    } cases[] = {
        {R"({"nothing": []})", "objects"},
        {R"({"objects": [{"components": [{"type": "PhysicsShapeAuthoring", "shape": "Cone"}]}]})", "objects[0].components[0].shape"},
        {R"({"objects": [{"components": [{"type": "PhysicsShapeAuthoring", "shape": "Mesh", "vertices": [[0,0,0],[1,0,0],[0,0,1]], "triangles": [0, 1, 7]}]}]})",
         "no such vertex"},
        {R"({"objects": [{"components": [{"type": "TerrainAuthoring", "resolution": 3, "heights": [0, 0]}]}]})", "resolution"},
        {R"({"objects": [{"transform": {"position": [0, "up", 0]}}]})", "objects[0].transform"},
    };
    for (const auto& c : cases) {
        auto result = NavSceneGeometry::FromScene(nlohmann::json::parse(c.scene));
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.scene;
        EXPECT_NE(std::get<std::string>(result).find(c.expected), std::string::npos) << std::get<std::string>(result);
    }
}

TEST(NavSceneGeometry, CharacterTemplateGivesTheAgent) {
    auto plain = NavSceneGeometry::SettingsFromCharacter(nlohmann::json::parse(R"({"objects": [{"components": [
      {"type": "ThirdPersonCharacterAuthoring", "StepAndSlopeHandling": {"MaxStepHeight": 0.3}}]}]})"));
    ASSERT_TRUE(std::holds_alternative<NavBuildSettings>(plain));
    EXPECT_FLOAT_EQ(std::get<NavBuildSettings>(plain).agentMaxClimb, 0.3f);
    // The first template sets only the step height, so the radius must stay at the
    // NavBuildSettings default.
    EXPECT_FLOAT_EQ(std::get<NavBuildSettings>(plain).agentRadius, NavBuildSettings{}.agentRadius);

    auto body = NavSceneGeometry::SettingsFromCharacter(nlohmann::json::parse(R"({"objects": [{"components": [
      {"type": "ThirdPersonCharacterAuthoring", "CharacterProperties": {"CapsuleRadius": 0.4, "CapsuleHeight": 1.8, "MaxGroundedSlopeDegrees": 45}}]}]})"));
    ASSERT_TRUE(std::holds_alternative<NavBuildSettings>(body));
    EXPECT_FLOAT_EQ(std::get<NavBuildSettings>(body).agentRadius, 0.4f);
    EXPECT_FLOAT_EQ(std::get<NavBuildSettings>(body).agentHeight, 1.8f);
    EXPECT_FLOAT_EQ(std::get<NavBuildSettings>(body).agentMaxSlopeDegrees, 45.0f);

    // A template without a character component, or with a negative radius, gives a problem string
    // and not default settings.
    EXPECT_TRUE(std::holds_alternative<std::string>(NavSceneGeometry::SettingsFromCharacter(nlohmann::json::parse(R"({"objects": []})"))));
    EXPECT_TRUE(std::holds_alternative<std::string>(NavSceneGeometry::SettingsFromCharacter(nlohmann::json::parse(
        R"({"objects": [{"components": [{"type": "ThirdPersonCharacterAuthoring", "CharacterProperties": {"CapsuleRadius": -1}}]}]})"))));
}

// The content a server really loads: every map parses with its spawn points as seeds.
TEST(NavSceneGeometry, EveryMapSceneReads) {
    for (const char* map : {"BeachMap", "BigCityMap", "KingdomMapServer", "MegapolisCity", "PolyTown", "SamuraiMapServer", "SmallCityMap"}) {
        auto result = NavSceneGeometry::ReadScene(std::string(BM_SOURCE_DIR) + "/content/scenes/maps/" + map + ".json");
        // The streamed message is evaluated only when the assertion fails; on success std::get of
        // the string would throw.
        ASSERT_TRUE(std::holds_alternative<NavGeometry>(result)) << std::get<std::string>(result);
        EXPECT_GE(std::get<NavGeometry>(result).seeds.size(), 4u) << map;
    }
}

}  // namespace
}  // namespace bm
