// LocalToWorld for roots from their LocalTransform, then for children down the Child lists; both
// passes run on the workers (roots by chunk, hierarchies by root). Chunks whose transforms did not
// change since the last update keep their matrices.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/ParentSystem.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TransformSystemGroup.h"

#include <glm/mat4x4.hpp>
#include <cstdint>
#include <vector>

namespace bm {

class LocalToWorldSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<TransformSystemGroup>().UpdateAfter<ParentSystem>().RunsIn(kWorldRoles);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    // Where an archetype keeps the transform columns (-1 when it lacks one), and whether its
    // LocalToWorld belongs to a write group (someone else writes it).
    struct Slots {
        int16_t Local = -1, Post = -1, Parent = -1, World = -1, Children = -1;
        bool Overridden = false;
        bool PresentationOnly = false;  // its matrices only feed what is drawn
    };
    struct Walk {
        Entity Root;
        bool Changed;
    };
    static Slots ComputeSlots(const Archetype& archetype);
    // Whether the chunk's transform inputs or its matrices were written since `since`.
    bool ChunkChanged(const Chunk& chunk, uint32_t since) const;
    // From the flags taken at the start of the update.
    bool ChildChunkChanged(const Chunk& chunk) const;
    void CacheArchetypes();
    void UpdateRoots(Chunk& chunk) const;
    // The child's local matrix, kept for its chunk or made now.
    glm::mat4 LocalMatrix(const Chunk& chunk, int slot, int index) const;
    // The kept local matrices of `count` entities from `index` of the chunk, or null.
    const glm::mat4* CachedLocals(const Chunk& chunk, int index, int count) const;
    // `list` is the parent's Child buffer.
    void UpdateChildren(Entity parent, BufferHeader* list, const glm::mat4& parentWorld, bool parentChanged, int depth) const;
    void MarkWritten(Chunk& chunk, int slot) const;

    EntityQuery roots_;
    EntityQuery rootsWithChildren_;
    EntityQuery children_;
    std::vector<Slots> slots_;  // by archetype id; the main thread fills it before the workers read it
    std::vector<Walk> walks_;
    std::vector<Chunk*> rootChunks_;
    std::vector<std::vector<uint8_t>> changedChunks_;  // by archetype id, by chunk index: 1 when changed
    // A child chunk's local matrices, by index in the chunk, as of the last update that found the
    // chunk changed; they stand for the chunk at Where only.
    struct LocalMatrices {
        const Chunk* Where = nullptr;
        std::vector<glm::mat4> Values;
    };
    struct Refill {
        Chunk* Where;
        LocalMatrices* Into;
    };
    std::vector<std::vector<LocalMatrices>> locals_;  // by archetype id, by chunk index
    std::vector<Refill> refills_;
    uint32_t since_ = 0;    // this system's version at its last update
    uint32_t version_ = 0;  // this update's
    World* updating_ = nullptr;
    bool drawsNothing_ = false;  // the world being updated draws nothing (a server's)
};

}  // namespace bm
