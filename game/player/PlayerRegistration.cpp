// The player module's bakers, listed explicitly.
#include "game/player/PlayerRegistration.h"

#include "engine/content/BakerRegistry.h"
#include "game/player/ThirdPersonCharacterAuthoring.h"
#include "game/player/ThirdPersonPlayerAuthoring.h"

namespace game {

// Gives the registry the bake functions of the player and character authoring types, each under
// its own kTypeName, which is the key the registration passes.
void RegisterPlayerBakers(bm::BakerRegistry& registry) {
    registry.Register(ThirdPersonPlayerAuthoring::kTypeName, &ThirdPersonPlayerAuthoring::Baker::Bake);
    registry.Register(ThirdPersonCharacterAuthoring::kTypeName, &ThirdPersonCharacterAuthoring::Baker::Bake);
}

}  // namespace game
