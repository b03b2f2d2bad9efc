// The game's templates from its own content: what a spawned player and character carry, and the
// ghost templates every client and server world registers from them, in one order.
#include "StartupFixture.h"

#include "engine/character/CharacterBody.h"
#include "engine/character/TrackedTransform.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostCollectionStore.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/InputBufferComponent.h"
#include "engine/net/NetworkStreamConnection.h"
#include "game/common/PlayerVisuals.h"
#include "game/player/Health.h"
#include "game/match/PlayerFinisherState.h"
#include "game/player/PlayerScore.h"
#include "game/match/ServerGameSystem.h"
#include "game/player/AimAssist.h"
#include "game/player/CharacterVisualEntityBuffer.h"
#include "game/player/MaterialEntityBuffer.h"
#include "game/player/OwningPlayer.h"
#include "game/player/PlayerAudioComponent.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/player/ThirdPersonPlayerInputs.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/PrefabWeapon.h"

namespace game::testing {
namespace {

// Loads the resources scene into a world, steps until its ghost collection has templates, and then
// checks the result from two sides. One test compares the collections of a server and a client
// world entry by entry, since a template is looked up by its index and a shifted order would break
// the match between worlds. The other instantiates templates on a server world and reads the
// components back before any further step, so it sees the values as baked.
class GhostTemplates : public StartupFixture {
protected:
    // Follows the pointer inside the singleton, so the world must already hold its
    // GhostCollectionData when this is called.
    static bm::GhostCollectionStore& Store(bm::World& world) { return *world.GetSingleton<bm::GhostCollectionData>().Store; }

