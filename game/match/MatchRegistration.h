// Registration of the match module's systems and bakers with the program.
#pragma once

namespace bm {
class BakerRegistry;
class SystemRegistry;
}  // namespace bm

namespace game {

void RegisterMatchSystems(bm::SystemRegistry& registry);
void RegisterMatchBakers(bm::BakerRegistry& registry);

}  // namespace game
