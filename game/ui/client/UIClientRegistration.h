// The HUD's entity-world bridges, listed explicitly.
#pragma once

namespace bm {
class SystemRegistry;
}

namespace game {

void RegisterUIClientSystems(bm::SystemRegistry& registry);

}  // namespace game
