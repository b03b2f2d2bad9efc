// Gathers what each bot's step reads (its character, its target, its camera), runs the step and
// writes the command, the navigation state, the waypoints and the camera back. Bots run across the
// workers by chunk: each writes only its own player's components and its own camera, and reads
// characters that nothing changes meanwhile.
#include "game/match/ThirdPersonPlayerBotInputSystem.h"

#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Transforms.h"
#include "game/player/Health.h"
#include "game/match/ServerGameSystem.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/world/WaypointBuffer.h"

namespace game {

// The navigation components and waypoints are what select a bot here. BotComponent alone does not,
// since the player template gives one to every player it bakes.
void ThirdPersonPlayerBotInputSystem::OnCreate() {
    bots_ = GetEntityQuery(bm::QueryDesc()
                               .WithAll<ThirdPersonPlayer, ServerGameSystem::BotComponent, NavAgentDifficultyComponent>()
                               .WithAllRW<ThirdPersonPlayerInputs, NavAgentComponent, WaypointBuffer>());
    // With no matching bot there is no update, so step_ does not advance either.
    RequireForUpdate(bots_);
}

void ThirdPersonPlayerBotInputSystem::OnUpdate() {
    bm::World& world = GetWorld();
    const auto now = static_cast<float>(Time().ElapsedTime);
    // Taken once before the work is scheduled, so all bots of one update share the same number and
    // no worker touches step_.
    const uint32_t step = step_++;
    const auto controls = bm::GetComponentLookup<ThirdPersonCharacterControl>(world, true);
    const auto healths = bm::GetComponentLookup<Health>(world, true);
    const auto transforms = bm::GetComponentLookup<bm::LocalTransform>(world, true);
    // The only writable lookup. Workers write through it without a lock, so two bots must not be
    // linked to the same camera.
    const auto cameras = bm::GetComponentLookup<OrbitCamera>(world, false);

    bots_
        .ScheduleParallel([=](const ThirdPersonPlayer& owner, const ServerGameSystem::BotComponent& identity,
                              const NavAgentDifficultyComponent& difficulty, ThirdPersonPlayerInputs& inputs,
                              NavAgentComponent& nav, bm::DynamicBuffer<WaypointBuffer> waypoints) {
            const bm::Entity character = owner.ControlledCharacter;
            BotInputDriver::Self self;
            if (const ThirdPersonCharacterControl* control = controls.TryGet(character)) {
                self.hasControl = true;
                self.control = *control;
            }
            if (const Health* health = healths.TryGet(character)) {
                self.hasHealth = true;
                self.dead = health->IsDead();
                self.receivingDamage = health->IsRecieveDamage;
            }
            // Position has no flag of its own, unlike control and health: without a transform it
            // keeps its initial value.
            if (const bm::LocalTransform* pose = transforms.TryGet(character)) self.position = pose->Position;

            BotInputDriver::Target target;
            // With no target, or one that has lost its components, hasHealth and hasTransform keep
            // their initial values, and these flags tell whether dead and position were filled in.
            if (!nav.targetEntity.IsNull()) {
                if (const Health* health = healths.TryGet(nav.targetEntity)) {
                    target.hasHealth = true;
                    target.dead = health->IsDead();
                }
                if (const bm::LocalTransform* pose = transforms.TryGet(nav.targetEntity)) {
                    target.hasTransform = true;
                    target.position = pose->Position;
                }
                if (const ThirdPersonCharacterControl* control = controls.TryGet(nav.targetEntity))
                    target.inFinisher = control->IsInFinisherState;
            }

            // A player without an orbit camera is still stepped; the driver then gets a null
            // pointer.
            OrbitCamera* camera = cameras.HasComponent(owner.ControlledCamera) ? &cameras.GetRW(owner.ControlledCamera) : nullptr;
            // The driver lives for this one step. Whatever must last until the next has to be kept
            // in the components passed through bot.
            BotInputDriver driver = BotInputDriver::ForBotStep(static_cast<uint32_t>(identity.NetworkId), step, now);
            BotInputDriver::Bot bot{inputs, nav, difficulty, waypoints.AsSpan(), camera};
            // The driver sees the waypoints as a span, which cannot change the buffer's length, so
            // it returns the edit to make. It is applied after Step, when the span is no longer in
            // use: DropFirst turns A, B, C into B, C.
            switch (driver.Step(self, target, bot)) {
                case BotInputDriver::PathEdit::Keep: break;
                // Relies on the driver asking for this only when the path has at least one
                // waypoint.
                case BotInputDriver::PathEdit::DropFirst: waypoints.RemoveAt(0); break;
                case BotInputDriver::PathEdit::Clear: waypoints.Clear(); break;
            }
        })
        .Complete();
}

}  // namespace game
