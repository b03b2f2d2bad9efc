// Registration of the weapon groups and systems with the program (the bakers are
// RegisterWeaponBakers of the weapons module). The systems read player and match components
// (characters, health, scores), so their list lives beside the match's.
#pragma once

namespace bm {
class SystemRegistry;
}

namespace game {

void RegisterWeaponSystems(bm::SystemRegistry& registry);

}  // namespace game
