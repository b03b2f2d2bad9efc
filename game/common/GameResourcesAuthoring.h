// Authoring side of GameResources: the content fields with the defaults a new one carries, and
// the baker that turns it into the GameResources entity with its three buffers.
#pragma once

#include "engine/content/EntitySceneReference.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bm {
class Baker;
class BakerRegistry;
}  // namespace bm

namespace game {

struct GameResourcesAuthoring {
    static constexpr const char* kTypeName = "GameResourcesAuthoring";

    int32_t TickRate = 60;
    int32_t SendRate = 60;
    int32_t MaxSimulationStepsPerFrame = 4;
    float JoinTimeout = 10.0f;
    float PolledEventsTimeout = 0.4f;
    uint32_t PolledEventsTicks = 30;
    float RespawnTime = 4.0f;
    bool ForceOnlyFirstWeapon = false;

    class Baker {
    public:
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
