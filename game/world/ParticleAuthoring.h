// Authoring of a burst particle's template: the particle starts unaged and unsized.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct ParticleAuthoring {
    static constexpr const char* kTypeName = "ParticleAuthoring";

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
