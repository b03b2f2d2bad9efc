// The map surfaces' textures, made from noise and patterns: ground, road and building walls.
// Light greys that the surface colours tint, so one texture serves every shade of a surface.
#pragma once

#include "apps/brackmoor-content-tool/GeneratedFiles.h"

namespace bm::contenttool {

GeneratedFiles GenerateTextures();

}  // namespace bm::contenttool
