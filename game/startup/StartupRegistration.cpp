// The start-up module's systems, bakers and behaviours, listed explicitly.
#include "game/startup/StartupRegistration.h"

#include "engine/content/BakerRegistry.h"
#include "engine/ecs/SystemBase.h"
#include "engine/physics/PhysicsAuthoring.h"
#include "engine/scene/BehaviourRegistry.h"
#include "game/common/GameResourcesAuthoring.h"
#include "game/common/GameResourcesManaged.h"
#include "game/match/ClientGameSystem.h"
#include "game/match/GameManagementSystem.h"
#include "game/match/GameUISystem.h"
#include "game/match/ServerGameSystem.h"
#include "game/startup/GameServerManager.h"
#include "game/startup/GhostTemplateRegistrationSystem.h"
#include "game/startup/MoveClientServerEntitiesToLocalSystem.h"
#include "game/startup/MoveLocalEntitiesToClientServerSystem.h"
#include "game/startup/PostPredictionPreTransformsECBSystem.h"
#include "game/startup/ThinClientHeadlessSystem.h"
#include "game/startup/ThinClientJoinSystem.h"
#include "game/world/ChangeMaterialProperty.h"
#include "game/world/MeshInstanceAuthoring.h"
#include "game/world/PrimitiveMesh.h"
#include "game/world/RenderEnvironmentAuthoring.h"
#include "game/world/SceneLight.h"
#include "game/world/SkyMaterial.h"
#include "game/world/SpawnPointAuthoring.h"
#include "game/world/SpectatorSpawnPointAuthoring.h"
#include "game/world/ServerDataAuthoring.h"
#include "game/world/BeachMapSpawnPointAuthoring.h"
#include "game/world/TerrainColliderAuthoring.h"
#include "game/world/TransformMeshBoundsAuthoring.h"
#include "game/world/SceneLoadRequestSystem.h"
#include "game/world/WorldPhysicsRegistration.h"
#include "game/weapons/ProjectileBakers.h"
#include "game/weapons/ProjectileRegistration.h"
#include "game/world/ParticleRegistration.h"

namespace game {

// Fills the registries the program hands in: one each for systems, bakers and behaviours. The
// module's own types are entered directly, while the physics, projectile and particle modules
// enter theirs through functions of their own. The three functions share no state and do not call
// each other, so a feature with both a system and a baker needs an entry in each list.
void RegisterStartupSystems(bm::SystemRegistry& registry) {
    // No world is chosen here; a system's own Declare does that. ThinClientJoinSystem, for
    // instance, limits itself to worlds with the ThinClient flag, so it can be listed beside the
    // others without a condition.
    registry.Add<GameUISystem>()
        .Add<GameManagementSystem>()
        .Add<MoveLocalEntitiesToClientServerSystem>()
        .Add<MoveClientServerEntitiesToLocalSystem>()
        .Add<SceneLoadRequestSystem>()
        .Add<PostPredictionPreTransformsECBSystem>()
        .Add<GhostTemplateRegistrationSystem>()
        .Add<ServerGameSystem>()
        .Add<ClientGameSystem>()
        .Add<ThinClientJoinSystem>()
        .Add<ThinClientHeadlessSystem>();
    // Physics steps in server and client worlds at the start of each predicted fixed step.
    RegisterWorldPhysicsSystems(registry);
    // Projectiles fly in every server and client prediction; burst particles live in every world.
    RegisterProjectileSystems(registry);
    RegisterParticleSystems(registry);
}

void RegisterStartupBakers(bm::BakerRegistry& registry) {
    // Projectiles and particles have a matching call in RegisterStartupSystems. Removing a module
    // means taking out both, or one half stays registered.
    RegisterProjectileBakers(registry);
    RegisterParticleBakers(registry);
    // Each entry pairs a type name with the function that bakes it. Where a kTypeName constant
    // exists, the name is kept with the type; the literals below are not checked against the class
    // by the compiler, so a misspelt one still builds.
    registry.Register(GameResourcesAuthoring::kTypeName, &GameResourcesAuthoring::Baker::Bake);
    registry.Register("SpawnPointAuthoring", &SpawnPointAuthoring::Bake);
    registry.Register("SpectatorSpawnPointAuthoring", &SpectatorSpawnPointAuthoring::Bake);
    registry.Register("ServerDataAuthoring", &ServerDataAuthoring::Bake);
    registry.Register("BeachMapSpawnPointAuthoring", &BeachMapSpawnPointAuthoring::Bake);
    registry.Register("TerrainColliderAuthoring", &TerrainColliderAuthoring::Bake);
    registry.Register(PrimitiveMeshAuthoring::kTypeName, &PrimitiveMeshAuthoring::Baker::Bake);
    registry.Register(TransformMeshBoundsAuthoring::kTypeName, &TransformMeshBoundsAuthoring::Bake);
    registry.Register(MeshInstanceAuthoring::kTypeName, &MeshInstanceAuthoring::Bake);
    // The lambda gives the registry a callable that takes just a bm::Baker& and returns nothing,
    // whatever else Bake's own signature holds.
    registry.Register(RenderEnvironmentAuthoring::kTypeName, [](bm::Baker& baker) { RenderEnvironmentAuthoring::Bake(baker); });
    // The maps' collision geometry.
    bm::RegisterPhysicsBakers(registry);
    // The game's physics bakers come in addition to the engine's, registered just before; neither
    // call replaces the other.
    RegisterWorldPhysicsBakers(registry);
}

void RegisterStartupBehaviours(bm::BehaviourRegistry& registry) {
    // The template argument picks the class and the string is the name it is registered under. The
    // two are independent, so renaming a class leaves its registered name as it was until the
    // string is changed too.
    registry.Register<ChangeMaterialProperty>("ChangeMaterialProperty");
    registry.Register<SceneLight>("SceneLight");
    registry.Register<SkyMaterial>("SkyMaterial");
    registry.Register<GameResourcesManaged>("GameResourcesManaged");
    registry.Register<GameServerManager>("GameServerManager");
}

}  // namespace game
