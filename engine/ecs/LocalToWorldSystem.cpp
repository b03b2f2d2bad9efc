// World matrices from roots down through their children. A child has one parent and a root none,
// so the hierarchies under different roots share no entity: each is walked by one worker, parents
// before their children, and every matrix depends only on its own chain of parents.
// A matrix is computed again when its entity's chunk had its LocalTransform, PostTransformMatrix,
// Parent or LocalToWorld written (or its entities moved) since the last update, or when a parent
// up the chain was; every other one keeps its value, which is what computing it again would give.
// In a world that draws nothing, children whose matrices only feed drawing (and what hangs below
// them) are not computed at all.
#include "engine/ecs/LocalToWorldSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"

#include <atomic>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace bm {

namespace {
constexpr int kMaxDepth = 64;

bool Newer(uint32_t version, uint32_t since) { return int32_t(version - since) > 0; }

// glm's matrix product with the same operations in the same order (each column of the result is
// the left's columns scaled by the right's column entries, summed left to right), four lanes at a
// time: the same bits in fewer instructions. No fused multiply-add, as in glm's own.
inline glm::mat4 Multiply(const glm::mat4& a, const glm::mat4& b) {
#if defined(__SSE2__)
    const float* left = &a[0][0];
    const float* right = &b[0][0];
    const __m128 a0 = _mm_loadu_ps(left), a1 = _mm_loadu_ps(left + 4), a2 = _mm_loadu_ps(left + 8), a3 = _mm_loadu_ps(left + 12);
    glm::mat4 result;
    float* out = &result[0][0];
    for (int column = 0; column < 4; ++column) {
        const float* b4 = right + 4 * column;
        __m128 sum = _mm_mul_ps(a0, _mm_set1_ps(b4[0]));
        sum = _mm_add_ps(sum, _mm_mul_ps(a1, _mm_set1_ps(b4[1])));
        sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_set1_ps(b4[2])));
        sum = _mm_add_ps(sum, _mm_mul_ps(a3, _mm_set1_ps(b4[3])));
        _mm_storeu_ps(out + 4 * column, sum);
    }
    return result;
#else
    return a * b;
#endif
}

template <typename T>
T* At(Chunk& chunk, int slot, int index) {
    return reinterpret_cast<T*>(chunk.Column(slot) + size_t(index) * chunk.Owner->Sizes[size_t(slot)]);
}
}  // namespace

void LocalToWorldSystem::MarkWritten(Chunk& chunk, int slot) const {
    // Workers writing children of one chunk would otherwise all store to its version line.
    if (std::atomic_ref<uint32_t>(chunk.ChangeVersions[size_t(slot)]).load(std::memory_order_relaxed) != version_) {
        chunk.MarkChanged(slot, version_);
    }
}

void LocalToWorldSystem::OnCreate() {
    roots_ = GetEntityQuery(QueryDesc()
                                .WithAll<LocalTransform>()
                                .WithAllRW<LocalToWorld>()
                                .WithNone<Parent>()
                                .WithOptions(QueryOptions::FilterWriteGroup));
    rootsWithChildren_ = GetEntityQuery(QueryDesc().WithAll<LocalToWorld, Child>().WithNone<Parent>());
    // Everything a child list can name.
    children_ = GetEntityQuery(QueryDesc().WithAll<Parent>().WithOptions(QueryOptions::IncludePrefab | QueryOptions::IncludeDisabledEntities));
}

