// Registration of skinned renderers with their character: every renderer below a character with a
// material list gets the four shield overrides at rest and is listed once; others wait.
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "game/match/client/ComputeSkinMatricesBakingSystem.h"
#include "game/match/client/MaterialPropertyFade.h"
#include "game/match/client/MaterialPropertySize.h"
#include "game/player/CharacterLook.h"
#include "game/player/MaterialEntityBuffer.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(SkinnedRendererRegistrationTest, RenderersAreListedWithTheirNearestCharacterOnce) {
    bm::World world("Client", bm::WorldFlags::Game | bm::WorldFlags::Client);
    const auto child = [&](bm::Entity parent, bool renderer) {
        const bm::Entity e = world.CreateEntity();
        if (!parent.IsNull()) world.AddComponent(e, bm::Parent{parent});
        if (renderer) world.AddComponent(e, CharacterLook{});
        return e;
    };
    const bm::Entity character = child(bm::Entity::Null, false);
    world.AddBuffer<MaterialEntityBuffer>(character);
    const bm::Entity near = child(character, true);
    const bm::Entity deep = child(child(child(character, false), false), true);
    const bm::Entity self = child(bm::Entity::Null, true);
    world.AddBuffer<MaterialEntityBuffer>(self);
    const bm::Entity orphan = child(child(bm::Entity::Null, false), true);

    ComputeSkinMatricesBakingSystem& system = world.GetOrCreateSystem<ComputeSkinMatricesBakingSystem>();
    system.Update();
    system.Update();  // registered renderers are not processed again
    auto list = world.GetBuffer<MaterialEntityBuffer>(character);
    ASSERT_EQ(list.Length(), 2);
    EXPECT_EQ(list[0].Entity, near);
    EXPECT_EQ(list[1].Entity, deep);
    ASSERT_EQ(world.GetBuffer<MaterialEntityBuffer>(self).Length(), 1);
    EXPECT_EQ(world.GetBuffer<MaterialEntityBuffer>(self)[0].Entity, self);
    EXPECT_EQ(world.GetComponent<MaterialPropertyFade>(deep).Value, 5.0f);
    EXPECT_EQ(world.GetComponent<MaterialPropertySize>(near).Value, 0.0f);
    EXPECT_FALSE(world.HasComponent<RuntimeMaterialColor>(orphan));
    EXPECT_FALSE(world.HasComponent<MaterialPropertyFade>(orphan));

    // Its character arrives later: registered in that later frame.
    world.AddBuffer<MaterialEntityBuffer>(world.GetComponent<bm::Parent>(orphan).Value);
    system.Update();
    EXPECT_TRUE(world.HasComponent<RuntimeMaterialColor>(orphan));
}

}  // namespace
}  // namespace game
