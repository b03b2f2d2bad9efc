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

    // The generators carry on from step to step (seeded once): restarting them every step would
    // hand the k-th drawing bot the same finisher and dance choice for ever.
    const BotInputDriver& Driver() const { return driver_; }

private:
    bm::EntityQuery bots_;
    BotInputDriver driver_;
    std::vector<bm::float3> path_;
};

}  // namespace game
