// Registration of the player module's bakers with the program.
#pragma once

namespace bm {
class BakerRegistry;
}

namespace game {

void RegisterPlayerBakers(bm::BakerRegistry& registry);

}  // namespace game
