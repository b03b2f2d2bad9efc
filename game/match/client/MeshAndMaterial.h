// The mesh-and-material binding of a drawn entity. A stand-in until rendering provides its own.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

// Which mesh and material an entity draws; without it the entity is not drawn.
struct MeshAndMaterial {
    int32_t Mesh = 0;
    int32_t Material = 0;
};
BM_COMPONENT(MeshAndMaterial, BM_FIELD(Mesh), BM_FIELD(Material));

}  // namespace game
