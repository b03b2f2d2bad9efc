// Makes the replicated templates of the resources scene ghost templates, once per client and
// server world: the player, the character looks, the orbit camera, the weapons and the grenade.
// Every world lists them in the same order, so the two ends of a connection agree on the set.
#pragma once

#include "engine/ecs/InitializationSystemGroup.h"
#include "engine/ecs/SystemBase.h"
#include "engine/net/NetworkWorlds.h"
#include "game/common/GameResources.h"

#include <string>
#include <utility>
#include <vector>

namespace game {

class GhostTemplateRegistrationSystem final : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::InitializationSystemGroup>().RunsIn(bm::kNetWorlds);
    }

    void OnCreate() override;
    void OnUpdate() override;

    // The templates in registration order with their ghost names; null entries are left out.
    static std::vector<std::pair<bm::Entity, std::string>> TemplatesInOrder(bm::World& world, bm::Entity resourcesEntity,
                                                                            const GameResources& resources);
};

}  // namespace game
