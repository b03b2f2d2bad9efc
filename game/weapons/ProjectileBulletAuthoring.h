// Authoring of a bullet projectile: its damage and the hit-spark settings.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct ProjectileBulletAuthoring {
    static constexpr const char* kTypeName = "ProjectileBulletAuthoring";

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
