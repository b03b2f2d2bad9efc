// Baking GameResources: tuning copied, scenes and templates resolved, buffers filled in list order.
#include "game/common/GameResourcesAuthoring.h"

#include "engine/content/Baker.h"
#include "game/common/GameResources.h"
#include "game/common/GameResourcesWeapon.h"
#include "game/common/GameSceneBuffer.h"
#include "game/common/PlayerVisuals.h"

namespace game {

// Turns authored content into one entity holding GameResources and three buffers. Scalars fall
// back to the defaults of a fresh authoring object, and scene and template references are resolved
// by field name. All lookups finish before the component and buffers are added, and the buffers
// keep the order of the content lists, because other code finds their elements by index.
void GameResourcesAuthoring::Baker::Bake(bm::Baker& baker) {
    const GameResourcesAuthoring defaults;
    bm::ContentFields& fields = baker.Fields();
    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::None);

    GameResources resources;
    resources.TickRate = fields.Int("TickRate", defaults.TickRate);
    resources.SendRate = fields.Int("SendRate", defaults.SendRate);
    resources.MaxSimulationStepsPerFrame = fields.Int("MaxSimulationStepsPerFrame", defaults.MaxSimulationStepsPerFrame);
    resources.JoinTimeout = fields.Float("JoinTimeout", defaults.JoinTimeout);
    // GameResources multiplies this by TickRate for its event horizon: 0.4 s at 60 ticks reaches
    // 24 ticks back. PolledEventsTicks is baked separately and plays no part in that sum.
    resources.PolledEventsTimeout = fields.Float("PolledEventsTimeout", defaults.PolledEventsTimeout);
    resources.PolledEventsTicks = fields.UInt("PolledEventsTicks", defaults.PolledEventsTicks);
    resources.ForceOnlyFirstWeapon = fields.Bool("ForceOnlyFirstWeapon", defaults.ForceOnlyFirstWeapon);
    resources.RespawnTime = fields.Float("RespawnTime", defaults.RespawnTime);
    resources.MenuVisualsScene = baker.GetSceneReference("MenuVisualsScene");
    resources.GameResourcesScene = baker.GetSceneReference("GameResourcesScene");
    resources.PlayerGhost = baker.GetEntity("PlayerGhost", bm::TransformUsage::Dynamic);
    resources.OrbitCameraGhost = baker.GetEntity("OrbitCameraGhost", bm::TransformUsage::Dynamic);
    resources.SpectatorPrefab = baker.GetEntity("SpectatorPrefab", bm::TransformUsage::Dynamic);
    resources.GrenadeGhost = baker.GetEntity("GrenadeGhost", bm::TransformUsage::Dynamic);
    const std::vector<bm::EntitySceneReference> scenes = baker.GetSceneReferences("GameScene");
    const std::vector<bm::Entity> visuals = baker.GetEntities("VisaulCharacterGhosts", bm::TransformUsage::Dynamic);
    const std::vector<bm::Entity> weapons = baker.GetEntities("WeaponGhosts", bm::TransformUsage::Dynamic);
    baker.AddComponent(entity, resources);

    // Each buffer is filled before the next is added: adding one moves the entity.
    auto sceneBuffer = baker.AddBuffer<GameSceneBuffer>(entity);
    // List position becomes the Map value: the third scene lands at index 2, which is
    // SamuraiMapServer. Reordering the content list would make map indices load other scenes.
    for (const auto& scene : scenes) sceneBuffer.Add(GameSceneBuffer{scene});
    auto visualBuffer = baker.AddBuffer<PlayerVisuals>(entity);
    for (const bm::Entity visual : visuals) visualBuffer.Add(PlayerVisuals{visual});
    auto weaponBuffer = baker.AddBuffer<GameResourcesWeapon>(entity);
    // The grenade has weapon index 11, so it must be the twelfth entry; inserting a weapon earlier
    // shifts every index after it.
    for (const bm::Entity weapon : weapons) weaponBuffer.Add(GameResourcesWeapon{weapon});
}

}  // namespace game
