// The character's mesh without art: a mannequin of primitives built on the animation skeleton, each
// limb bound to its joint, in one look's colours. Skinned with the animator's matrices.
#pragma once

#include "engine/render/MeshData.h"

namespace bm {
class Skeleton;
}

namespace game {

struct CharacterLook;

class CharacterMannequin {
public:
    // In the skeleton's bind space (feet near y = 0, facing +Z); vertex joints index the skeleton.
    static bm::MeshData Build(const bm::Skeleton& skeleton, const CharacterLook& look);
};

}  // namespace game
