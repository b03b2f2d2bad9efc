// Registration of the start-up module's systems, bakers and behaviours with the program.
#pragma once

namespace bm {
class BakerRegistry;
class BehaviourRegistry;
class SystemRegistry;
}  // namespace bm

namespace game {

void RegisterStartupSystems(bm::SystemRegistry& registry);
void RegisterStartupBakers(bm::BakerRegistry& registry);
void RegisterStartupBehaviours(bm::BehaviourRegistry& registry);

}  // namespace game
