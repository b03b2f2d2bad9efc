// Network and match tuning shared by every world, with the templates and scenes a match needs.
// One per world, baked from GameResourcesAuthoring into the resources scene.
#pragma once

#include "engine/content/EntitySceneReference.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/net/ClientServerTickRate.h"
#include "engine/net/NetworkTick.h"

#include <cstdint>

namespace game {

struct GameResources {
    int32_t TickRate = 60;
    int32_t SendRate = 60;
    int32_t MaxSimulationStepsPerFrame = 4;
    float JoinTimeout = 10.0f;
    float PolledEventsTimeout = 0.4f;
    uint32_t PolledEventsTicks = 30;
    bool ForceOnlyFirstWeapon = false;
    float RespawnTime = 4.0f;
    bm::EntitySceneReference MenuVisualsScene;
    bm::EntitySceneReference GameResourcesScene;
    bm::Entity PlayerGhost;
    // Never filled: a player's character template comes from the PlayerVisuals buffer.
    bm::Entity CharacterGhost;
    bm::Entity OrbitCameraGhost;
    bm::Entity SpectatorPrefab;
    bm::Entity GrenadeGhost;

    // Tick-rate settings for a server world: the netcode's defaults with this tuning on top.
    bm::ClientServerTickRate GetClientServerTickRate() const;
    // The oldest tick whose polled events still count at `currentTick`. Near the start of the
    // tick count the result stops at tick 0 rather than wrapping to the far end.
    uint32_t GetOldestAllowedTickForPolledEventsTimeout(bm::NetworkTick currentTick) const;
};
BM_COMPONENT(GameResources, BM_FIELD(TickRate), BM_FIELD(SendRate), BM_FIELD(MaxSimulationStepsPerFrame),
             BM_FIELD(JoinTimeout), BM_FIELD(PolledEventsTimeout), BM_FIELD(PolledEventsTicks),
             BM_FIELD(ForceOnlyFirstWeapon), BM_FIELD(RespawnTime), BM_FIELD(MenuVisualsScene),
             BM_FIELD(GameResourcesScene), BM_FIELD(PlayerGhost), BM_FIELD(CharacterGhost),
             BM_FIELD(OrbitCameraGhost), BM_FIELD(SpectatorPrefab), BM_FIELD(GrenadeGhost));

}  // namespace game