LocalToWorldSystem::Slots LocalToWorldSystem::ComputeSlots(const Archetype& archetype) {
    Slots s;
    s.Local = int16_t(archetype.SlotOf(TypeIndexOf<LocalTransform>()));
    s.Post = int16_t(archetype.SlotOf(TypeIndexOf<PostTransformMatrix>()));
    s.Parent = int16_t(archetype.SlotOf(TypeIndexOf<Parent>()));
    s.World = int16_t(archetype.SlotOf(TypeIndexOf<LocalToWorld>()));
    s.Children = int16_t(archetype.SlotOf(TypeIndexOf<Child>()));
    s.PresentationOnly = archetype.SlotOf(TypeIndexOf<PresentationOnlyTransform>()) >= 0;
    const TypeIndex ltw = TypeIndexOf<LocalToWorld>();
    for (const TypeInfo* info : archetype.Infos) {
        if (info->WriteGroupOf && info->WriteGroupOf() == ltw) s.Overridden = true;
    }
    return s;
}

void LocalToWorldSystem::CacheArchetypes() {
    // Archetypes are only ever added, each with the next id, so the known ones keep their answer.
    const std::vector<Archetype*>& archetypes = GetWorld().Archetypes();
    if (slots_.size() == archetypes.size()) return;
    std::vector<Slots> byId(archetypes.size());
    for (const Archetype* archetype : archetypes) {
        if (size_t(archetype->Id) < byId.size()) byId[size_t(archetype->Id)] = ComputeSlots(*archetype);
    }
    slots_ = std::move(byId);
}

bool LocalToWorldSystem::ChunkChanged(const Chunk& chunk, uint32_t since) const {
    const Slots& s = slots_[size_t(chunk.Owner->Id)];
    const auto written = [&](int16_t slot) { return slot >= 0 && Newer(chunk.ChangeVersions[size_t(slot)], since); };
    return written(s.Local) || written(s.Post) || written(s.Parent) || written(s.World);
}

bool LocalToWorldSystem::ChildChunkChanged(const Chunk& chunk) const {
    const size_t id = size_t(chunk.Owner->Id);
    const size_t k = size_t(chunk.IndexInArchetype);
    // A child outside the Parent query (a list written by someone else) is always recomputed.
    return id >= changedChunks_.size() || k >= changedChunks_[id].size() || changedChunks_[id][k] != 0;
}

void LocalToWorldSystem::UpdateChildren(Entity parent, BufferHeader* list, const glm::mat4& parentWorld, bool parentChanged,
                                        int depth) const {
    if (depth > kMaxDepth) {
        Log::Error("[ECS] Transform hierarchy under {0} is deeper than {1} levels (a loop?); stopped there", parent, kMaxDepth);
        return;
    }
    const World& world = *updating_;
    // Nothing changes the structure meanwhile, so the list stays where it is.
    const DynamicBuffer<Child> children(list);
    const int count = children.Length();
    for (int c = 0; c < count; ++c) {
        const Child& child = children[c];
        const EntityRecord* record = world.Record(child.Value);
        if (!record) continue;
        Chunk& chunk = *record->Where;
        const Slots& s = slots_[size_t(chunk.Owner->Id)];
        const int index = record->IndexInChunk;
        if (drawsNothing_ && s.PresentationOnly) {
            // Nothing here reads them: the siblings beside it in its chunk, and all below them,
            // keep their matrices.
            const Entity* entities = chunk.Entities();
            int run = 1;
            while (c + run < count && index + run < chunk.Count && entities[index + run] == children[c + run].Value) ++run;
            c += run - 1;
            continue;
        }
        const bool changed = parentChanged || ChildChunkChanged(chunk);
        if (s.Children < 0 && s.World >= 0 && s.Local >= 0 && s.Post < 0 && !s.Overridden) {
            // Plain leaves: the siblings that follow this one in the list and side by side in its
            // chunk are done in one go, without looking each of them up. Unchanged, they keep
            // their matrices and pass nothing on.
            const Entity* entities = chunk.Entities();
            int run = 1;
            while (c + run < count && index + run < chunk.Count && entities[index + run] == children[c + run].Value) ++run;
            if (changed) {
                LocalToWorld* out = At<LocalToWorld>(chunk, s.World, index);
                const glm::mat4* cached = CachedLocals(chunk, index, run);
                for (int j = 0; j < run; ++j) {
                    out[j].Value = Multiply(parentWorld, cached ? cached[j] : At<LocalTransform>(chunk, s.Local, index + j)->ToMatrix());
                }
                MarkWritten(chunk, s.World);
            }
            c += run - 1;
            continue;
        }
        const bool hasLocal = s.Local >= 0;
        glm::mat4 childWorld;
        if (s.World >= 0) {
            LocalToWorld& out = *At<LocalToWorld>(chunk, s.World, index);
            if (s.Overridden) {
                childWorld = out.Value;
            } else if (changed || s.Post >= 0) {
                childWorld = hasLocal ? Multiply(parentWorld, LocalMatrix(chunk, s.Local, index)) : parentWorld;
                if (changed) {
                    out.Value = s.Post >= 0 ? Multiply(childWorld, At<PostTransformMatrix>(chunk, s.Post, index)->Value) : childWorld;
                    MarkWritten(chunk, s.World);
                }
            } else {
                // Unchanged and without a post-transform: the matrix is what the children follow.
                childWorld = out.Value;
            }
        } else {
            childWorld = hasLocal ? Multiply(parentWorld, LocalMatrix(chunk, s.Local, index)) : parentWorld;
        }
        if (s.Children >= 0) UpdateChildren(child.Value, At<BufferHeader>(chunk, s.Children, index), childWorld, changed, depth + 1);
    }
}

