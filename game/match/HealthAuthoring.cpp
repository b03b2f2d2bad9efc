// Baking of HealthAuthoring into the character's Health.
#include "game/match/HealthAuthoring.h"

#include "engine/content/Baker.h"

#include <cmath>

namespace game {

Health HealthAuthoring::Baked() const {
    Health health;
    health.MaxHealth = MaxHealth;
    health.CurrentHealth = MaxHealth;
    health.LastUpdatedHealth = MaxHealth;
    health.PlayerHealTime = 5.0f;
    health.IsShieldActivated = true;
    return health;
}

void HealthAuthoring::Baker::Bake(bm::Baker& baker) {
    HealthAuthoring authoring;
    authoring.MaxHealth = baker.Fields().Float("MaxHealth", kDefaultMaxHealth);
    // A character born dead would be despawned at once; content must give it some health.
    if (!std::isfinite(authoring.MaxHealth) || authoring.MaxHealth <= 0.0f) {
        baker.Error("MaxHealth", "must be a positive number");
        authoring.MaxHealth = kDefaultMaxHealth;
    }
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::None), authoring.Baked());
}

}  // namespace game
