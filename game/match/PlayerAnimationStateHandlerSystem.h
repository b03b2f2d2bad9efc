// The server ends finishers when the tracked animation reaches its end: the victim dies there and
// the finisher flags of both characters are cleared.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "game/player/CharacterAnimationSystem.h"

#include <array>
#include <cstdint>
#include <vector>

namespace game {

class PlayerAnimationStateHandlerSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.UpdateAfter<CharacterAnimationSystem>().RunsIn(bm::WorldFlags::Server);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery characters_;
    std::array<uint32_t, 4> m_StateNames{};
    std::vector<bm::Entity> atEnd_;  // by place in query order: the character when its state ended, else null
};

}  // namespace game
