// One player or bot character as its two updates see it: the character package's aspect, its
// tuning, its control and its weapon, with the fixed-step physics update (the package's stages in
// this game's order around its velocity control) and the per-update turn toward the camera.
// Runs the same on the server and on the client that predicts the character.
#pragma once

#include "engine/character/CharacterAspect.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/player/ThirdPersonCharacterUpdateContext.h"
#include "game/weapons/ActiveWeapon.h"

namespace game {

struct ThirdPersonCharacterAspect : public bm::ICharacterProcessor {
    bm::CharacterAspect CharacterAspect;
    ThirdPersonCharacterComponent& CharacterComponent;
    ThirdPersonCharacterControl& CharacterControl;
    game::ActiveWeapon& ActiveWeapon;

    ThirdPersonCharacterAspect(bm::CharacterAspect character, ThirdPersonCharacterComponent& component,
                               ThirdPersonCharacterControl& control, game::ActiveWeapon& weapon);

    void PhysicsUpdate(ThirdPersonCharacterUpdateContext& context, bm::CharacterUpdateContext& baseContext);
    void VariableUpdate(ThirdPersonCharacterUpdateContext& context, bm::CharacterUpdateContext& baseContext);
    // The turn of VariableUpdate on its own: it reads only the body, control and tuning.
    static void VariableRotation(glm::quat& rotation, const bm::CharacterBody& body, const ThirdPersonCharacterControl& control,
                                 const ThirdPersonCharacterComponent& component, float deltaTime);
    void HandleVelocityControl(ThirdPersonCharacterUpdateContext& context, bm::CharacterUpdateContext& baseContext);

    // The package's questions.
    void UpdateGroundingUp(bm::CharacterAspect& character) override;
    bool CanCollideWithHit(bm::CharacterAspect& character, const bm::BasicHit& hit) override;
    bool IsGroundedOnHit(bm::CharacterAspect& character, const bm::BasicHit& hit) override;
    // Solid materials and the slope limit: nothing but the hit, the grounding up and the properties.
    bool AnswersFromHitsAlone() const override { return true; }
    void OnMovementHit(bm::CharacterAspect& character, bm::KinematicCharacterHit& hit, bm::float3& remainingMovementDirection,
                       float& remainingMovementLength, const bm::float3& originalVelocityDirection, float hitDistance) override;
    void ProjectVelocityOnHits(bm::CharacterAspect& character, bm::float3& velocity, bool& characterIsGrounded,
                               bm::CharacterGroundHit& groundHit, std::span<const bm::KinematicVelocityProjectionHit> hits,
                               const bm::float3& originalVelocityDirection) override;
};

}  // namespace game

#include "engine/ecs/EntityQuery.h"
#include "engine/net/GhostComponents.h"

namespace game {

// The character query of both updates: the package's components, the game's, and the mark of
// being simulated this tick.
inline bm::QueryDesc ThirdPersonCharacterQueryDesc() {
    return bm::QueryDesc()
        .WithAllRW<bm::LocalTransform, bm::CharacterBody, bm::CharacterProperties, bm::PhysicsCollider,
                   bm::KinematicCharacterHit, bm::KinematicVelocityProjectionHit, bm::StatefulKinematicCharacterHit,
                   bm::KinematicCharacterDeferredImpulse, ThirdPersonCharacterComponent, ThirdPersonCharacterControl,
                   ActiveWeapon>()
        .WithAll<bm::Simulate>();
}

// The characters of ThirdPersonCharacterQueryDesc with only what the per-update turn touches
// declared: the transform written, the body, control and tuning read.
inline bm::QueryDesc ThirdPersonCharacterTurnQueryDesc() {
    return bm::QueryDesc()
        .WithAllRW<bm::LocalTransform>()
        .WithAll<bm::CharacterBody, bm::CharacterProperties, bm::PhysicsCollider, bm::KinematicCharacterHit,
                 bm::KinematicVelocityProjectionHit, bm::StatefulKinematicCharacterHit, bm::KinematicCharacterDeferredImpulse,
                 ThirdPersonCharacterComponent, ThirdPersonCharacterControl, ActiveWeapon, bm::Simulate>();
}

// Runs `fn(ThirdPersonCharacterAspect&)` over the query, chunks spread over the workers. Each
// character's update reads the contexts, the collision world and its own components and writes
// only its own, so neither the order nor the split changes a result: the server and a predicting
// client get the same character whatever their thread counts.
template <typename F>
bm::JobHandle ScheduleOnCharacters(const bm::EntityQuery& query, bm::CharacterUpdateContext& baseContext, F fn) {
    return query.ScheduleParallel([&baseContext, fn](bm::Entity e, bm::LocalTransform& t, bm::CharacterBody& body,
                                             bm::CharacterProperties& properties, bm::PhysicsCollider& collider,
                                             bm::DynamicBuffer<bm::KinematicCharacterHit> hits,
                                             bm::DynamicBuffer<bm::KinematicVelocityProjectionHit> projections,
                                             bm::DynamicBuffer<bm::StatefulKinematicCharacterHit> stateful,
                                             bm::DynamicBuffer<bm::KinematicCharacterDeferredImpulse> impulses,
                                             ThirdPersonCharacterComponent& component, ThirdPersonCharacterControl& control,
                                             ActiveWeapon& weapon) mutable {
        // The thread's list, kept from character to character so a crowd allocates none; each
        // character's step clears it before its first query.
        thread_local bm::BodyCandidates near;
        ThirdPersonCharacterAspect aspect(bm::CharacterAspect{e, t, body, properties, collider, hits, projections, stateful, impulses,
                                                              &baseContext, bm::Entity::Null, -1, &near},
                                          component, control, weapon);
        fn(aspect);
    });
}

}  // namespace game
