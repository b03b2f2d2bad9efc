// Writing and checking navigation mesh files.
#include "engine/nav/NavMeshFile.h"

#include "engine/core/Log.h"
#include "engine/nav/NavSourceHash.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace bm {

// Stores a serialized mesh on disk and tells whether a stored one still fits its source. Write
// puts the bytes in a temporary file and then renames it, so an existing mesh stays in place until
// the new bytes are written out. Check compares the hash in the file's header with one computed
// from the current geometry and settings.
std::string_view ToString(NavMeshFreshness freshness) {
    switch (freshness) {
        case NavMeshFreshness::Current: return "current";
        case NavMeshFreshness::Stale: return "stale";
        case NavMeshFreshness::Missing: return "missing";
        case NavMeshFreshness::Invalid: return "invalid";
    }
    return "unknown";
}

bool NavMeshFile::Write(const std::string& path, const NavMeshBlob& blob) {
    const std::vector<uint8_t> bytes = blob.Serialize();
    const std::string temporary = path + ".tmp";
    {
        // The inner scope closes the stream before the rename, which Windows can refuse for an
        // open file.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            Log::Error("[Nav] Could not write {0}", temporary);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        Log::Error("[Nav] Could not replace {0}: {1}", path, ec.message());
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

NavMeshFreshness NavMeshFile::Check(const std::string& path, const NavGeometry& geometry, const NavBuildSettings& settings) {
    std::ifstream in(path, std::ios::binary);
    // Any failure to open counts as Missing, whatever its cause.
    if (!in) return NavMeshFreshness::Missing;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the header is examined, so Current speaks for the source hash alone; damage in the
    // payload is found by Parse.
    const auto stored = NavMeshBlob::PeekSourceHash(bytes);
    if (std::holds_alternative<NavMeshLoadError>(stored)) return NavMeshFreshness::Invalid;
    return std::get<uint64_t>(stored) == NavSourceHash(geometry, settings) ? NavMeshFreshness::Current
                                                                           : NavMeshFreshness::Stale;
}

}  // namespace bm
