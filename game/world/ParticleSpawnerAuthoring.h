// Authoring of a burst effect's template: the particle template and the count and ranges of the
// burst, given as a nested "ParticleSpawner" object.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct ParticleSpawnerAuthoring {
    static constexpr const char* kTypeName = "ParticleSpawnerAuthoring";

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
