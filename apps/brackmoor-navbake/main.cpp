// brackmoor-navbake: builds a navigation mesh file from triangle-soup geometry, or with --check
// tells whether the file is still the one that geometry and the current settings give.
#include "engine/core/Log.h"
#include "engine/nav/NavDebugImage.h"
#include "engine/nav/NavGeometryFile.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshBuilder.h"
#include "engine/nav/NavMeshFile.h"

#include <CLI/CLI.hpp>

#include <variant>

int main(int argc, char** argv) {
    CLI::App app{"Brackmoor navigation mesh baker"};
    std::string geometryPath;
    std::string outputPath;
    std::string imagePath;
    bool check = false;
    app.add_option("geometry", geometryPath, "Triangle-soup geometry (JSON)")->required();
    app.add_option("-o,--output", outputPath, "Navigation mesh file to write or check")->required();
    app.add_flag("--check", check, "Only check that the file matches the geometry (exit 1 when stale)");
    app.add_option("--png", imagePath, "Also write a top-down picture of the mesh");
    CLI11_PARSE(app, argc, argv);

    auto read = bm::NavGeometryFile::Read(geometryPath);
    if (const auto* problem = std::get_if<std::string>(&read)) {
        bm::Log::Error("[NavBake] {0}", *problem);
        return 2;
    }
    const bm::NavGeometry& geometry = std::get<bm::NavGeometry>(read);
    const bm::NavBuildSettings settings;

    if (check) {
        const bm::NavMeshFreshness freshness = bm::NavMeshFile::Check(outputPath, geometry, settings);
        if (freshness != bm::NavMeshFreshness::Current) {
            bm::Log::Error("[NavBake] {0} is {1}; rebuild it with: brackmoor-navbake {2} -o {0}", outputPath,
                           bm::ToString(freshness), geometryPath);
            return 1;
        }
        bm::Log::Info("[NavBake] {0} is current", outputPath);
        return 0;
    }

    const auto blob = bm::NavMeshBuilder::Build(geometry, settings);
    if (!blob || !bm::NavMeshFile::Write(outputPath, *blob)) return 1;
    bm::Log::Info("[NavBake] Wrote {0}: {1} tiles", outputPath, blob->tiles.size());

    if (!imagePath.empty()) {
        auto mesh = bm::NavMesh::Create(*blob);
        if (const auto* error = std::get_if<bm::NavMeshLoadError>(&mesh)) {
            bm::Log::Error("[NavBake] The built mesh does not load: {0}", bm::ToString(*error));
            return 1;
        }
        if (!bm::NavDebugImage::WritePng(imagePath, *std::get<std::unique_ptr<bm::NavMesh>>(mesh))) return 1;
    }
    return 0;
}
