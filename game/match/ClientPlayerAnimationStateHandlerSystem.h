// State handling of the characters this world drives: the server derives each one's replicated
// state word from its base-layer state and control flags; a client locks its own player's input
// while a finisher plays. Both set IK, the upper-body layer, the weapon socket and the weapon's
// visibility from the state word.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "game/player/CharacterAnimationSystem.h"

#include <array>
#include <cstdint>

namespace game {

class GameplayInputSwitch;

class ClientPlayerAnimationStateHandlerSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.UpdateAfter<CharacterAnimationSystem>().RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

    // Where a client switches its player's gameplay input; without one no input is switched.
    void SetInputSwitch(GameplayInputSwitch* inputSwitch) { inputSwitch_ = inputSwitch; }
    // True while input is off because this system switched it off.
    bool HoldsInputOff() const { return inputHeldOff_; }

private:
    void SwitchInput(bool enable);

    bm::EntityQuery characters_;
    std::array<uint32_t, 5> m_StateNames{};
    GameplayInputSwitch* inputSwitch_ = nullptr;
    bool inputHeldOff_ = false;
};

}  // namespace game
