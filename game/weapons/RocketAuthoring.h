// Authoring of a rocket projectile: direct and radius damage, the radius, and its explosion effect.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct RocketAuthoring {
    static constexpr const char* kTypeName = "RocketAuthoring";

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
