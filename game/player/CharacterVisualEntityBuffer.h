// The renderer entities of a character's selectable looks, in visual-index order; the client
// shows the one its player chose.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct CharacterVisualEntityBuffer {
    bm::Entity VisualEntity;
};

BM_BUFFER(CharacterVisualEntityBuffer, BM_FIELD(VisualEntity, bm::DontReplicate()));

}  // namespace game