    // The load is asynchronous, so this steps every world, for at most 20 frames, until the first
    // template shows up. It stops at any count above zero, so a caller that compares the full list
    // right away also relies on the templates arriving together. A time-out marks the test failed
    // but still returns the world.
    static bm::World& WithResources(bm::World& world) {
        bm::EntityScenes::LoadSceneAsync(world, "scenes/GameResources");
        EXPECT_TRUE(StepUntil([&] { return Store(world).TemplateCount() > 0; }, 20));
        return world;
    }
    // Keeps the collection's index order, because position i here is the index that
    // TemplateEntity(i) takes.
    static std::vector<std::string> Names(bm::World& world) {
        std::vector<std::string> names;
        const bm::GhostCollection& collection = Store(world).Collection();
        for (int i = 0; i < collection.Count(); ++i) names.push_back(collection.Template(i).Name);
        return names;
    }
};

TEST_F(GhostTemplates, ServerAndClientRegisterTheSameTemplatesInOneOrder) {
    bm::World& server = WithResources(bootstrap_.CreateServerWorld("ServerWorld"));
    bm::World& client = WithResources(bootstrap_.CreateClientWorld("ClientWorld"));
    // The grenade is also the last weapon kind, so it registers once, under its weapon name.
    std::vector<std::string> expected = {"Player", "Character0", "OrbitCamera"};
    // Three names come before the weapons, so weapon i lands at index 3 + i: Weapon0 at 3 and
    // Weapon11, the grenade, at 14.
    for (int i = 0; i < 12; ++i) expected.push_back("Weapon" + std::to_string(i));
    // Then the projectiles of the rocket launcher, the bullet rifle and the grenade.
    for (const int i : {5, 8, 11}) expected.push_back("Weapon" + std::to_string(i) + "Projectile");
    // The three projectiles close the list at indices 15, 16 and 17, which makes 18 templates in
    // all. Comparing whole vectors checks names, order and count at once.
    EXPECT_EQ(Names(server), expected);
    EXPECT_EQ(Names(client), expected);
    EXPECT_EQ(Store(server).Collection().Hash(), Store(client).Collection().Hash());

    // Once only, whatever later frames bring.
    StepAll(5);
    // A registration that ran again in a later frame would push the count past 18.
    EXPECT_EQ(Store(server).TemplateCount(), static_cast<int>(expected.size()));

    // The fixed indices below follow from the expected list: 0 is Player, 2 is OrbitCamera, 14 is
    // Weapon11 and 17 is Weapon11Projectile. A template added ahead of them shifts these numbers
    // too.
    const GameResources resources = server.GetSingleton<GameResources>();
    EXPECT_EQ(Store(server).TemplateEntity(0), resources.PlayerGhost);
    EXPECT_EQ(Store(server).TemplateEntity(2), resources.OrbitCameraGhost);
    EXPECT_EQ(Store(server).TemplateEntity(14), resources.GrenadeGhost);
    EXPECT_EQ(Store(server).TemplateEntity(17), server.GetComponent<PrefabWeapon>(resources.GrenadeGhost).ProjectilePrefab);
}

TEST_F(GhostTemplates, SpawnedPlayerAndCharacterCarryTheirFullComponentSets) {
    bm::World& server = WithResources(bootstrap_.CreateServerWorld("ServerWorld"));
    const GameResources resources = server.GetSingleton<GameResources>();
    // The PlayerVisuals buffer sits on the same entity as the GameResources singleton, so the
    // entity is needed as well as the component's value.
    const bm::Entity resourcesEntity = server.GetSingletonEntity<GameResources>();

    // No frame is stepped after this, so no system gets to fill in or change anything before the
    // checks.
    const bm::Entity player = server.Instantiate(resources.PlayerGhost);
    EXPECT_TRUE(server.HasComponent<bm::GhostType>(player));
    const ThirdPersonPlayer identity = server.GetComponent<ThirdPersonPlayer>(player);
    // A fresh player has neither a name nor a character; both must start empty, so that nothing
    // from the template passes for a real link.
    EXPECT_TRUE(identity.PlayerName.IsEmpty());
    EXPECT_TRUE(identity.ControlledCharacter.IsNull());
    EXPECT_TRUE(server.HasComponent<ThirdPersonPlayerInputs>(player));
    EXPECT_TRUE(server.HasBuffer<bm::InputBufferData<ThirdPersonPlayerInputs>>(player));
    // The control steps of both programs need it to run at all.
    EXPECT_TRUE(server.HasComponent<bm::CommandDataInterpolationDelay>(player));
    EXPECT_FALSE(server.GetComponent<ServerGameSystem::BotComponent>(player).IsThisBot);

    // Only the first entry of the visuals is tried; it stands for the character template that the
    // collection lists as Character0.
    const bm::Entity character = server.Instantiate(server.GetBuffer<PlayerVisuals>(resourcesEntity)[0].PlayerVisual);
    EXPECT_TRUE(server.HasComponent<bm::GhostType>(character));
    EXPECT_TRUE(server.HasComponent<bm::LocalTransform>(character));
    EXPECT_TRUE(server.HasComponent<bm::CharacterBody>(character));
    EXPECT_TRUE(server.HasComponent<bm::TrackedTransform>(character));
    EXPECT_TRUE(server.HasComponent<ThirdPersonCharacterControl>(character));
    // Null links and zero counts are the state before anyone owns the character or arms it.
    EXPECT_TRUE(server.GetComponent<OwningPlayer>(character).Entity.IsNull());
    EXPECT_TRUE(server.GetComponent<ActiveWeapon>(character).Entity.IsNull());
    EXPECT_EQ(server.GetComponent<PlayerScore>(character).Kills, 0);
    EXPECT_FALSE(server.GetComponent<PlayerFinisherState>(character).IsInFinisherState);
    EXPECT_EQ(server.GetComponent<PlayerStateHolder>(character).PlayerCurrentState, PlayerStates::None);
    EXPECT_FALSE(server.GetComponent<ServerGameSystem::BotComponent>(character).IsThisBot);
    EXPECT_EQ(server.GetBuffer<MaterialEntityBuffer>(character).Length(), 0);
    // One look per selectable character, each instantiated with the character.
    const auto looks = server.GetBuffer<CharacterVisualEntityBuffer>(character);
    // The count is tied to the shipped content: another selectable look means another number here.
    // The assertion ends the test early, so the loop below never runs over a wrong list.
    ASSERT_EQ(looks.Length(), 15);
    for (int i = 0; i < looks.Length(); ++i) {
        // Existence alone proves little, since a link left pointing at the template's own look
        // would exist too. The missing Prefab marker is what shows that the link leads to an
        // instantiated copy.
        EXPECT_TRUE(server.Exists(looks[i].VisualEntity)) << "look " << i;
        EXPECT_FALSE(server.HasComponent<bm::Prefab>(looks[i].VisualEntity)) << "look " << i;
    }

    const Health health = server.GetComponent<Health>(character);
    // Current health is held against the maximum instead of a number, so retuning the content does
    // not break the test. The second check rules out the case where both are zero.
    EXPECT_FLOAT_EQ(health.CurrentHealth, health.MaxHealth);
    EXPECT_GT(health.MaxHealth, 0.0f);

    const AimAssist aim = server.GetComponent<AimAssist>(character);
    // These values and the movement tuning below are pinned exactly, so a change to the authored
    // content has to be repeated here.
    EXPECT_FLOAT_EQ(aim.Range, 100.0f);
    EXPECT_FLOAT_EQ(aim.DotProductRange, 0.9f);
    EXPECT_FLOAT_EQ(aim.LockStrength, 0.01f);

    const ThirdPersonCharacterComponent tuning = server.GetComponent<ThirdPersonCharacterComponent>(character);
    EXPECT_FLOAT_EQ(tuning.GroundMaxSpeed, 10.0f);
    EXPECT_EQ(tuning.Gravity, bm::float3(0.0f, -30.0f, 0.0f));
    EXPECT_TRUE(tuning.PreventAirAccelerationAgainstUngroundedHits);
    EXPECT_TRUE(tuning.StepAndSlopeHandling.HandleSteps);
    EXPECT_EQ(tuning.JumpSpeedMultiplier, 0.0f);
    // Links point into the new instance, not at the template's own objects.
    for (const bm::Entity link : {tuning.NameTagSocketEntity, tuning.ViewEntity}) {
        EXPECT_TRUE(server.Exists(link));
        EXPECT_FALSE(server.HasComponent<bm::Prefab>(link));
    }
    // The template's audio source is the character itself, so in the instance the link must name
    // the new character and not the template.
    EXPECT_EQ(server.GetComponent<PlayerAudioComponent>(character).AudioSourceEntity, character);
}

}  // namespace
}  // namespace game::testing
