// Bakers of the tracer and beam settings on raycast shot templates. Both programs bake them so
// that a shot template reads the same everywhere; only clients run the visuals.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct BulletShotVisualsAuthoring {
    static constexpr const char* kTypeName = "BulletShotVisualsAuthoring";
    static void Bake(bm::Baker& baker);
};

struct LazerShotVisualsAuthoring {
    static constexpr const char* kTypeName = "LazerShotVisualsAuthoring";
    static void Bake(bm::Baker& baker);
};

}  // namespace game
