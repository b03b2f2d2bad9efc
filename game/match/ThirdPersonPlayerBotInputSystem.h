// Writes every bot's input command once per fixed step on the server, ahead of the control step
// that turns commands into character controls, from the bot's navigation state.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"
#include "game/match/BotInputDriver.h"

namespace game {

class ThirdPersonPlayerBotInputSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PredictedFixedStepSimulationSystemGroup>().OrderFirst().RunsIn(bm::WorldFlags::Server);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery bots_;
    uint32_t step_ = 0;  // updates so far: with the bot's network id, it picks the bot's draws
};

}  // namespace game
