// Authoring of a spawned projectile's template: its launch tuning, spawn id, ignore list and the
// despawn it starts disabled.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct PrefabProjectileAuthoring {
    static constexpr const char* kTypeName = "PrefabProjectileAuthoring";

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
