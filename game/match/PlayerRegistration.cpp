// The player module's bakers, listed explicitly.
#include "game/match/PlayerRegistration.h"

#include "engine/content/BakerRegistry.h"
#include "game/match/ThirdPersonCharacterAuthoring.h"
#include "game/match/ThirdPersonPlayerAuthoring.h"

namespace game {

void RegisterPlayerBakers(bm::BakerRegistry& registry) {
    registry.Register(ThirdPersonPlayerAuthoring::kTypeName, &ThirdPersonPlayerAuthoring::Baker::Bake);
    registry.Register(ThirdPersonCharacterAuthoring::kTypeName, &ThirdPersonCharacterAuthoring::Baker::Bake);
}

}  // namespace game
