// Registration of the player module's bakers with the program.
#pragma once

namespace bm {
class BakerRegistry;
class SystemRegistry;
}

namespace game {

void RegisterPlayerBakers(bm::BakerRegistry& registry);
void RegisterPlayerSystems(bm::SystemRegistry& registry);

}  // namespace game
