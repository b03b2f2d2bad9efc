// The systems only the client program runs: every subsystem's presentation.
#pragma once

namespace bm {
class BakerRegistry;
class BehaviourRegistry;
class SystemRegistry;
}

namespace game {

void RegisterClientProgramSystems(bm::SystemRegistry& registry);
// The bakers and behaviours only the client program has.
void RegisterClientProgramContent(bm::BakerRegistry& bakers, bm::BehaviourRegistry& behaviours);

}  // namespace game
