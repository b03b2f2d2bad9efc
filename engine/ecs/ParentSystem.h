// Keeps the Child buffers in step with the Parent components; drops Parent links to entities
// that are gone. Only chunks whose Parent or Child columns changed are looked at again.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TransformSystemGroup.h"

#include <cstdint>
#include <vector>

namespace bm {

class ParentSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) { d.InGroup<TransformSystemGroup>().OrderFirst().RunsIn(kWorldRoles); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    // A chunk at one place of a query (matched archetype, index in it) as last looked at.
    struct SeenChunk {
        Chunk* Where = nullptr;
        std::vector<Entity> Entities;
    };
    struct Keyed {
        uint64_t Key;
        Entity Value;
    };

    void Link(Entity child, Entity parent, uint64_t key);
    void Unlink(Entity child);
    void Affect(Entity parent);
    void RemoveFromList(int32_t parentIndex, int32_t childIndex);
    void Grow(int32_t index);
    bool HasChildren(Entity e) const;
    // Where the entity stands in the query of Child holders (its order of iteration).
    uint64_t ChildHolderKey(Entity e);
    void RefreshHolders();
    // Notes which entities each holder chunk holds as the update ends.
    void PlaceHolders(uint32_t since);

    EntityQuery withParent_;
    EntityQuery withChildren_;
    uint32_t since_ = 0;  // this system's version at its last update: later stamps are news
    uint32_t epoch_ = 0;

    std::vector<std::vector<SeenChunk>> seenLinks_;    // by match of withParent_, by chunk index
    std::vector<std::vector<Chunk*>> seenHolders_;      // by match of withChildren_, by chunk index
    std::vector<int32_t> holderMatchOf_;                // by archetype id: its match in withChildren_, or -1
    std::vector<std::vector<SeenChunk>> placedHolders_; // by match of withChildren_, by chunk index, as the last update ended

    // By child index: the handle it was linked as, its parent (Null when unlinked), its place in
    // the Parent query (which orders its parent's list) and the epoch its chunk was last read
    // in; side by side, as a scan reads them all for each child.
    struct LinkRecord {
        Entity Child, Parent;
        uint64_t Key = 0;
        uint32_t Scanned = 0;
    };
    std::vector<LinkRecord> links_;
    // By parent index: its handle and the indices of its children, kept sorted by their keys
    // whenever the parent's list is written.
    std::vector<Entity> parentHandle_;
    std::vector<std::vector<int32_t>> childrenOf_;
    std::vector<uint32_t> affectedAt_;  // by parent index: the epoch it was last affected in
    std::vector<Entity> affected_;

    // Scratch kept between updates.
    std::vector<Entity> pending_, recheck_, toWrite_, needBuffer_, candidates_;
    std::vector<Keyed> orphans_, childless_;
    struct Scan {
        Chunk* Where;
        uint32_t Match, Index;
    };
    std::vector<Scan> scan_;
};

}  // namespace bm
