// Baker of the map's server data, with the queue name.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct ServerDataAuthoring {
    static void Bake(bm::Baker& baker);
};

}  // namespace game
