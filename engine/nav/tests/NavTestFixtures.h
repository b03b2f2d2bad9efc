// The small navigation fixtures (geometry JSON with its committed mesh beside it) and helpers to
// load them, for the navigation tests.
#pragma once

#include "engine/nav/NavGeometryFile.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

namespace bm::testing {

inline const char* const kNavFixtures[] = {"flat_plane", "plane_with_box", "two_floors_ramp", "offmesh_gap"};

inline std::string NavFixturePath(const std::string& name, const char* extension) {
    return std::string(BM_SOURCE_DIR) + "/engine/nav/tests/fixtures/" + name + extension;
}

inline NavGeometry LoadNavGeometry(const std::string& name) {
    auto read = NavGeometryFile::Read(NavFixturePath(name, ".geometry.json"));
    if (const auto* problem = std::get_if<std::string>(&read)) {
        ADD_FAILURE() << *problem;
        return {};
    }
    return std::get<NavGeometry>(read);
}

// Built in-process from the fixture's geometry, so query tests never depend on a stale file.
inline std::unique_ptr<NavMesh> BuildNavMesh(const NavGeometry& geometry, const NavBuildSettings& settings = {}) {
    const auto blob = NavMeshBuilder::Build(geometry, settings);
    if (!blob) {
        ADD_FAILURE() << "build failed";
        return nullptr;
    }
    auto mesh = NavMesh::Create(*blob);
    if (auto* error = std::get_if<NavMeshLoadError>(&mesh)) {
        ADD_FAILURE() << "load failed: " << ToString(*error);
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<NavMesh>>(mesh));
}

inline std::unique_ptr<NavMesh> BuildNavFixture(const std::string& name) { return BuildNavMesh(LoadNavGeometry(name)); }

}  // namespace bm::testing
