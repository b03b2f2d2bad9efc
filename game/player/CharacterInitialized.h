// Tag of a character whose client-side set-up (view link, look, name tag) is done.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct CharacterInitialized {};

BM_COMPONENT(CharacterInitialized);

}  // namespace game
