// Authoring of the player template: the character and camera objects it starts linked to. The
// baker makes the player entity with its identity, its input command and its (empty) bot record.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct ThirdPersonPlayerAuthoring {
    static constexpr const char* kTypeName = "ThirdPersonPlayerAuthoring";

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
