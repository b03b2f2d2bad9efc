// Put on a freshly spawned character with its orbit camera; the character-view set-up links the
// two and removes the tag.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct CharacterViewSetupTag {
    bm::Entity CameraEntity;
};
BM_COMPONENT(CharacterViewSetupTag, BM_FIELD(CameraEntity));

}  // namespace game
