// A predicting client's record of its characters' control and body at the end of each predicted
// tick. Both carry state from tick to tick that never travels (what a character in the air keeps
// doing, the ground it stood on): after a rollback to a snapshot the client puts back what it had
// at that tick, beside the velocity and grounding the snapshot brought, so the re-simulation
// starts where the server's did.
#pragma once

#include "engine/character/CharacterBody.h"
#include "engine/character/CharacterSystems.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/SystemBase.h"
#include "engine/net/NetworkReceiveSystemGroup.h"
#include "engine/net/NetworkTick.h"
#include "engine/net/NetworkWorlds.h"
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "game/player/ThirdPersonCharacterControl.h"

#include <array>
#include <unordered_map>

namespace game {

class ThirdPersonCharacterControlHistory {
public:
    // Ticks kept per character: as far back as a rollback may go.
    static constexpr size_t kTicks = 64;

    struct State {
        ThirdPersonCharacterControl control;
        bm::CharacterBody body;
    };

    void Record(bm::Entity character, bm::NetworkTick tick, const State& state);
    // What was recorded for exactly that tick; false when there is none.
    bool Find(bm::Entity character, bm::NetworkTick tick, State& state) const;
    // Drops characters the world no longer has.
    template <typename Exists>
    void Prune(Exists&& exists) {
        std::erase_if(entries_, [&](const auto& entry) { return !exists(entry.first); });
    }

private:
    struct Entry {
        bm::NetworkTick tick;
        State state;
    };
    std::unordered_map<bm::Entity, std::array<Entry, kTicks>> entries_;
};

// Records each simulated character's control and body after its physics update.
class ThirdPersonCharacterControlRecordSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PredictedFixedStepSimulationSystemGroup>()
            .UpdateAfter<bm::KinematicCharacterPhysicsUpdateGroup>()
            .RunsIn(bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

    ThirdPersonCharacterControlHistory History;

private:
    bm::EntityQuery characters_;
};

// After the snapshots are applied, a character rolled back to its snapshot gets that tick's
// control and the local part of its body.
class ThirdPersonCharacterControlRollbackSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::SimulationSystemGroup>()
            .UpdateAfter<bm::NetworkReceiveSystemGroup>()
            .UpdateBefore<bm::PredictedSimulationSystemGroup>()
            .RunsIn(bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery characters_;
};

}  // namespace game
