// Authoring of a checkpoint trigger: the map whose server it sends the player to.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct ServerSwitchingTriggerAuthoring {
    static constexpr const char* kTypeName = "ServerSwitchingTriggerAuthoring";

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
