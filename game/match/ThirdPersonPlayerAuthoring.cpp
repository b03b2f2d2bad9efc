// Baking of the player template.
#include "game/match/ThirdPersonPlayerAuthoring.h"

#include "engine/content/Baker.h"
#include "engine/net/InputBufferComponent.h"
#include "engine/net/NetworkStreamConnection.h"
#include "game/match/ServerGameSystem.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/player/ThirdPersonPlayerInputs.h"

namespace game {

void ThirdPersonPlayerAuthoring::Baker::Bake(bm::Baker& baker) {
    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::None);
    ThirdPersonPlayer player;
    player.ControlledCharacter = baker.GetEntity("ControlledCharacter", bm::TransformUsage::Dynamic);
    player.ControlledCamera = baker.GetEntity("ControlledCamera", bm::TransformUsage::Dynamic);
    baker.AddComponent(entity, player);
    baker.AddComponent(entity, ThirdPersonPlayerInputs{});
    // The command buffer that carries the input to the server belongs with the input component.
    baker.AddBuffer<bm::InputBufferData<ThirdPersonPlayerInputs>>(entity);
    // Its control steps run where the command stream's interpolation delay is recorded; nothing
    // else gives a player entity one, so both programs would never steer the character.
    baker.AddComponent(entity, bm::CommandDataInterpolationDelay{});
    baker.AddComponent(entity, ServerGameSystem::BotComponent{});
}

}  // namespace game
