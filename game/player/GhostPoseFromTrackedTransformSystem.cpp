// Copies each replicated tracked pose into the local transform on clients.
#include "game/player/GhostPoseFromTrackedTransformSystem.h"

#include "engine/character/TrackedTransform.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"

namespace game {

namespace {

void Place(bm::LocalTransform& transform, const bm::TrackedTransform& tracked) {
    transform.Position = tracked.CurrentFixedRateTransform.pos;
    transform.Rotation = tracked.CurrentFixedRateTransform.rot;
}

}  // namespace

void GhostPoseFromTrackedTransformSystem::OnCreate() {
    bm::World& world = GetWorld();
    interpolated_ = world.CreateQuery(
        bm::QueryDesc().WithAllRW<bm::LocalTransform>().WithAll<bm::TrackedTransform, bm::GhostInstance>().WithNone<bm::PredictedGhost>());
    predicted_ = world.CreateQuery(
        bm::QueryDesc().WithAllRW<bm::LocalTransform>().WithAll<bm::TrackedTransform, bm::PredictedGhost>());
}

void GhostPoseFromTrackedTransformSystem::OnUpdate() {
    interpolated_.ForEach([](bm::LocalTransform& transform, const bm::TrackedTransform& tracked) { Place(transform, tracked); });
    // A predicted ghost takes the server's pose only when it has just gone back to its snapshot;
    // between snapshots its own prediction moves it on.
    predicted_.ForEach([](bm::LocalTransform& transform, const bm::TrackedTransform& tracked, const bm::PredictedGhost& ghost) {
        if (ghost.AppliedTick.IsValid() && ghost.PredictedTick == ghost.AppliedTick) Place(transform, tracked);
    });
}

}  // namespace game
