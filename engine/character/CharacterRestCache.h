// What each character standing still found around it in its last step: the bodies near it and
// what its ground probe and overlap check answered there. A step from the same pose among the very
// same bodies would compute the same answers, so it takes them instead of casting again.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/math/Math.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/physics/PhysicsMaterial.h"

#include <glm/gtc/quaternion.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bm {

struct CharacterRestCache {
    // A body as the queries see it; two are the same when every field has the same bits.
    struct Body {
        ::bm::Entity Entity;
        int32_t Index = -1;
        const ::bm::Collider* Collider = nullptr;
        glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
        float3 Position{0.0f};
        float Scale = 1.0f;
        bool IsStatic = false;

        static Body Of(const RigidBody& body) {
            return Body{body.Entity, body.Index, body.Collider, body.WorldFromBody.Rotation, body.WorldFromBody.Position, body.Scale,
                        body.IsStatic};
        }
        friend bool operator==(const Body& a, const Body& b) {
            return a.Entity == b.Entity && a.Index == b.Index && a.Collider == b.Collider && a.IsStatic == b.IsStatic &&
                   std::memcmp(&a.Rotation, &b.Rotation, sizeof a.Rotation) == 0 &&
                   std::memcmp(&a.Position, &b.Position, sizeof a.Position) == 0 && std::memcmp(&a.Scale, &b.Scale, sizeof a.Scale) == 0;
        }
    };

    struct Entry {
        // The probe's question: who asked, with which shape, from where, how far, and what counts as ground.
        ::bm::Entity Entity;
        const ::bm::Collider* Collider = nullptr;
        float3 Position{0.0f};
        glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
        float3 Up{0.0f};
        float Distance = 0.0f;
        float MaxSlopeDegrees = 0.0f;
        // The bodies near that pose, when they were gathered (only once the pose repeated).
        bool Gathered = false;
        std::vector<Body> Bodies;
        // The probe's answer there.
        bool Probed = false;
        bool Found = false;
        ::bm::Entity GroundEntity;
        int32_t GroundBody = -1;
        float3 GroundPosition{0.0f}, GroundNormal{0.0f};
        PhysicsMaterial GroundMaterial{};
        float GroundDistance = 0.0f;
        float Blocking = 0.0f;
        // The overlap check at that pose found nothing to be pushed out of.
        bool Clear = false;
        // The update in which the probe's question and the bodies around were last the same as
        // the step before's, and the one in which the bodies were last gathered.
        uint32_t SameIn = 0;
        uint32_t GatheredIn = 0;
    };

    // Before each update of the characters: room for every entity index up to `maxIndex` (entries
    // are kept), and a new update count.
    void Prepare(const int32_t maxIndex) {
        if (maxIndex >= 0 && size_t(maxIndex) >= Entries.size()) Entries.resize(size_t(maxIndex) + 1);
        if (++Update == 0) Update = 1;
    }
    // The entry of an entity's index, or null past the prepared room.
    Entry* Of(const ::bm::Entity entity) {
        return entity.Index >= 0 && size_t(entity.Index) < Entries.size() ? &Entries[size_t(entity.Index)] : nullptr;
    }

    std::vector<Entry> Entries;  // by entity index; each written only by its own character's update
    uint32_t Update = 0;         // counts Prepare calls, never 0 after the first
};

}  // namespace bm
