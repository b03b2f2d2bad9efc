// Baking of ParticleSpawnerAuthoring. Ranges are [min, max] pairs of finite numbers; lifetimes,
// sizes and speeds cannot be negative and a count cannot be below 0.
#include "game/world/ParticleSpawnerAuthoring.h"

#include "engine/content/Baker.h"
#include "game/world/ParticleSpawner.h"
#include "game/world/ParticleSpawnerParent.h"

#include <cmath>
#include <string>

namespace game {

namespace {

// Bakes a burst spawner from a particle template and a nested object of count and ranges. Bad
// values are reported and replaced with zero, so the spawner is added in any case. A spawner
// without the nested object keeps a count of 0 and zero ranges.
glm::vec2 Range(bm::ContentFields& fields, std::string_view name) {
    const std::vector<float> values = fields.FloatList(name);
    // An absent range is quietly zero, while one that is present but empty falls through to the
    // error below.
    if (values.empty() && !fields.Has(name)) return glm::vec2(0.0f);
    // Checking min against 0 and max against min also keeps max from being negative. [1, 1] passes
    // as a fixed value; [2, 1] is rejected.
    if (values.size() != 2 || !std::isfinite(values[0]) || !std::isfinite(values[1]) || values[0] < 0.0f ||
        values[1] < values[0]) {
        fields.Error(name, "must be [min, max] with 0 <= min <= max");
        return glm::vec2(0.0f);
    }
    return glm::vec2(values[0], values[1]);
}

}  // namespace

void ParticleSpawnerAuthoring::Baker::Bake(bm::Baker& baker) {
    ParticleSpawner spawner;
    spawner.ParticlePrefab = baker.GetEntity("ParticlePrefab", bm::TransformUsage::Dynamic);
    if (const nlohmann::json* burst = baker.Fields().Raw("ParticleSpawner")) {
        bm::ContentLocation location = baker.Fields().Location();
        // Extends the prefix so that messages about nested fields name the object they sit in.
        location.fieldPrefix += ".ParticleSpawner";
        bm::ContentFields fields(*burst, location, baker.Fields().Diagnostics());
        spawner.ParticleCount = fields.Int("ParticleCount", 0);
        if (spawner.ParticleCount < 0) {
            fields.Error("ParticleCount", "cannot be negative");
            spawner.ParticleCount = 0;
        }
        spawner.ParticleLifetimeMinMax = Range(fields, "ParticleLifetimeMinMax");
        spawner.ParticleScaleMinMax = Range(fields, "ParticleScaleMinMax");
        spawner.ParticleSpeedMinMax = Range(fields, "ParticleSpeedMinMax");
        // Has to follow all the reads above, or fields still to be read would be reported as
        // unread.
        fields.WarnUnread();
    }
    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::Dynamic);
    baker.AddComponent(entity, spawner);
    baker.AddComponent(entity, ParticleSpawnerParent{});
}

}  // namespace game
