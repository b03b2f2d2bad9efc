// Gathers what each bot's step reads (its character, its target, its camera), runs the step and
// writes the command, the navigation state, the waypoints and the camera back. Bots in query order.
#include "game/match/ThirdPersonPlayerBotInputSystem.h"

#include "engine/ecs/Transforms.h"
#include "game/player/Health.h"
#include "game/match/ServerGameSystem.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/world/WaypointBuffer.h"

namespace game {

void ThirdPersonPlayerBotInputSystem::OnCreate() {
    bots_ = GetEntityQuery(bm::QueryDesc()
                               .WithAll<ThirdPersonPlayer, ServerGameSystem::BotComponent, NavAgentDifficultyComponent>()
                               .WithAll<ThirdPersonPlayerInputs, NavAgentComponent, WaypointBuffer>());
    RequireForUpdate(bots_);
}

void ThirdPersonPlayerBotInputSystem::OnUpdate() {
    bm::World& world = GetWorld();
    driver_.ElapsedTime = static_cast<float>(Time().ElapsedTime);
    for (const bm::Entity player : bots_.ToEntityArray()) {
        const ThirdPersonPlayer owner = world.GetComponent<ThirdPersonPlayer>(player);
        const bm::Entity character = owner.ControlledCharacter;

        BotInputDriver::Self self;
        if (world.Exists(character)) {
            self.hasControl = world.HasComponent<ThirdPersonCharacterControl>(character);
            if (self.hasControl) self.control = world.GetComponent<ThirdPersonCharacterControl>(character);
            self.hasHealth = world.HasComponent<Health>(character);
            if (self.hasHealth) {
                const Health& health = world.GetComponent<Health>(character);
                self.dead = health.IsDead();
                self.receivingDamage = health.IsRecieveDamage;
            }
            if (world.HasComponent<bm::LocalTransform>(character)) self.position = world.GetComponent<bm::LocalTransform>(character).Position;
        }

        NavAgentComponent nav = world.GetComponent<NavAgentComponent>(player);
        BotInputDriver::Target target;
        if (!nav.targetEntity.IsNull() && world.Exists(nav.targetEntity)) {
            target.hasHealth = world.HasComponent<Health>(nav.targetEntity);
            if (target.hasHealth) target.dead = world.GetComponent<Health>(nav.targetEntity).IsDead();
            target.hasTransform = world.HasComponent<bm::LocalTransform>(nav.targetEntity);
            if (target.hasTransform) target.position = world.GetComponent<bm::LocalTransform>(nav.targetEntity).Position;
            if (world.HasComponent<ThirdPersonCharacterControl>(nav.targetEntity))
                target.inFinisher = world.GetComponent<ThirdPersonCharacterControl>(nav.targetEntity).IsInFinisherState;
        }

        auto waypoints = world.GetBuffer<WaypointBuffer>(player);
        path_.clear();
        for (int i = 0; i < waypoints.Length(); ++i) path_.push_back(waypoints[i].wayPoint);
        const size_t pathBefore = path_.size();

        OrbitCamera camera;
        const bool hasCamera = world.Exists(owner.ControlledCamera) && world.HasComponent<OrbitCamera>(owner.ControlledCamera);
        if (hasCamera) camera = world.GetComponent<OrbitCamera>(owner.ControlledCamera);

        ThirdPersonPlayerInputs inputs = world.GetComponent<ThirdPersonPlayerInputs>(player);
        const NavAgentDifficultyComponent difficulty = world.GetComponent<NavAgentDifficultyComponent>(player);
        BotInputDriver::Bot bot{inputs, nav, difficulty, path_, hasCamera ? &camera : nullptr};
        driver_.Step(self, target, bot);

        world.SetComponent(player, inputs);
        world.SetComponent(player, nav);
        // The step only ever drops waypoints from the front or clears them.
        if (path_.size() != pathBefore) {
            auto buffer = world.GetBuffer<WaypointBuffer>(player);
            buffer.Clear();
            for (const bm::float3& p : path_) buffer.Add(WaypointBuffer{p});
        }
        if (hasCamera) world.SetComponent(owner.ControlledCamera, camera);
    }
}

}  // namespace game