const glm::mat4* LocalToWorldSystem::CachedLocals(const Chunk& chunk, int index, int count) const {
    const size_t id = size_t(chunk.Owner->Id);
    const size_t k = size_t(chunk.IndexInArchetype);
    if (id >= locals_.size() || k >= locals_[id].size()) return nullptr;
    const LocalMatrices& cached = locals_[id][k];
    if (cached.Where != &chunk || size_t(index) + size_t(count) > cached.Values.size()) return nullptr;
    return cached.Values.data() + index;
}

glm::mat4 LocalToWorldSystem::LocalMatrix(const Chunk& chunk, int slot, int index) const {
    if (const glm::mat4* cached = CachedLocals(chunk, index, 1)) return *cached;
    return At<LocalTransform>(const_cast<Chunk&>(chunk), slot, index)->ToMatrix();
}

void LocalToWorldSystem::UpdateRoots(Chunk& chunk) const {
    const Slots& s = slots_[size_t(chunk.Owner->Id)];
    const LocalTransform* locals = At<LocalTransform>(chunk, s.Local, 0);
    const PostTransformMatrix* post = s.Post >= 0 ? At<PostTransformMatrix>(chunk, s.Post, 0) : nullptr;
    LocalToWorld* worlds = At<LocalToWorld>(chunk, s.World, 0);
    MarkWritten(chunk, s.World);
    for (int i = 0; i < chunk.Count; ++i) {
        const glm::mat4 m = locals[i].ToMatrix();
        worlds[i].Value = post ? Multiply(m, post[i].Value) : m;
    }
}

