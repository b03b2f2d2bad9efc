// The server side of a weapon swap: each received request is checked and consumed; a valid one
// replaces the character's weapon with a new one of the asked kind, owned by the asking client,
// destroys the old weapon and confirms to that client. One swap per character per update, and a
// short cool-down between swaps, so that no request can leave a weapon behind unowned.
#pragma once

#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/SystemBase.h"
#include "engine/net/PredictedSimulationSystemGroup.h"

#include <unordered_map>
#include <unordered_set>

namespace game {

struct ActiveWeapon;

class ServerWeaponSwapSystem : public bm::SystemBase {
public:
    // Below the client's own one-second cool-downs, so that network jitter never refuses a
    // request a client made in good faith.
    static constexpr double kSwapCooldownSeconds = 0.5;

    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PredictedSimulationSystemGroup>().OrderFirst().RunsIn(bm::WorldFlags::Server);
    }
    void OnCreate() override;
    void OnUpdate() override;

    void ProcessWeaponSwap(bm::Entity characterEntity, ActiveWeapon& activeWeapon, int32_t newWeaponIndex, int32_t connectionId,
                           bm::Entity targetConnectionEntity, bm::EntityCommandBuffer& ecb);

private:
    struct EntityHash {
        size_t operator()(const bm::Entity& e) const { return std::hash<uint64_t>()((uint64_t(uint32_t(e.Index)) << 32) | uint32_t(e.Version)); }
    };

    bm::EntityQuery requests_;
    std::unordered_set<bm::Entity, EntityHash> swappedThisUpdate_;
    std::unordered_map<bm::Entity, double, EntityHash> lastSwapTime_;
};

}  // namespace game
