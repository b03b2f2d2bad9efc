// Registration of the character animation systems both programs run: parameters, evaluation,
// animator targets and state handling.
#pragma once

namespace bm {
class SystemRegistry;
}

namespace game {

void RegisterCharacterAnimationSystems(bm::SystemRegistry& registry);

}  // namespace game
