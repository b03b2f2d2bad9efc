// Authoring of a machine gun's spinning barrel on the weapon object.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct MachineGunVisualsAuthoring {
    static constexpr const char* kTypeName = "MachineGunVisualsAuthoring";

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
