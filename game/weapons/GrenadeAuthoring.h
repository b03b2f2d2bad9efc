// Authoring of a grenade projectile: direct and radius damage, the radius, and its effect.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct GrenadeAuthoring {
    static constexpr const char* kTypeName = "GrenadeAuthoring";

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
