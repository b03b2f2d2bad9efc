// Authoring of a character template: movement tuning, step-and-slope handling and the objects of
// its sockets, inverse-kinematics chains and effects. The baker gives the character its body and
// every component a spawned character starts with.
#pragma once

#include "game/player/ThirdPersonCharacterComponent.h"

namespace bm {
class Baker;
}

namespace game {

struct ThirdPersonCharacterAuthoring {
    static constexpr const char* kTypeName = "ThirdPersonCharacterAuthoring";

    // The tuning a new authoring component starts with; links and editor-only values are empty.
    static ThirdPersonCharacterComponent Defaults();

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