void LocalToWorldSystem::OnUpdate() {
    World& world = GetWorld();
    updating_ = &world;
    drawsNothing_ = HasAny(world.Flags(), WorldFlags::Server) && !HasAny(world.Flags(), WorldFlags::Client | WorldFlags::Local);
    const uint32_t since = since_;
    version_ = world.GlobalSystemVersion();
    // Everything below reads chunks on this thread first: jobs still writing transforms finish.
    world.OutstandingJobs().Complete();
    CacheArchetypes();

    // Which chunks of children changed, taken before this update writes any matrix: when none
    // did, a root that did not change has nothing to pass down.
    // The children's local matrices are kept from update to update and made again only for the
    // chunks that changed (or took another's place), on the workers, before any walk reads them.
    bool childrenChanged = false;
    refills_.clear();
    {
        detail::QueryData& data = *children_.Data();
        data.Refresh();
        if (changedChunks_.size() < slots_.size()) changedChunks_.resize(slots_.size());
        if (locals_.size() < slots_.size()) locals_.resize(slots_.size());
        for (const detail::MatchedArchetype& match : data.Matches) {
            const size_t id = size_t(match.Arch->Id);
            std::vector<uint8_t>& flags = changedChunks_[id];
            flags.resize(match.Arch->Chunks.size());
            std::vector<LocalMatrices>& cached = locals_[id];
            const bool hasLocal = slots_[id].Local >= 0;
            cached.resize(hasLocal ? match.Arch->Chunks.size() : 0);
            for (size_t k = 0; k < match.Arch->Chunks.size(); ++k) {
                Chunk* chunk = match.Arch->Chunks[k];
                const bool changed = ChunkChanged(*chunk, since);
                flags[k] = changed ? 1 : 0;
                childrenChanged = childrenChanged || changed;
                if (hasLocal && (changed || cached[k].Where != chunk)) refills_.push_back(Refill{chunk, &cached[k]});
            }
        }
    }
    Jobs::ScheduleParallelFor(int(refills_.size()), 1, [this](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const Refill& refill = refills_[size_t(r)];
            Chunk& chunk = *refill.Where;
            const LocalTransform* locals = At<LocalTransform>(chunk, slots_[size_t(chunk.Owner->Id)].Local, 0);
            refill.Into->Where = &chunk;
            refill.Into->Values.resize(size_t(chunk.Count));
            for (int i = 0; i < chunk.Count; ++i) refill.Into->Values[size_t(i)] = locals[i].ToMatrix();
        }
    }).Complete();
    walks_.clear();
    {
        detail::QueryData& data = *rootsWithChildren_.Data();
        data.Refresh();
        for (const detail::MatchedArchetype& match : data.Matches) {
            for (const Chunk* chunk : match.Arch->Chunks) {
                const bool changed = ChunkChanged(*chunk, since);
                if (!changed && !childrenChanged) continue;
                const Entity* entities = chunk->Entities();
                for (int i = 0; i < chunk->Count; ++i) walks_.push_back(Walk{entities[i], changed});
            }
        }
    }

    // Roots and hierarchies in one pass: a walk reads no root's matrix that the roots write (it
    // starts from the root's own transform, or from an overridden root's matrix, which no root
    // pass writes).
    rootChunks_.clear();
    {
        detail::QueryData& data = *roots_.Data();
        data.Refresh();
        for (const detail::MatchedArchetype& match : data.Matches) {
            for (Chunk* chunk : match.Arch->Chunks) {
                if (chunk->Count > 0 && ChunkChanged(*chunk, since)) rootChunks_.push_back(chunk);
            }
        }
    }
    const int rootItems = int(rootChunks_.size());
    Jobs::ScheduleParallelFor(rootItems + int(walks_.size()), 4, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            if (r < rootItems) {
                UpdateRoots(*rootChunks_[size_t(r)]);
                continue;
            }
            const Walk& walk = walks_[size_t(r - rootItems)];
            const EntityRecord* record = world.Record(walk.Root);
            Chunk& chunk = *record->Where;
            const Slots& s = slots_[size_t(chunk.Owner->Id)];
            // Children follow the root's own transform, not its post-transform matrix. The matrix
            // is read only where no root pass writes it.
            const glm::mat4 rootWorld = !s.Overridden && s.Local >= 0 ? At<LocalTransform>(chunk, s.Local, record->IndexInChunk)->ToMatrix()
                                                                      : At<LocalToWorld>(chunk, s.World, record->IndexInChunk)->Value;
            UpdateChildren(walk.Root, At<BufferHeader>(chunk, s.Children, record->IndexInChunk), rootWorld, walk.Changed, 0);
        }
    }).Complete();

    since_ = version_;
    // Writes made after this update, before any other system runs, must carry a newer version
    // than this update's own.
    world.BumpGlobalSystemVersion();
}

}  // namespace bm
