// Building, saving and loading navigation meshes: committed meshes match their geometry, the file
// format refuses what it cannot trust, and bad geometry is an error instead of a crash.
#include "NavTestFixtures.h"

#include "engine/core/Log.h"
#include "engine/nav/NavMeshFile.h"
#include "engine/nav/NavSourceHash.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

namespace bm {
namespace {

using testing::BuildNavFixture;
using testing::LoadNavGeometry;
using testing::NavFixturePath;

// The CI guard against stale meshes: a geometry or build-settings change without a rebake fails here.
TEST(NavMeshFile, EveryCommittedMeshWasBuiltFromItsGeometryAndTheCurrentSettings) {
    for (const char* name : testing::kNavFixtures) {
        SCOPED_TRACE(name);
        const NavGeometry geometry = LoadNavGeometry(name);
        const std::string meshPath = NavFixturePath(name, ".navmesh");
        // Check is given default settings, so a fixture mesh baked with other settings counts as
        // stale here. The failure text prints the command that rebuilds it.
        EXPECT_EQ(NavMeshFile::Check(meshPath, geometry, NavBuildSettings{}), NavMeshFreshness::Current)
            << "rebuild it: brackmoor-navbake " << NavFixturePath(name, ".geometry.json") << " -o " << meshPath;
        // Loading with the expected hash takes the loader's own comparison as well, and the
        // polygon count catches a mesh that loads but is empty.
        auto loaded = NavMesh::LoadFile(meshPath, NavSourceHash(geometry, NavBuildSettings{}));
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<NavMesh>>(loaded));
        EXPECT_GT(std::get<std::unique_ptr<NavMesh>>(loaded)->PolygonCount(), 0);
    }
}

TEST(NavMeshFile, CheckTellsStaleMissingAndInvalidFiles) {
    const NavGeometry geometry = LoadNavGeometry("flat_plane");
    const std::string meshPath = NavFixturePath("flat_plane", ".navmesh");
    NavGeometry moved = geometry;
    // One centimetre on a single vertex is enough, since the hash covers the float's bits and
    // allows no tolerance.
    moved.vertices[0].y += 0.01f;
    NavBuildSettings wider;
    wider.agentRadius = 0.6f;
    EXPECT_EQ(NavMeshFile::Check(meshPath, moved, NavBuildSettings{}), NavMeshFreshness::Stale);
    EXPECT_EQ(NavMeshFile::Check(meshPath, geometry, wider), NavMeshFreshness::Stale);
    EXPECT_EQ(NavMeshFile::Check(meshPath + ".absent", geometry, NavBuildSettings{}), NavMeshFreshness::Missing);
    // The geometry JSON exists but is no mesh file, which must be told apart from a file that is
    // absent.
    EXPECT_EQ(NavMeshFile::Check(NavFixturePath("flat_plane", ".geometry.json"), geometry, NavBuildSettings{}),
              NavMeshFreshness::Invalid);
}

TEST(NavSourceHash, EveryInputThatShapesTheMeshChangesTheHash) {
    const NavGeometry base = LoadNavGeometry("offmesh_gap");
    const uint64_t baseHash = NavSourceHash(base, NavBuildSettings{});
    // A second load of the same fixture must hash the same. Without this, the inequalities below
    // would also pass for a hash that varied from run to run.
    EXPECT_EQ(NavSourceHash(LoadNavGeometry("offmesh_gap"), NavBuildSettings{}), baseHash);

    // Each entry alters one input to a value it must not already have; a default that moved to,
    // say, a cell size of 0.3 would make its row fail. The indices need a fixture with at least
    // four vertices, two walkable flags, one link and one seed.
    const std::pair<const char*, std::function<void(NavGeometry&, NavBuildSettings&)>> changes[] = {
        {"vertex", [](NavGeometry& g, NavBuildSettings&) { g.vertices[3].x += 0.001f; }},
        {"triangle order", [](NavGeometry& g, NavBuildSettings&) { std::swap(g.triangles[0][1], g.triangles[0][2]); }},
        {"walkable flag", [](NavGeometry& g, NavBuildSettings&) { g.walkable[1] = 0; }},
        {"link end", [](NavGeometry& g, NavBuildSettings&) { g.offMeshLinks[0].end.z = 1.0f; }},
        {"link direction", [](NavGeometry& g, NavBuildSettings&) { g.offMeshLinks[0].bidirectional = false; }},
        {"seed", [](NavGeometry& g, NavBuildSettings&) { g.seeds[0].z += 1.0f; }},
        {"agent radius", [](NavGeometry&, NavBuildSettings& s) { s.agentRadius = 0.4f; }},
        {"agent climb", [](NavGeometry&, NavBuildSettings& s) { s.agentMaxClimb = 0.3f; }},
        {"agent slope", [](NavGeometry&, NavBuildSettings& s) { s.agentMaxSlopeDegrees = 45.0f; }},
        {"cell size", [](NavGeometry&, NavBuildSettings& s) { s.cellSize = 0.3f; }},
        {"tile size", [](NavGeometry&, NavBuildSettings& s) { s.tileSizeCells = 32; }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // Fresh copies for each row keep changes from adding up, so a difference in the hash comes
        // from this row's field alone.
        NavGeometry g = base;
        NavBuildSettings s;
        change(g, s);
        EXPECT_NE(NavSourceHash(g, s), baseHash);
    }
}

// Builds the block fixture in memory and keeps its serialized bytes with the matching source hash.
// The tests damage copies of those bytes, or write them out, and look at what the loader answers.
class NavMeshBytes : public ::testing::Test {
protected:
    void SetUp() override {
        geometry = LoadNavGeometry("plane_with_box");
        auto blob = NavMeshBuilder::Build(geometry, NavBuildSettings{});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on
        // filled bytes.
        ASSERT_TRUE(blob.has_value());
        bytes = blob->Serialize();
        hash = NavSourceHash(geometry, NavBuildSettings{});
    }

    // Turns the loader's variant into an optional error, where nullopt means the mesh loaded.
    // Passing nullopt as the expected hash asks for a load without the source comparison.
    static std::optional<NavMeshLoadError> ErrorOf(const std::vector<uint8_t>& data, std::optional<uint64_t> expected) {
        auto result = NavMesh::Load(data, expected);
        if (const auto* error = std::get_if<NavMeshLoadError>(&result)) return *error;
        return std::nullopt;
    }

    NavGeometry geometry;
    std::vector<uint8_t> bytes;
    uint64_t hash = 0;
};

TEST_F(NavMeshBytes, RoundTripsAndRefusesWhatItCannotTrust) {
    EXPECT_EQ(ErrorOf(bytes, hash), std::nullopt);
    EXPECT_EQ(ErrorOf(bytes, std::nullopt), std::nullopt);
    // The bytes are intact and only the expectation is off by one, so the answer is a mismatch and
    // not corruption.
    EXPECT_EQ(ErrorOf(bytes, hash + 1), NavMeshLoadError::HashMismatch);

    // Works on a copy, so the damage of one case never reaches the next.
    const auto modified = [&](const std::function<void(std::vector<uint8_t>&)>& change) {
        std::vector<uint8_t> copy = bytes;
        change(copy);
        return copy;
    };
    // The cuts fall at different depths: after the 8 magic bytes, inside the header at 20, and 9
    // bytes before the end. Byte 8, the first after the magic, holds the low byte of the version.
    // Flipping one bit in the middle of the file leaves its length right, so that damage must be
    // found by content.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"magic only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8)},
        {"header cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20)},
        {"payload cut", std::vector<uint8_t>(bytes.begin(), bytes.end() - 9)},
        {"bad magic", modified([](auto& b) { b[0] = 'X'; })},
        {"next version", modified([](auto& b) { b[8] = static_cast<uint8_t>(NavMeshBlob::kVersion + 1); })},
        {"flipped payload byte", modified([](auto& b) { b[b.size() / 2] ^= 0x40; })},
        {"trailing bytes", modified([](auto& b) { b.push_back(0); })},
    };
    // Matched to the cases by position, so a new case needs its error at the same index. Cut data
    // is Truncated, while one surplus byte at the end is Corrupt and not ignored.
    const NavMeshLoadError expected[] = {NavMeshLoadError::Truncated,       NavMeshLoadError::Truncated,
                                         NavMeshLoadError::Truncated,       NavMeshLoadError::Truncated,
                                         NavMeshLoadError::BadMagic,        NavMeshLoadError::VersionMismatch,
                                         NavMeshLoadError::Corrupt,         NavMeshLoadError::Corrupt};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(ErrorOf(cases[i].second, hash), expected[i]);
    }
}

// Values Detour trusts: a tile whose counts overrun its data would be read past its buffer, and
// table sizes past the reference bits would be allocated before Detour refuses them. The checksum
// is recomputed here, so only the layout checks stand between such data and Detour.
TEST_F(NavMeshBytes, ValuesThatWouldMisleadDetourAreRefused) {
    auto parsed = NavMeshBlob::Parse(bytes);
    ASSERT_TRUE(std::holds_alternative<NavMeshBlob>(parsed));
    const NavMeshBlob good = std::get<NavMeshBlob>(parsed);
    // The last check copies tile 0 over tile 1, so the fixture must span at least two tiles.
    ASSERT_GE(good.tiles.size(), 2u);
    // Raises the polygon count inside the raw tile header and leaves the data length alone, so the
    // header then claims more than the tile holds. The count sits after six ints, at byte 24, and
    // memcpy reads and writes it without assuming the byte buffer is aligned for int.
    const auto withPolyCount = [](NavMeshBlob& b, int extra) {
        // dtMeshHeader opens with magic, version, x, y, layer, userId, polyCount (ints).
        int polyCount = 0;
        std::memcpy(&polyCount, b.tiles[0].data.data() + 6 * sizeof(int), sizeof polyCount);
        polyCount += extra;
        std::memcpy(b.tiles[0].data.data() + 6 * sizeof(int), &polyCount, sizeof polyCount);
    };
    // In the polygon bits row the product of tiles and polygons is 2^23 for a power-of-two tile
    // count: with 4 tiles, 2097152 polygons need 21 bits and the tiles 2, together 23. A 32-bit
    // Detour reference keeps at least 10 bits for its salt, which leaves 22.
    const std::pair<const char*, std::function<void(NavMeshBlob&)>> cases[] = {
        {"tile counts overrun", [&](NavMeshBlob& b) { withPolyCount(b, 50); }},
        {"tile data cut", [](NavMeshBlob& b) { b.tiles[0].data.resize(b.tiles[0].data.size() - 4); }},
        {"tile placed elsewhere", [](NavMeshBlob& b) { b.tiles[0].x += 1; }},
        {"huge tile table", [](NavMeshBlob& b) { b.maxTiles = 1 << 30; }},
        {"tile table not a power of two", [](NavMeshBlob& b) { b.maxTiles = 5; }},
        {"polygon bits overflow the reference", [](NavMeshBlob& b) { b.maxPolygons = (1 << 23) / b.maxTiles; }},
        {"NaN origin", [](NavMeshBlob& b) { b.origin[1] = std::numeric_limits<float>::quiet_NaN(); }},
        {"zero tile width", [](NavMeshBlob& b) { b.tileWidth = 0.0f; }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        NavMeshBlob bad = good;
        change(bad);
        // The correct source hash is passed, so a refusal comes from the altered layout value and
        // not from a mismatch.
        EXPECT_EQ(ErrorOf(bad.Serialize(), hash), NavMeshLoadError::Corrupt);
    }
    // Each tile is valid by itself, so the layout checks let this through. Detour refuses the
    // second one when it is added, because its place is taken, hence the different error.
    NavMeshBlob twice = good;
    twice.tiles[1] = twice.tiles[0];  // two tiles in one place
    EXPECT_EQ(ErrorOf(twice.Serialize(), hash), NavMeshLoadError::DetourRejected);
}

TEST_F(NavMeshBytes, WrittenFileLoadsAndUnreadablePathIsReported) {
    // The process id in the name keeps test processes running side by side out of each other's
    // directory.
    const auto directory = std::filesystem::temp_directory_path() / ("bm-nav-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const std::string path = (directory / "box.navmesh").string();
    auto parsed = NavMeshBlob::Parse(bytes);
    ASSERT_TRUE(NavMeshFile::Write(path, std::get<NavMeshBlob>(parsed)));
    // A finished write must leave no temporary file next to the mesh.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_EQ(NavMeshFile::Check(path, geometry, NavBuildSettings{}), NavMeshFreshness::Current);
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<NavMesh>>(NavMesh::LoadFile(path, hash)));

    LogCapture log;
    // A missing file is Unreadable to the loader and is logged, whereas Check reports the same
    // situation as Missing.
    auto missing = NavMesh::LoadFile((directory / "none.navmesh").string(), hash);
    ASSERT_TRUE(std::holds_alternative<NavMeshLoadError>(missing));
    EXPECT_EQ(std::get<NavMeshLoadError>(missing), NavMeshLoadError::Unreadable);
    EXPECT_TRUE(log.Contains("[Nav] Navigation mesh"));
    std::filesystem::remove_all(directory);
}

TEST(NavMeshBuilder, BadGeometryOrSettingsGiveNoMeshAndALoggedReason) {
    const NavGeometry good = LoadNavGeometry("flat_plane");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row breaks one thing in a geometry that otherwise builds, or in the default settings.
    // The rows cover non-finite numbers, indices and list sizes that do not fit together, input
    // with no floor to stand on, and settings outside their range.
    const std::pair<const char*, std::function<void(NavGeometry&, NavBuildSettings&)>> cases[] = {
        {"NaN vertex", [nan](NavGeometry& g, NavBuildSettings&) { g.vertices[1].y = nan; }},
        {"infinite vertex", [](NavGeometry& g, NavBuildSettings&) { g.vertices[0].x = INFINITY; }},
        {"index past the vertices", [](NavGeometry& g, NavBuildSettings&) { g.triangles[1][2] = 1000; }},
        {"flags fewer than triangles", [](NavGeometry& g, NavBuildSettings&) { g.walkable.pop_back(); }},
        {"no triangles", [](NavGeometry& g, NavBuildSettings&) { g = NavGeometry{}; }},
        {"NaN link", [nan](NavGeometry& g, NavBuildSettings&) { g.offMeshLinks.push_back({{0, 0, 0}, {nan, 0, 0}}); }},
        {"NaN seed", [nan](NavGeometry& g, NavBuildSettings&) { g.seeds.push_back({0, nan, 0}); }},
        {"nothing walkable", [](NavGeometry& g, NavBuildSettings&) { g.walkable.assign(g.walkable.size(), 0); }},
        {"wall only", [](NavGeometry& g, NavBuildSettings&) {
             // Swapping y and z stands the flat plane upright, so its triangles are valid but far
             // too steep to walk on.
             for (float3& v : g.vertices) std::swap(v.y, v.z);
         }},
        {"zero radius", [](NavGeometry&, NavBuildSettings& s) { s.agentRadius = 0.0f; }},
        {"NaN cell", [nan](NavGeometry&, NavBuildSettings& s) { s.cellSize = nan; }},
        {"vertical slope", [](NavGeometry&, NavBuildSettings& s) { s.agentMaxSlopeDegrees = 90.0f; }},
        {"too many tiles", [](NavGeometry& g, NavBuildSettings& s) {
             // The plane is 20 m across and becomes 20 km. With tiles of only 16 cells the grid
             // needs more of them than the builder accepts.
             s.tileSizeCells = 16;
             for (float3& v : g.vertices) v *= 1000.0f;
         }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        NavGeometry g = good;
        NavBuildSettings s;
        change(g, s);
        LogCapture log;
        // Both halves matter: the caller gets an empty optional to test, and the log carries the
        // reason.
        EXPECT_FALSE(NavMeshBuilder::Build(g, s).has_value());
        EXPECT_TRUE(log.Contains("[Nav]"));
    }
}

TEST(NavGeometryFile, MalformedJsonIsAMessageNamingTheEntry) {
    // The second string is text the message must contain. Entries are named by their zero-based
    // index, and [0, 1, 3] fails because three vertices allow indices up to 2. The last row gives
    // a link a start only, so the message has to name the missing end.
    const std::pair<const char*, const char*> cases[] = {
        {"not json", "parse"},
        {"{\"vertices\": [[0, 0]], \"triangles\": []}", "vertex 0"},
        {"{\"vertices\": [[0, 0, 0]], \"triangles\": [[0, 0, -1]]}", "triangle 0"},
        {"{\"vertices\": [[0,0,0],[0,0,1],[1,0,0]], \"triangles\": [[0, 1, 2]], \"walkable\": [\"yes\"]}", "walkable"},
        {"{\"vertices\": [[0,0,0],[0,0,1],[1,0,0]], \"triangles\": [[0, 1, 3]]}", "triangle 0"},
        {"{\"vertices\": [[0,0,0],[0,0,1],[1,0,0]], \"triangles\": [[0, 1, 2]], \"offMeshLinks\": [{\"start\": [0,0,0]}]}",
         "end"},
    };
    for (const auto& [text, mentions] : cases) {
        SCOPED_TRACE(text);
        const auto parsed = NavGeometryFile::Parse(text);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        // Only a fragment is searched for, so the wording can change as long as the entry is still
        // named.
        EXPECT_NE(std::get<std::string>(parsed).find(mentions), std::string::npos) << std::get<std::string>(parsed);
    }
}

// Ground inside the hollow block has headroom, so Recast makes an island there; the seed outside
// never reaches it, so it is disabled. The platform across the link stays reachable.
TEST(NavMeshBuilder, PartsNoSeedReachesAreDisabled) {
    // Returns the disabled count first and the enabled count second. The conditional picks one of
    // the two counters and the increment applies to that one.
    const auto countDisabled = [](const NavMesh& mesh) {
        int disabled = 0, enabled = 0;
        mesh.ForEachPolygon([&](const NavMesh::PolygonView& p) { (p.disabled ? disabled : enabled)++; });
        return std::pair{disabled, enabled};
    };
    NavGeometry box = LoadNavGeometry("plane_with_box");
    // Without a seed the two builds below would be the same and the comparison would show nothing.
    ASSERT_FALSE(box.seeds.empty());
    const auto pruned = testing::BuildNavMesh(box);
    // An empty seed list turns pruning off, so the island inside the block stays enabled.
    box.seeds.clear();
    const auto unpruned = testing::BuildNavMesh(box);
    ASSERT_TRUE(pruned && unpruned);
    const auto [prunedOff, prunedOn] = countDisabled(*pruned);
    EXPECT_GT(prunedOff, 0);
    EXPECT_EQ(countDisabled(*unpruned).first, 0);
    // Pruning marks polygons and does not remove them, so the total is the same in both builds.
    EXPECT_EQ(prunedOff + prunedOn, unpruned->PolygonCount());

    const auto gap = BuildNavFixture("offmesh_gap");
    ASSERT_TRUE(gap);
    // Reachability follows off-mesh links, so the far platform counts as reached although no
    // ground joins it.
    EXPECT_EQ(countDisabled(*gap).first, 0);

    LogCapture log;
    NavGeometry lost = LoadNavGeometry("flat_plane");
    // The plane ends 10 m from its centre, so a seed at x = 50 touches nothing. The build still
    // succeeds, but as no seed reaches any polygon, every one is disabled and the log says which
    // seed missed.
    lost.seeds = {{50.0f, 0.0f, 0.0f}};
    const auto nothing = testing::BuildNavMesh(lost);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(countDisabled(*nothing).second, 0);
    EXPECT_TRUE(log.Contains("[Nav] Seed (50, 0, 0) is on no mesh"));
}

}  // namespace
}  // namespace bm
