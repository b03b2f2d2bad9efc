// The fixed-step character update: refresh both contexts and the standing characters' cache, then
// one job over the characters.
#include "game/player/ThirdPersonCharacterPhysicsUpdateSystem.h"

#include "engine/net/NetworkTime.h"
#include "engine/physics/PhysicsComponents.h"
#include "game/player/ThirdPersonCharacterAspect.h"

#include <algorithm>

namespace game {

// Finds the simulated characters with one query and moves them in a job that is waited for before
// the update returns. Both contexts are set up at creation and refreshed ahead of the job, because
// each character's step reads them through references while it runs.
void ThirdPersonCharacterPhysicsUpdateSystem::OnCreate() {
    characterQuery_ = GetEntityQuery(ThirdPersonCharacterQueryDesc());
    context_.OnSystemCreate(GetWorld());
    baseContext_.OnSystemCreate(GetWorld());
    RequireForUpdate(characterQuery_);
    RequireForUpdate<bm::NetworkTime>();
    RequireForUpdate<bm::PhysicsWorldSingleton>();
}

void ThirdPersonCharacterPhysicsUpdateSystem::OnUpdate() {
    bm::World& world = GetWorld();
    if (!world.HasSingleton<bm::NetworkTime>()) return;
    context_.OnSystemUpdate(world);
    const bm::TimeData& time = world.Time();
    baseContext_.OnSystemUpdate(world, world.GetSingleton<bm::PhysicsWorldSingleton>().GetCollisionWorld(), time.DeltaTime,
                                time.ElapsedTime);
    // The cache is prepared with the highest entity index, not a count: characters at indices 3,
    // 17 and 9 pass 17. With no character at all it would stay -1.
    int32_t maxIndex = -1;
    characterQuery_.ForEachChunk([&maxIndex](const bm::ChunkView& chunk) {
        for (const bm::Entity entity : chunk.Entities()) maxIndex = std::max(maxIndex, entity.Index);
    });
    restCache_.Prepare(maxIndex);
    baseContext_.RestCache = &restCache_;
    ScheduleOnCharacters(characterQuery_, baseContext_,
                         [this](ThirdPersonCharacterAspect& character) { character.PhysicsUpdate(context_, baseContext_); })
        .Complete();
}

}  // namespace game
