// The fingerprint of what a navigation mesh was built from: geometry and build settings. A mesh
// file stores it, so a stale mesh (geometry or settings changed since) is told on load.
#pragma once

#include "engine/nav/NavBuildSettings.h"
#include "engine/nav/NavGeometry.h"

#include <cstdint>
#include <span>

namespace bm {

// FNV-1a over a fixed little-endian layout: the same inputs hash alike on every machine.
uint64_t NavSourceHash(const NavGeometry& geometry, const NavBuildSettings& settings);

// FNV-1a of raw bytes; the mesh file's payload checksum.
uint64_t NavBytesHash(std::span<const uint8_t> bytes);

}  // namespace bm
