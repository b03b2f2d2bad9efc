// The groups the netcode adds to the simulation of client and server worlds, in frame order:
//   network receive -> input gathering -> command send -> predicted simulation (command receive,
//   then the predicted fixed-step group) -> command compare -> RPC send -> network send.
// The predicted simulation runs once per due tick: on a server at the simulation tick rate with
// catch-up limited to the most steps per frame, on a client once per newly predicted tick.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/EntityCommandBufferSystem.h"

namespace bm {

inline constexpr WorldFlags kNetWorlds = WorldFlags::Server | WorldFlags::Client | WorldFlags::ThinClient;
inline constexpr WorldFlags kClientWorlds = WorldFlags::Client | WorldFlags::ThinClient;

class NetworkReceiveSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<SimulationSystemGroup>().UpdateAfter<BeginSimulationEntityCommandBufferSystem>().RunsIn(kNetWorlds);
    }
};

// Where game code fills its input components from devices (client worlds).
class InputGatheringSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d);
};

class CommandSendSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d);
};

class PredictedSimulationSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d);
    void OnCreate() override;
};

class CommandReceiveSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<PredictedSimulationSystemGroup>().OrderFirst().RunsIn(WorldFlags::Server);
    }
};

// Runs PredictedFixedStepSimulationTickRatio times per predicted tick.
class PredictedFixedStepSimulationSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<PredictedSimulationSystemGroup>().RunsIn(kNetWorlds);
    }
    void OnCreate() override;
};

class CommandCompareSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d);
};

class RpcCommandRequestSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d);
};

class NetworkSendSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d);
};

}  // namespace bm
