// brackmoor-navbake: builds a navigation mesh file from a map scene (its collision authoring) or
// from triangle-soup geometry, or with --check tells whether the file is still the one that input
// and the current character settings give.
#include "engine/core/Log.h"
#include "engine/nav/NavDebugImage.h"
#include "engine/nav/NavGeometryFile.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshBuilder.h"
#include "engine/nav/NavMeshFile.h"
#include "engine/nav/NavQuery.h"
#include "engine/nav/NavSceneGeometry.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <fstream>
#include <variant>

namespace {

// A scene has an object list; triangle soup has vertices.
bool IsScene(const std::string& path) {
    // Reads the geometry, takes the agent settings from a character template if one is given, and
    // then either checks the existing mesh file or builds and writes a new one. IsScene picks the
    // reader; a file that cannot be opened or parsed counts as no scene and goes to the geometry
    // reader. With --png the new mesh is loaded from memory and drawn with the routes SamplePaths
    // finds. After the options are parsed, the exit code is 2 for input that cannot be read, 1 for
    // a stale file or a failed step, and 0 otherwise.
    std::ifstream in(path);
    try {
        const nlohmann::json json = nlohmann::json::parse(in);
        return json.is_object() && json.contains("objects");
    } catch (const std::exception&) {
        return false;
    }
}

// Paths at the bots' query budget from each seed (spawn point) to a point diagonally across the
// map's middle, so that they cross it and go round what stands there.
std::vector<bm::NavDebugPath> SamplePaths(const bm::NavMesh& mesh, const std::vector<bm::float3>& seeds) {
    static constexpr uint32_t kColours[] = {0xE03020, 0x2060E0, 0xE0C020, 0x20C060, 0xC040C0, 0x20C0C0};
    std::vector<bm::NavDebugPath> paths;
    if (seeds.empty()) return paths;
    bm::NavQuery query(mesh, 500);
    for (size_t i = 0; i < seeds.size(); ++i) {
        // Turns the seed 135 degrees about the origin and moves it about five times as far out:
        // (10, 2) in x and z becomes (-42, 28). The height stays the seed's own, hence the tall
        // search box below.
        const bm::float3 from = seeds[i], to(-3.5f * (from.x + from.z), from.y, 3.5f * (from.x - from.z));
        bm::NavPathRequest request;
        request.halfExtents = {2.0f, 50.0f, 2.0f};  // the far point may lie on a hill
        const bm::NavPathResult result = query.FindPath(from, to, request);
        bm::NavDebugPath path;
        // The colours repeat after six seeds.
        path.rgb = kColours[i % std::size(kColours)];
        for (const bm::NavCorner& corner : result.corners) path.points.push_back(corner.position);
        // A line needs two points, so a seed without a usable route is left out of the picture.
        if (path.points.size() >= 2) paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Brackmoor navigation mesh baker"};
    std::string inputPath;
    std::string outputPath;
    std::string imagePath;
    std::string characterPath;
    bool check = false;
    app.add_option("input", inputPath, "Map scene (JSON with objects) or triangle-soup geometry (JSON)")->required();
    app.add_option("-o,--output", outputPath, "Navigation mesh file to write or check")->required();
    app.add_option("--character", characterPath, "Character template whose capsule, step and slope the agent takes");
    app.add_flag("--check", check, "Only check that the file matches the input (exit 1 when stale)");
    app.add_option("--png", imagePath, "Also write a top-down picture of the mesh with sample paths from the spawn points");
    CLI11_PARSE(app, argc, argv);

    auto read = IsScene(inputPath) ? bm::NavSceneGeometry::ReadScene(inputPath) : bm::NavGeometryFile::Read(inputPath);
    if (const auto* problem = std::get_if<std::string>(&read)) {
        bm::Log::Error("[NavBake] {0}", *problem);
        return 2;
    }
    // Refers into `read`, which lives until main returns.
    const bm::NavGeometry& geometry = std::get<bm::NavGeometry>(read);
    // The defaults stand when no character is given, so a check needs the same --character as the
    // bake it is checking.
    bm::NavBuildSettings settings;
    if (!characterPath.empty()) {
        auto character = bm::NavSceneGeometry::ReadCharacterSettings(characterPath);
        if (const auto* problem = std::get_if<std::string>(&character)) {
            bm::Log::Error("[NavBake] {0}", *problem);
            return 2;
        }
        settings = std::get<bm::NavBuildSettings>(character);
    }

    if (check) {
        // Both outcomes return from this block, so a check neither builds a mesh nor writes a
        // picture, even with --png.
        const bm::NavMeshFreshness freshness = bm::NavMeshFile::Check(outputPath, geometry, settings);
        if (freshness != bm::NavMeshFreshness::Current) {
            // Repeated in the suggested command, so that the rebuild uses the same settings as
            // this check.
            const std::string characterArg = characterPath.empty() ? "" : " --character " + characterPath;
            bm::Log::Error("[NavBake] {0} is {1}; rebuild it with: brackmoor-navbake {2} -o {0}{3}", outputPath,
                           bm::ToString(freshness), inputPath, characterArg);
            return 1;
        }
        bm::Log::Info("[NavBake] {0} is current", outputPath);
        return 0;
    }

    const auto blob = bm::NavMeshBuilder::Build(geometry, settings);
    // Write is reached only with a blob, as || stops at the first true operand.
    if (!blob || !bm::NavMeshFile::Write(outputPath, *blob)) return 1;
    bm::Log::Info("[NavBake] Wrote {0}: {1} tiles", outputPath, blob->tiles.size());

    if (!imagePath.empty()) {
        // The mesh file has already been written here, so a failure from this point on returns 1
        // but leaves it in place.
        auto mesh = bm::NavMesh::Create(*blob);
        if (const auto* error = std::get_if<bm::NavMeshLoadError>(&mesh)) {
            bm::Log::Error("[NavBake] The built mesh does not load: {0}", bm::ToString(*error));
            return 1;
        }
        // The variant keeps ownership of the mesh; this reference is good for as long as `mesh` is
        // in scope.
        const bm::NavMesh& loaded = *std::get<std::unique_ptr<bm::NavMesh>>(mesh);
        const auto paths = SamplePaths(loaded, geometry.seeds);
        if (!bm::NavDebugImage::WritePng(imagePath, loaded, paths)) return 1;
    }
    return 0;
}
