// A world's entities: slots, structural changes, instantiation, copies between worlds, names,
// dumps and component access.
#include "engine/ecs/World.h"

#include "engine/ecs/WorldStorage.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace bm {

using detail::BuildEdge;
using detail::CopyBytes;

namespace {

// Calls visit(Entity&) for every entity reference stored in one entity's components and buffers.
template <typename F>
void ForEachEntityRef(Chunk* chunk, int index, F&& visit) {
    // Visits references in place, so the visitor can rewrite them. It must not make structural
    // changes, which could move the row or its buffer while the loop still points into it.
    Archetype& a = *chunk->Owner;
    for (const int slot : a.EntityRefSlots) {
        const TypeInfo& info = *a.Infos[size_t(slot)];
        uint8_t* value = chunk->Column(slot) + size_t(index) * a.Sizes[size_t(slot)];
        if (info.IsBuffer()) {
            auto* header = reinterpret_cast<BufferHeader*>(value);
            uint8_t* data = header->Data();
            for (int32_t e = 0; e < header->Length; ++e) {
                for (const uint32_t offset : info.EntityOffsets) {
                    // Each element repeats the type's offsets: with a TypeSize of 16 and an offset
                    // of 8, the reference in element 2 lies at byte 2 * 16 + 8 = 40.
                    visit(*reinterpret_cast<Entity*>(data + size_t(e) * info.TypeSize + offset));
                }
            }
        } else {
            for (const uint32_t offset : info.EntityOffsets) visit(*reinterpret_cast<Entity*>(value + offset));
        }
    }
}

// Declared ahead because the two formatters call each other: FormatFields formats a field through
// FormatField, which goes back to FormatFields for a nested struct.
std::string FormatField(const FieldInfo& field, const uint8_t* at);

// Formats a value from its field list, for instance as "{ X=1, Y=[2, 3] }". A type without fields
// gives "{}".
std::string FormatFields(std::span<const FieldInfo> fields, const uint8_t* base) {
    std::string out = "{";
    bool first = true;
    for (const FieldInfo& f : fields) {
        out += first ? " " : ", ";
        first = false;
        out += std::string(f.Name);
        out += '=';
        if (f.Count > 1) {
            out += '[';
            for (uint32_t i = 0; i < f.Count; ++i) {
                if (i) out += ", ";
                // Size is that of one element, not of the whole array: with Offset 8 and Size 4,
                // element 2 is read at byte 16.
                out += FormatField(f, base + f.Offset + i * f.Size);
            }
            out += ']';
        } else {
            out += FormatField(f, base + f.Offset);
        }
    }
    // first is still true if there were no fields, which drops the space before the closing brace.
    out += first ? "}" : " }";
    return out;
}

// Copies the bytes out instead of casting the pointer, so the read needs no alignment and breaks
// no aliasing rule.
template <typename T>
T Read(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

std::string FormatField(const FieldInfo& f, const uint8_t* at) {
    switch (f.Kind) {
        case FieldKind::Bool: return Read<bool>(at) ? "true" : "false";
        case FieldKind::Int8: return fmt::format("{0}", Read<int8_t>(at));
        case FieldKind::Int16: return fmt::format("{0}", Read<int16_t>(at));
        case FieldKind::Int32: return fmt::format("{0}", Read<int32_t>(at));
        case FieldKind::Int64: return fmt::format("{0}", Read<int64_t>(at));
        case FieldKind::UInt8: return fmt::format("{0}", Read<uint8_t>(at));
        case FieldKind::UInt16: return fmt::format("{0}", Read<uint16_t>(at));
        case FieldKind::UInt32: return fmt::format("{0}", Read<uint32_t>(at));
        case FieldKind::UInt64: return fmt::format("{0}", Read<uint64_t>(at));
        case FieldKind::Float: return fmt::format("{0}", Read<float>(at));
        case FieldKind::Double: return fmt::format("{0}", Read<double>(at));
        case FieldKind::Float2: {
            const auto v = Read<glm::vec2>(at);
            return fmt::format("({0}, {1})", v.x, v.y);
        }
        case FieldKind::Float3: {
            const auto v = Read<glm::vec3>(at);
            return fmt::format("({0}, {1}, {2})", v.x, v.y, v.z);
        }
        case FieldKind::Float4: {
            const auto v = Read<glm::vec4>(at);
            return fmt::format("({0}, {1}, {2}, {3})", v.x, v.y, v.z, v.w);
        }
        case FieldKind::Quaternion: {
            const auto q = Read<glm::quat>(at);
            return fmt::format("({0}, {1}, {2}, {3})", q.x, q.y, q.z, q.w);
        }
        case FieldKind::Entity: return fmt::format("{0}", Read<Entity>(at));
        case FieldKind::FixedString: {
            // Layout of FixedString<N>: a 2-byte length, then the bytes.
            const auto length = Read<uint16_t>(at);
            // The stored length is capped to what the field can hold, so a bad length cannot read
            // past it: a Size of 32 allows at most 29 bytes. The test for more than 3 keeps the
            // unsigned subtraction from wrapping around.
            const size_t n = std::min<size_t>(length, f.Size > 3 ? f.Size - 3 : 0);
            return fmt::format("\"{0}\"", std::string_view(reinterpret_cast<const char*>(at + 2), n));
        }
        // Nested offsets count from the start of the inner struct, so its own address becomes the
        // new base.
        case FieldKind::Struct: return f.Nested ? FormatFields(f.Nested(), at) : "{}";
        case FieldKind::Bytes: return fmt::format("<{0} bytes>", f.Size);
    }
    // Reached only by a kind that has no case above.
    return "?";
}

// A structural change marks every column of the chunk as changed.
inline void StampChunk(Chunk* chunk, uint32_t version) {
    // The chunk remembers the version it was last stamped with, so further structural changes
    // under the same version cost one comparison instead of a pass over its columns.
    if (chunk->Listing.StampedVersion != version) chunk->Stamp(version);
}

// Column copies of a fast plan's runs, each of one column or more (a run or a mover's size class
// exists only for columns it holds), so that a loop need not test for none before its first. The row pointers are the column bases at offset 0 plus
// the row's index times N, so each column adds only its offset. A fill whose source and
// destination rows are one row copies it onto itself, which CopyBlock allows.
// The compiler would otherwise fold each row pointer back into its base and index, and spend
// an add per column on it.
template <typename P>
inline void KeepInRegister(P*& pointer) {
    // Emits no instruction, but tells the compiler that the pointer may have changed, so it has to
    // keep it as a value of its own.
    __asm__("" : "+r"(pointer));
}
template <typename... P>
inline void KeepInRegisters(P*&... pointers) {
    (KeepInRegister(pointers), ...);
}

// The block a fast move copies a value of N bytes into its target row with: a 12-byte value goes
// as one 16-byte block. The 4 bytes past it fall in the target's next row, which is free (a fast
// move never fills its target chunk); the read past the source row stays inside the source
// column, as a fast move's source chunk has space, and inside the block in any case (it ends in
// kChunkSlack spare bytes).
constexpr uint32_t WideBlock(uint32_t n) { return n == 12 ? 16 : n; }

// Pairs: the mover's plan holds exactly two columns of this size, known when it was picked.
template <uint32_t N, bool Pairs = false>
[[gnu::always_inline]] inline const ArchetypeEdge::FastColumn* MoveAndFill(const ArchetypeEdge::FastColumn* c, uint32_t count,
                                                                           uint8_t* toRow, uint8_t* fromRow,
                                                                           const uint8_t* lastRow) {
    KeepInRegisters(toRow, fromRow, lastRow);
    const auto column = [&](const ArchetypeEdge::FastColumn& at) {
        // Read before the copies: a byte store may alias the plan, and would make them read again.
        const uint32_t srcOffset = at.Src, dstOffset = at.Dst;
        // The row has to leave before the next line overwrites it with the chunk's last row.
        detail::CopyBlock<WideBlock(N)>(toRow + dstOffset, fromRow + srcOffset);
        // This copy is exactly N bytes, unlike the one above: the row after the source row may
        // belong to a live entity, and a 16-byte write would spoil its first 4 bytes.
        detail::CopyBlock<N>(fromRow + srcOffset, lastRow + srcOffset);
    };
    // One or two columns of a size are the common case: straight copies, without a loop.
    if (Pairs || count == 2) [[likely]] {
        column(c[0]);
        column(c[1]);
        return c + 2;
    }
    const ArchetypeEdge::FastColumn* const end = c + count;
    // The body runs before the test, so a count of 0 would copy a column that is not there and run
    // past the end.
    do {
        column(*c);
    } while (++c != end);
    // Handing back the end of the run lets the caller pass it straight on as the start of the next
    // one.
    return end;
}

// Closes the gap in columns that the target lacks: the last row goes over the leaving one and
// nothing is written to the target.
template <uint32_t N>
inline const ArchetypeEdge::FastColumn* Fill(const ArchetypeEdge::FastColumn* c, uint32_t count, uint8_t* fromRow, const uint8_t* lastRow) {
    KeepInRegisters(fromRow, lastRow);
    const ArchetypeEdge::FastColumn* const end = c + count;
    do {
        detail::CopyBlock<N>(fromRow + c->Src, lastRow + c->Src);
    } while (++c != end);
    return end;
}

// Writes the default values of columns that the source lacks. It touches the target row only, as
// these columns have no gap to fill in the source.
template <uint32_t N>
inline const ArchetypeEdge::FastDefault* FillDefaults(const ArchetypeEdge::FastDefault* f, uint32_t count, uint8_t* toRow) {
    const ArchetypeEdge::FastDefault* const end = f + count;
    do {
        detail::CopyBlock<N>(toRow + f->Dst, f->Value);
    } while (++f != end);
    return end;
}

}  // namespace

// The returned chunk has room for at least one more row. Whoever takes its last row must call
// PopWithSpace and clear InFreeList, or the next caller would be handed a full chunk.
inline Chunk* World::ChunkWithSpace(Archetype* archetype) {
    if (Chunk* filling = archetype->Filling) [[likely]] return filling;
    return NewChunk(archetype);
}

// ---- entity slots ----------------------------------------------------------------------------

Entity World::AllocateEntity() {
    int32_t index;
    // The index freed last is used first. Its record already carries a raised version from
    // FreeEntity, so the new handle differs from the old one.
    if (!freeIndices_.empty()) {
        index = freeIndices_.back();
        freeIndices_.pop_back();
    } else {
        index = int32_t(records_.size());
        // A new slot starts at version 1 and points at vacant_ until PlaceInArchetype or
        // CreateEntities gives it a real chunk.
        records_.push_back(EntityRecord{&vacant_, 0, 1});
        recordCount_ = uint32_t(records_.size());
        // The limit follows the record count only if it is not zero, so growing the table does not
        // switch free moves back on.
        if (freeMoveLimit_ != 0) freeMoveLimit_ = recordCount_;  // zero exactly while moves are not free
    }
    ++liveCount_;
    return Entity{index, records_[size_t(index)].Version};
}

// Gives up the slot alone. The row must already be out of its chunk, as DestroyImmediate sees to,
// because the record no longer says where it was.
void World::FreeEntity(Entity entity) {
    EntityRecord& record = records_[size_t(entity.Index)];
    record.Where = &vacant_;
    const uint32_t next = uint32_t(record.Version) + 1u;
    // After INT32_MAX the version starts again at 1, so it is never 0 or negative. The sum is made
    // in unsigned arithmetic because signed overflow is undefined.
    record.Version = next > uint32_t(INT32_MAX) ? 1 : int32_t(next);
    freeIndices_.push_back(entity.Index);
    // Names are keyed by index without a version, so a name left behind would pass to the next
    // entity in this slot.
    if (!names_.empty()) names_.erase(entity.Index);
    --liveCount_;
}

// Appends the entity as a new row and points its record there. With initialize false the component
// values are left unset and the caller must write every one, as CloneInto does.
void World::PlaceInArchetype(Entity entity, Archetype* archetype, bool initialize) {
    Chunk* chunk = ChunkWithSpace(archetype);
    const int index = chunk->Count++;
    chunk->Entities()[index] = entity;
    // The row just taken was the last free one, so the chunk leaves the list of chunks with space
    // before anyone can ask for another row.
    if (chunk->Count == chunk->Capacity) {
        archetype->PopWithSpace();
        chunk->Listing.InFreeList = false;
    }
    EntityRecord& record = records_[size_t(entity.Index)];
    record.Where = chunk;
    record.IndexInChunk = index;
    if (initialize) {
        for (int slot = 0; slot < int(archetype->Types.size()); ++slot) {
            const uint32_t size = archetype->Sizes[size_t(slot)];
            // Plain slots take their default by a direct copy. The others need InitializeSlot for
            // enabled bits, buffer headers or managed objects.
            if (archetype->PlainSlot[size_t(slot)]) {
                if (size) CopyBytes(chunk->Column(slot) + size_t(index) * size, archetype->Infos[size_t(slot)]->DefaultValue.data(), size);
            } else {
                InitializeSlot(chunk, index, slot);
            }
        }
    }
    StampChunk(chunk, GlobalSystemVersion());
}

// Takes one row out and keeps the chunk dense. It releases nothing, so the row's buffers and
// managed objects must be released beforehand. The chunk itself may be gone on return if this was
// its last entity.
inline void World::RemoveFromChunk(Chunk* chunk, int index) {
    Archetype& a = *chunk->Owner;
    const int last = chunk->Count - 1;
    if (index != last) {
        // The chunk's last entity fills the gap, so the arrays stay dense.
        uint8_t* const data = chunk->Data;
        const size_t from = size_t(last), to = size_t(index);
        // The last row moves as raw bytes, so anything it owns changes rows without being copied
        // or freed.
        for (const Archetype::DataColumn& c : a.DataColumns) {
            uint8_t* column = data + c.Offset;
            CopyBytes(column + to * c.Size, column + from * c.Size, c.Size);
        }
        if (a.EnableableCount) [[unlikely]] {
            // Enabled bits live outside the data columns and have to follow their entity
            // separately.
            for (int e = 0; e < a.EnableableCount; ++e) chunk->SetEnabledAt(e, index, chunk->IsEnabledAt(e, last));
        }
        const Entity moved = chunk->Entities()[last];
        chunk->Entities()[index] = moved;
        // The entity that filled the gap needs its record corrected, or later lookups would read
        // the abandoned last row.
        records_[size_t(moved.Index)].IndexInChunk = index;
    }
    chunk->Count = last;
    // Upkeep is due in three cases: the chunk is empty, it was full and now has space, or it has
    // not been stamped under the current version. The common removal needs none of them.
    if (last == 0 || !chunk->Listing.InFreeList || chunk->Listing.StampedVersion != GlobalSystemVersion()) [[unlikely]] AfterRemoval(chunk);
}

// Expects Count to be lowered already. An empty chunk is released, so callers must not use it
// afterwards.
void World::AfterRemoval(Chunk* chunk) {
    if (chunk->Count == 0) {
        ReleaseChunk(chunk);
        return;
    }
    StampChunk(chunk, GlobalSystemVersion());
    // The chunk was full until this removal, so it goes back among the chunks that can take a row.
    if (!chunk->Listing.InFreeList) {
        chunk->Listing.InFreeList = true;
        chunk->Owner->PushWithSpace(chunk);
    }
}

void World::MoveToArchetype(Entity entity, Archetype* target) {
    Archetype* from = records_[size_t(entity.Index)].Where->Owner;
    // Staying in the same archetype is no move: the row keeps its place and the chunk is not
    // stamped.
    if (from == target) return;
    MoveAlong(entity, EdgeTo(from, target));
}

void World::MoveAlong(Entity entity, const ArchetypeEdge& edge) { MoveRecord(records_[size_t(entity.Index)], edge); }

// The one-entity move. Each source column is visited once: its value goes to the target row and
// the source chunk's last row fills the gap, so a move costs one pass over the plan of the edge.
inline void World::MoveRecord(EntityRecord& record, const ArchetypeEdge& edge) {
    // Both paths have the same result. A fast edge can still end up in MoveRecordByPlan for a
    // single move that needs chunk upkeep.
    if (edge.Fast) [[likely]] {
        MoveRecordFast(record, edge);
        return;
    }
    MoveRecordByPlan(record, edge);
}

// The general move, able to handle dropped buffers, managed objects, enabled bits and chunks that
// become full or empty. Fast edges fall back to it as well, so their general plan has to be
// complete too.
void World::MoveRecordByPlan(EntityRecord& record, const ArchetypeEdge& edge) {
    Chunk* const src = record.Where;
    const int srcIndex = record.IndexInChunk;
    const int last = src->Count - 1;
    Archetype* const target = edge.Target;

    Chunk* const dst = ChunkWithSpace(target);
    const int dstIndex = dst->Count++;
    // Once full, the target chunk leaves the list at once, although the values of its new row are
    // still to come.
    if (dst->Count == dst->Capacity) {
        target->PopWithSpace();
        dst->Listing.InFreeList = false;
    }
    uint8_t* const to = dst->Data;
    uint8_t* const from = src->Data;
    Entity* const srcEntities = reinterpret_cast<Entity*>(from);
    reinterpret_cast<Entity*>(to)[dstIndex] = srcEntities[srcIndex];
    // Owned values of dropped slots must be freed now: the fill below writes the last row over
    // them, and the pointers would be lost.
    if (!edge.Dropped.empty()) [[unlikely]] {
        for (const int16_t slot : edge.Dropped) ReleaseSlot(src, srcIndex, slot);
    }
    const size_t s = size_t(srcIndex), l = size_t(last), d = size_t(dstIndex);
    const bool fill = srcIndex != last;
    for (const ArchetypeEdge::RowMove& m : edge.RowMoves) {
        uint8_t* const column = from + m.SrcOffset;
        uint8_t* const row = column + s * m.Size;
        // A column marked kNoColumn is absent from the target, so its value is not carried over,
        // but its gap is still filled below.
        if (m.DstOffset != ArchetypeEdge::kNoColumn) CopyBytes(to + m.DstOffset + d * m.Size, row, m.Size);
        // Filling comes second because it overwrites the value just copied out. If the leaving row
        // is the last one there is no gap.
        if (fill) CopyBytes(row, column + l * m.Size, m.Size);
    }
    if (!edge.EnabledMoves.empty() || src->Owner->EnableableCount) [[unlikely]] {
        // The entity's bits are read before the loop below replaces them with those of the last
        // row.
        for (const ArchetypeEdge::EnabledMove& m : edge.EnabledMoves) dst->SetEnabledAt(m.Dst, dstIndex, src->IsEnabledAt(m.Src, srcIndex));
        if (fill) {
            for (int e = 0; e < src->Owner->EnableableCount; ++e) src->SetEnabledAt(e, srcIndex, src->IsEnabledAt(e, last));
        }
    }
    // The target's extra plain columns get their defaults by copy; DefaultSource[k] belongs to
    // NewDefaults[k].
    for (size_t k = 0; k < edge.NewDefaults.size(); ++k) {
        const ArchetypeEdge::Copy& c = edge.NewDefaults[k];
        CopyBytes(to + c.DstOffset + d * c.Size, edge.DefaultSource[k], c.Size);
    }
    // New slots that cannot be filled by copying bytes, such as buffers and managed objects, are
    // set up one by one.
    if (!edge.NewSlots.empty()) [[unlikely]] {
        for (const int16_t j : edge.NewSlots) InitializeSlot(dst, dstIndex, j);
    }
    if (dst->Listing.StampedVersion != GlobalSystemVersion()) [[unlikely]] StampChunk(dst, GlobalSystemVersion());
    record.Where = dst;
    record.IndexInChunk = dstIndex;
    if (fill) {
        const Entity moved = srcEntities[l];
        srcEntities[s] = moved;
        // The entity that filled the gap is now found in the leaving one's old row. srcIndex was
        // saved at the start, as the moving entity's record has been overwritten by now.
        records_[size_t(moved.Index)].IndexInChunk = srcIndex;
    }
    src->Count = last;
    // The same three conditions as in RemoveFromChunk; src may be released by this call and is not
    // used after it.
    if (last == 0 || !src->Listing.InFreeList || src->Listing.StampedVersion != GlobalSystemVersion()) [[unlikely]] AfterRemoval(src);
}

// MoveRecord for an edge with a fast plan: the bookkeeping here, the value copies in `columns`.
// Every rare case turns away before the first store, so that the move calls nothing and needs few
// registers: a missing or stale filling chunk is replaced first, and a move that would fill the
// target chunk or empty the source chunk, or must list or stamp the source chunk, takes the
// plan's general path, which does that upkeep. The source chunk's last row fills the gap; when the
// entity is that row, the fill copies it onto itself, which is cheaper than testing for it, and
// the filling entity's record, written first, is the moving one's own.
// The empty asm closes the bookkeeping: nothing of it is read again after the first value copy
// (byte stores may alias anything), and the data pointers and source rows reach the copies as
// plain registers, not as expressions whose partial results the compiler would keep alive.
template <typename Columns>
[[gnu::always_inline]] inline void World::MoveFast(EntityRecord& record, const ArchetypeEdge& edge, Archetype* target, Chunk* src,
                                                   Columns&& columns) {
    Chunk* const dst = target->Filling;
    // The filling chunk is accepted only with the current stamp, so the path below has no stamping
    // to do. Otherwise MoveIntoNewFilling prepares one and starts the move again.
    if (!dst || dst->Listing.StampedVersion != GlobalSystemVersion()) [[unlikely]] return MoveIntoNewFilling(record, edge, target, src);
    // Both counts are the ones after the move. A result equal to Capacity would mean the target
    // has become full, and a result of 0 that the source is empty.
    const uint32_t dstCount = uint32_t(dst->Count) + 1u, srcCount = uint32_t(src->Count) - 1u;
    // dst, the filling chunk, is in its free list with the current version: a source chunk with
    // the same listing word is in its own and needs no stamp.
    if (dstCount == uint32_t(dst->Capacity) || srcCount == 0 || src->ListingWord() != dst->ListingWord()) [[unlikely]]
        return MoveRecordByPlan(record, edge);
    uint8_t* to = dst->Data;
    uint8_t* from = src->Data;
    dst->Count = int(dstCount);
    src->Count = int(srcCount);
    // With 7 rows in the target and 5 in the source, an entity in row 1 goes to d = 7, and l = 4
    // is the row that fills row 1. The lowered source count doubles as the index of its last row.
    const size_t d = dstCount - 1u;
    size_t l = srcCount;
    record.Where = dst;
    size_t s = uint32_t(record.IndexInChunk);
    Entity* const srcEntities = reinterpret_cast<Entity*>(from);
    reinterpret_cast<Entity*>(to)[d] = srcEntities[s];
    const Entity moved = srcEntities[l];
    srcEntities[s] = moved;
    records_[uint32_t(moved.Index)].IndexInChunk = int32_t(s);
    // Written after the filling entity's record: if the moving entity was itself the last row,
    // both are one record and the target row has to win.
    record.IndexInChunk = int32_t(d);
    __asm__ volatile("" : "+r"(to), "+r"(from), "+r"(s), "+r"(l) : : "memory");
    columns(to, d, from, s, l);
}

// Gets a chunk with space, stamps it and calls the edge's mover again. That second attempt gets
// past the check that led here, because the chunk is now current, and may still turn to
// MoveRecordByPlan.
void World::MoveIntoNewFilling(EntityRecord& record, const ArchetypeEdge& edge, Archetype* target, Chunk* src) {
    FillingChunk(target);
    return edge.FastMover(*this, record, edge, target, src);
}

namespace detail {

// The order matches the size class numbers 0 to 3 used in the plans. A fifth class, number 4,
// covers other sizes and keeps its byte count in the run.
constexpr uint32_t kClassBytes[4] = {4, 8, 12, 16};

// The value copies of a plan of one shape (see PickFastMover).
template <unsigned KeptMask, unsigned Extra, bool Pairs>
[[gnu::always_inline]] inline void MoveShape(const ArchetypeEdge& edge, uint8_t* to, size_t d, uint8_t* from, size_t s, size_t l) {
    // Extra selects the one odd column: 0 means none, 1 to 4 a dropped column of class Extra - 1,
    // and 5 to 8 a new default of class Extra - 5. An Extra of 3 thus fills the gap in a dropped
    // 12-byte column.
    const ArchetypeEdge::FastColumn* c = edge.FastColumns;
    // The extra run is the one column an edge adds or removes, without a loop around it; it goes
    // first (BuildEdge puts dropped columns first) so that its row pointers die before the loops.
    if constexpr (Extra >= 1 && Extra <= 4) {
        constexpr uint32_t N = kClassBytes[Extra - 1];
        CopyBlock<N>(from + s * N + c->Src, from + l * N + c->Src);
        ++c;
    } else if constexpr (Extra >= 5) {
        constexpr uint32_t N = kClassBytes[Extra - 5];
        // A 12-byte default is copied as 16 bytes, so ExtraDefault must have 16 readable bytes.
        // The 4 surplus bytes land in the next target row, which is still free.
        CopyBlock<WideBlock(N)>(to + d * N + edge.FastDefaults[0].Dst, edge.ExtraDefault);
    }
    // The comma fold expands from class 0 to class 3 in order. The columns in the plan must be
    // sorted the same way, since c simply runs on from one class to the next.
    [&]<unsigned... K>(std::integer_sequence<unsigned, K...>) {
        (
            [&] {
                // A KeptMask of 5 has bits 0 and 2 set, so only the 4-byte and 12-byte copies are
                // compiled in. A set bit also promises a count of at least one.
                if constexpr ((KeptMask >> K) & 1u) {
                    constexpr uint32_t N = kClassBytes[K];
                    c = MoveAndFill<N, Pairs>(c, edge.KeptCounts[K], to + d * N, from + s * N, from + l * N);
                }
            }(),
            ...);
    }(std::make_integer_sequence<unsigned, 4>());
}

// The value copies of any fast plan, run by run.
void RunFastPlan(const ArchetypeEdge& edge, uint8_t* to, size_t d, uint8_t* from, size_t s, size_t l) {
    const ArchetypeEdge::FastColumn* c = edge.FastColumns;
    const ArchetypeEdge::FastDefault* f = edge.FastDefaults;
    const ArchetypeEdge::FastRun* run = edge.FastRuns;
    const ArchetypeEdge::FastRun* const runsEnd = run + edge.FastRunCount;
    constexpr int kClasses = ArchetypeEdge::kSizeClasses;
    for (; run != runsEnd; ++run) {
        const uint32_t n = run->Count;
        // Op packs the kind of run and the size class into one number, kind * kClasses + class, so
        // a single switch chooses both.
        switch (run->Op) {
            case ArchetypeEdge::kKept * kClasses + 0: c = MoveAndFill<4>(c, n, to + d * 4, from + s * 4, from + l * 4); break;
            case ArchetypeEdge::kKept * kClasses + 1: c = MoveAndFill<8>(c, n, to + d * 8, from + s * 8, from + l * 8); break;
            case ArchetypeEdge::kKept * kClasses + 2: c = MoveAndFill<12>(c, n, to + d * 12, from + s * 12, from + l * 12); break;
            case ArchetypeEdge::kKept * kClasses + 3: c = MoveAndFill<16>(c, n, to + d * 16, from + s * 16, from + l * 16); break;
            // Class 4 handles one column per run with its size taken from the run, so n is not
            // used. Again the value moves out before the last row is copied over it.
            case ArchetypeEdge::kKept * kClasses + 4: {
                const size_t size = run->Size;
                uint8_t* const row = from + s * size + c->Src;
                detail::CopyValue(to + d * size + c->Dst, row, uint32_t(size));
                detail::CopyValue(row, from + l * size + c->Src, uint32_t(size));
                ++c;
                break;
            }
            case ArchetypeEdge::kDropped * kClasses + 0: c = Fill<4>(c, n, from + s * 4, from + l * 4); break;
            case ArchetypeEdge::kDropped * kClasses + 1: c = Fill<8>(c, n, from + s * 8, from + l * 8); break;
            case ArchetypeEdge::kDropped * kClasses + 2: c = Fill<12>(c, n, from + s * 12, from + l * 12); break;
            case ArchetypeEdge::kDropped * kClasses + 3: c = Fill<16>(c, n, from + s * 16, from + l * 16); break;
            // A dropped column of an odd size has its gap filled and nothing copied to the target.
            case ArchetypeEdge::kDropped * kClasses + 4: {
                const size_t size = run->Size;
                detail::CopyValue(from + s * size + c->Src, from + l * size + c->Src, uint32_t(size));
                ++c;
                break;
            }
            case ArchetypeEdge::kNew * kClasses + 0: f = FillDefaults<4>(f, n, to + d * 4); break;
            case ArchetypeEdge::kNew * kClasses + 1: f = FillDefaults<8>(f, n, to + d * 8); break;
            case ArchetypeEdge::kNew * kClasses + 2: f = FillDefaults<12>(f, n, to + d * 12); break;
            case ArchetypeEdge::kNew * kClasses + 3: f = FillDefaults<16>(f, n, to + d * 16); break;
            // A new column of an odd size takes its default, and f moves on by that one entry.
            case ArchetypeEdge::kNew * kClasses + 4: {
                const size_t size = run->Size;
                detail::CopyValue(to + d * size + f->Dst, f->Value, uint32_t(size));
                ++f;
                break;
            }
            // The compiler may leave out the range check, so a plan must not contain any other Op:
            // reaching this point is undefined behaviour.
            default: __builtin_unreachable();
        }
    }
}

// Wraps MoveFast into plain functions that fit ArchetypeEdge::Mover, so an edge can store one
// pointer. The copies are passed as a lambda and inlined, and a move makes one indirect call.
struct FastMoves {
    template <unsigned KeptMask, unsigned Extra, bool Pairs>
    static void Shaped(World& world, EntityRecord& record, const ArchetypeEdge& edge, Archetype* target, Chunk* src) {
        world.MoveFast(record, edge, target, src, [&edge](uint8_t* to, size_t d, uint8_t* from, size_t s, size_t l) {
            MoveShape<KeptMask, Extra, Pairs>(edge, to, d, from, s, l);
        });
    }
    // The mover for any fast plan: the same bookkeeping, but the copies are chosen at run time
    // from the plan's runs.
    static void Runs(World& world, EntityRecord& record, const ArchetypeEdge& edge, Archetype* target, Chunk* src) {
        world.MoveFast(record, edge, target, src, [&edge](uint8_t* to, size_t d, uint8_t* from, size_t s, size_t l) {
            RunFastPlan(edge, to, d, from, s, l);
        });
    }
};

namespace {
// Unpacks each index into the template arguments of one mover. Index 101 gives a mask of 101 / 18
// = 5, an extra of 50 % 9 = 5 and pairs set, as 101 is odd.
template <unsigned... I>
constexpr auto MakeMovers(std::integer_sequence<unsigned, I...>) {
    return std::array<ArchetypeEdge::Mover, sizeof...(I)>{&FastMoves::Shaped<I / 18, I / 2 % 9, (I & 1u) != 0>...};
}
// 16 masks, 9 extras and 2 pair settings make 288 movers, all instantiated at compile time.
constexpr auto kMovers = MakeMovers(std::make_integer_sequence<unsigned, 16 * 9 * 2>());
}  // namespace

// The inverse of the split in MakeMovers: mask 5, extra 5 and pairs give (5 * 9 + 5) * 2 + 1 =
// 101. Nothing checks the range, so keptMask must stay below 16 and extra below 9.
ArchetypeEdge::Mover PickFastMover(unsigned keptMask, unsigned extra, bool pairs) { return kMovers[(keptMask * 9 + extra) * 2 + (pairs ? 1u : 0u)]; }
ArchetypeEdge::Mover RunsMover() { return &FastMoves::Runs; }

}  // namespace detail

// Stamps the chunk before any row enters it, because MoveFast refuses a filling chunk whose stamp
// is old.
Chunk* World::FillingChunk(Archetype* archetype) {
    Chunk* chunk = ChunkWithSpace(archetype);
    StampChunk(chunk, GlobalSystemVersion());
    return chunk;
}

// Destroys the entity whatever cleanup components it has. The order counts: owned values are
// released while the row still stands, then the row is closed, and the slot is freed last because
// RemoveFromChunk still works with the records.
void World::DestroyImmediate(Entity entity) {
    EntityRecord& record = records_[size_t(entity.Index)];
    Chunk* chunk = record.Where;
    const int index = record.IndexInChunk;
    for (const int slot : chunk->Owner->BufferSlots) ReleaseSlot(chunk, index, slot);
    for (const int slot : chunk->Owner->ManagedSlots) ReleaseSlot(chunk, index, slot);
    RemoveFromChunk(chunk, index);
    FreeEntity(entity);
}

void World::DestroyOne(Entity entity) {
    Archetype* a = records_[size_t(entity.Index)].Where->Owner;
    // Destruction was already asked for and the entity is waiting for its cleanup components to be
    // removed, so asking again changes nothing.
    if (a->IsCleanupPending) return;
    if (a->HasCleanup) {
        // The entity stays alive under the same handle in the archetype for its cleanup
        // components. RemoveComponentSlow completes the destruction later.
        MoveToArchetype(entity, CleanupTargetOf(a));
    } else {
        DestroyImmediate(entity);
    }
}

// ---- public entity operations ---------------------------------------------------------------

Entity World::CreateEntity() { return CreateEntity(std::span<const TypeIndex>()); }

// Returns Entity::Null when structural changes are not allowed at the moment, so callers have to
// be ready for it.
Entity World::CreateEntity(std::span<const TypeIndex> types) {
    if (!CheckStructural("CreateEntity")) return Entity::Null;
    Archetype* a = CachedArchetype(types);
    const Entity e = AllocateEntity();
    PlaceInArchetype(e, a, true);
    return e;
}

// Creates the rows chunk by chunk and fills them column by column, instead of placing one entity
// after the other. New handles are appended to out, which may be null, and what it held before
// stays.
void World::CreateEntities(std::span<const TypeIndex> types, int count, std::vector<Entity>* out) {
    if (count <= 0 || !CheckStructural("CreateEntities")) return;
    Archetype* a = CachedArchetype(types);
    if (out) out->reserve(out->size() + size_t(count));
    // Reserves for the case that no freed index is available and every entity needs a new record.
    records_.reserve(records_.size() + size_t(count));
    int remaining = count;
    while (remaining > 0) {
        Chunk* chunk = ChunkWithSpace(a);
        // Takes as many rows as the chunk still has. For 100 entities, a chunk with 40 of 64 rows
        // used takes 24, the next takes 64 and a third takes 12.
        const int n = std::min(remaining, chunk->Capacity - chunk->Count);
        const int first = chunk->Count;
        for (int k = 0; k < n; ++k) {
            const Entity e = AllocateEntity();
            chunk->Entities()[first + k] = e;
            // The reference is fetched anew for each entity because AllocateEntity may have grown
            // records_.
            EntityRecord& record = records_[size_t(e.Index)];
            record.Where = chunk;
            record.IndexInChunk = first + k;
            if (out) out->push_back(e);
        }
        chunk->Count += n;
        for (int slot = 0; slot < int(a->Types.size()); ++slot) {
            const TypeInfo& info = *a->Infos[size_t(slot)];
            if (!info.IsBuffer() && !info.IsManaged() && a->EnableableIndex[size_t(slot)] < 0) {
                // Plain data: one default value copied down the new rows.
                const uint32_t size = a->Sizes[size_t(slot)];
                // A type without data has no bytes to fill. One that is enableable takes the other
                // branch, where its bits are set.
                if (size == 0) continue;
                uint8_t* column = chunk->Column(slot);
                for (int k = first; k < first + n; ++k) std::memcpy(column + size_t(k) * size, info.DefaultValue.data(), size);
            } else {
                for (int k = first; k < first + n; ++k) InitializeSlot(chunk, k, slot);
            }
        }
        StampChunk(chunk, GlobalSystemVersion());
        // The chunk leaves the list only after its new rows are complete; the next pass then gets
        // another one from ChunkWithSpace.
        if (chunk->Count == chunk->Capacity) {
            a->PopWithSpace();
            chunk->Listing.InFreeList = false;
        }
        remaining -= n;
    }
}

// Destroys an entity together with its linked group. A handle that no longer exists is ignored
// without a message.
void World::DestroyEntity(Entity entity) {
    if (!Exists(entity) || !CheckStructural("DestroyEntity")) return;
    Archetype* a = records_[size_t(entity.Index)].Where->Owner;
    // An entity waiting for cleanup has had its group dealt with when it was first destroyed, so
    // the group is not walked again.
    if (a->HasLinkedGroup && !a->IsCleanupPending) {
        const int slot = a->SlotOf(TypeIndexOf<LinkedEntityGroup>());
        const EntityRecord& record = records_[size_t(entity.Index)];
        const auto* header = reinterpret_cast<const BufferHeader*>(record.Where->Column(slot) + size_t(record.IndexInChunk) * a->Sizes[size_t(slot)]);
        const auto* members = reinterpret_cast<const LinkedEntityGroup*>(header->Data());
        // The group is copied out first, because destroying members moves rows and can release the
        // very buffer being read.
        std::vector<Entity> group;
        for (int32_t i = 0; i < header->Length; ++i) group.push_back(members[i].Value);
        for (const Entity member : group) {
            // The test is made just before each member goes, so duplicates and members already
            // gone are passed over. DestroyOne does not follow a member's own linked group.
            if (member != entity && Exists(member)) DestroyOne(member);
        }
    }
    if (Exists(entity)) DestroyOne(entity);
}

void World::DestroyEntities(std::span<const Entity> entities) {
    // Each handle is tested on its own, so one that was destroyed earlier in the list, as a group
    // member or a duplicate, does no harm.
    for (const Entity e : entities) DestroyEntity(e);
}

void World::DestroyEntities(const EntityQuery& query) {
    // The matches are listed before anything is destroyed, as removals swap rows and release
    // chunks.
    const std::vector<Entity> entities = query.ToEntityArray();
    DestroyEntities(entities);
}

// Copies one entity's values into a new entity of this world. Entity references come over
// unchanged, and the caller has to remap them once it knows which entities were copied.
Entity World::CloneInto(Archetype* target, const World& source, Entity sourceEntity) {
    const EntityRecord& from = source.records_[size_t(sourceEntity.Index)];
    // Chunk and row are read out now: within one world, AllocateEntity below may grow records_ and
    // leave the reference from dangling.
    const Chunk* src = from.Where;
    const int srcIndex = from.IndexInChunk;
    // Archetypes belong to their world, but type indices are process-wide: within one world the
    // cached edge gives the column mapping, across worlds an edge is built between the two.
    ArchetypeEdge crossWorld;
    if (&source != this) BuildEdge(src->Owner, target, &crossWorld);
    // The reference is bound either to the cached edge or to the local one, which lives until the
    // function returns.
    const ArchetypeEdge& edge = &source == this ? EdgeTo(src->Owner, target) : crossWorld;

    const Entity e = AllocateEntity();
    // Values stay unset here because the steps below write them: copies for shared types, defaults
    // for the target's extra ones.
    PlaceInArchetype(e, target, false);
    const EntityRecord& to = records_[size_t(e.Index)];
    Chunk* dst = to.Where;
    const int dstIndex = to.IndexInChunk;
    for (const ArchetypeEdge::Copy& c : edge.Copies) {
        // Deep slots go through CopySlotDeep, since a copy of their bytes would leave both
        // entities owning the same buffer or object.
        if (c.Deep) {
            CopySlotDeep(dst, dstIndex, c.DstSlot, src, srcIndex, c.SrcSlot);
        } else {
            CopyBytes(dst->Data + c.DstOffset + size_t(dstIndex) * c.Size, src->Data + c.SrcOffset + size_t(srcIndex) * c.Size, c.Size);
        }
    }
    if (edge.CopiesEnabledBits) {
        for (size_t j = 0; j < edge.FromSlot.size(); ++j) {
            const int i = edge.FromSlot[j];
            // FromSlot[j] is the source slot of target slot j, or negative if the source lacks the
            // type. Those types get their bit from InitializeSlot below.
            if (i >= 0 && target->EnableableIndex[j] >= 0) {
                dst->SetEnabledAt(target->EnableableIndex[j], dstIndex, src->IsEnabledAt(src->Owner->EnableableIndex[size_t(i)], srcIndex));
            }
        }
    }
    for (size_t k = 0; k < edge.NewDefaults.size(); ++k) {
        const ArchetypeEdge::Copy& c = edge.NewDefaults[k];
        CopyBytes(dst->Data + c.DstOffset + size_t(dstIndex) * c.Size, edge.DefaultSource[k], c.Size);
    }
    for (const int16_t j : edge.NewSlots) InitializeSlot(dst, dstIndex, j);
    return e;
}

// Rewrites references through the map from originals to copies. For one that is not in the map,
// nullOthers decides: false keeps it pointing where it did, true clears it.
void World::RemapEntityRefs(Entity entity, const std::unordered_map<Entity, Entity>& map, bool nullOthers) {
    const EntityRecord& record = records_[size_t(entity.Index)];
    ForEachEntityRef(record.Where, record.IndexInChunk, [&](Entity& ref) {
        if (ref.IsNull()) return;
        const auto it = map.find(ref);
        if (it != map.end()) {
            ref = it->second;
        } else if (nullOthers) {
            ref = Entity::Null;
        }
    });
}

// Makes a copy of the prefab, or of its whole linked group, and returns the prefab's own copy. A
// missing prefab or a refused structural change gives Entity::Null.
Entity World::Instantiate(Entity prefab) {
    if (!Exists(prefab)) {
        Log::Error("[ECS] Instantiate: {0} does not exist in world {1}", prefab, name_);
        return Entity::Null;
    }
    if (!CheckStructural("Instantiate")) return Entity::Null;
    Archetype* a = records_[size_t(prefab.Index)].Where->Owner;
    if (!a->HasLinkedGroup) {
        const Entity clone = CloneInto(InstantiateTargetOf(a), *this, prefab);
        Archetype* target = records_[size_t(clone.Index)].Where->Owner;
        if (!target->EntityRefSlots.empty()) {
            const EntityRecord& record = records_[size_t(clone.Index)];
            ForEachEntityRef(record.Where, record.IndexInChunk, [&](Entity& ref) {
                // A lone prefab needs no map: references to itself now mean the clone, and all
                // others keep pointing at the same entities as in the prefab.
                if (ref == prefab) ref = clone;
            });
        }
        return clone;
    }

    // Members are copied out before cloning starts, because CloneInto may grow records_ and would
    // invalidate the record reference used to read them.
    std::vector<Entity> members;
    {
        const EntityRecord& record = records_[size_t(prefab.Index)];
        const int slot = a->SlotOf(TypeIndexOf<LinkedEntityGroup>());
        const auto* header = reinterpret_cast<const BufferHeader*>(record.Where->Column(slot) + size_t(record.IndexInChunk) * a->Sizes[size_t(slot)]);
        const auto* elements = reinterpret_cast<const LinkedEntityGroup*>(header->Data());
        for (int32_t i = 0; i < header->Length; ++i) members.push_back(elements[i].Value);
    }
    // The prefab joins its own group if the list leaves it out, so that map has an entry for it at
    // the end.
    if (std::find(members.begin(), members.end(), prefab) == members.end()) members.insert(members.begin(), prefab);
    std::unordered_map<Entity, Entity> map;
    std::vector<Entity> clones;
    for (const Entity member : members) {
        // Members that are gone are left out, and a member listed twice is cloned once.
        if (!Exists(member) || map.count(member)) continue;
        const Entity clone = CloneInto(InstantiateTargetOf(records_[size_t(member.Index)].Where->Owner), *this, member);
        map.emplace(member, clone);
        clones.push_back(clone);
    }
    // References are remapped in a second pass, because an early clone may refer to a member whose
    // clone did not exist yet.
    for (const Entity clone : clones) RemapEntityRefs(clone, map, false);
    return map[prefab];
}

void World::Instantiate(Entity prefab, int count, std::vector<Entity>& out) {
    // A negative count is taken as 0 here, as a cast to size_t would turn it into a huge
    // reservation. The loop then adds nothing.
    out.reserve(out.size() + size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) out.push_back(Instantiate(prefab));
}

// Copies entities from another world and gives the results in the order of the input, one for each
// handle. The list is empty if this world refuses the change.
std::vector<Entity> World::CopyEntitiesFrom(World& source, std::span<const Entity> entities) {
    std::vector<Entity> copies;
    if (!CheckStructural("CopyEntitiesFrom")) return copies;
    // The source's jobs have to finish before its chunks are read, since they may still be writing
    // to them.
    source.CompleteAllJobs();
    std::unordered_map<Entity, Entity> map;
    for (const Entity e : entities) {
        if (!source.Exists(e)) {
            // A missing entity leaves a null entry, which keeps result i matched to input i.
            copies.push_back(Entity::Null);
            continue;
        }
        const Archetype* from = source.records_[size_t(e.Index)].Where->Owner;
        // The copy gets exactly the source's types, unlike Instantiate, which asks
        // InstantiateTargetOf for the archetype.
        const Entity copy = CloneInto(GetOrCreateArchetype(from->Types), source, e);
        const auto name = source.names_.find(e.Index);
        if (name != source.names_.end()) names_[copy.Index] = name->second;
        // If an entity is listed twice, both copies are returned, but emplace keeps the first
        // entry, so references to it lead to the first copy.
        map.emplace(e, copy);
        copies.push_back(copy);
    }
    for (const Entity copy : copies) {
        // References to entities that were not copied are cleared: the same index and version
        // could stand for an unrelated entity in this world.
        if (!copy.IsNull()) RemapEntityRefs(copy, map, true);
    }
    return copies;
}

// Replaces an earlier name. Storing an empty one looks the same to GetName as having none.
void World::SetName(Entity entity, std::string_view name) {
    if (!Exists(entity)) return;
    names_[entity.Index] = std::string(name);
}

std::string World::GetName(Entity entity) const {
    if (!Exists(entity)) return {};
    const auto it = names_.find(entity.Index);
    return it == names_.end() ? std::string() : it->second;
}

// Writes a header with the handle and any name, then one indented line per component. A buffer
// shows its length and elements, for instance "[2] { X=1 } { X=2 }" after the type's name.
std::string World::Dump(Entity entity) const {
    if (!Exists(entity)) return fmt::format("{0} (gone)", entity);
    std::string out = fmt::format("{0}", entity);
    const std::string name = GetName(entity);
    if (!name.empty()) out += fmt::format(" \"{0}\"", name);
    const EntityRecord& record = records_[size_t(entity.Index)];
    const Archetype& a = *record.Where->Owner;
    for (size_t slot = 0; slot < a.Types.size(); ++slot) {
        const TypeInfo& info = *a.Infos[slot];
        out += "\n  " + info.Name;
        if (a.EnableableIndex[slot] >= 0 && !record.Where->IsEnabledAt(a.EnableableIndex[slot], record.IndexInChunk)) out += " (disabled)";
        // Tags have no data and managed values have no field list to read here, so the type's name
        // has to do.
        if (info.IsTag() || info.IsManaged()) continue;
        const uint8_t* at = record.Where->Data + a.Offsets[slot] + size_t(record.IndexInChunk) * a.Sizes[slot];
        if (info.IsBuffer()) {
            const auto* header = reinterpret_cast<const BufferHeader*>(at);
            out += fmt::format("[{0}]", header->Length);
            for (int32_t i = 0; i < header->Length; ++i) out += " " + FormatFields(info.Fields, header->Data() + size_t(i) * info.TypeSize);
        } else {
            out += " " + FormatFields(info.Fields, at);
        }
    }
    return out;
}

// ---- components ------------------------------------------------------------------------------

bool World::HasComponent(Entity entity, TypeIndex type) const {
    // Disabled components count as present: only the archetype's type set is asked.
    return Exists(entity) && records_[size_t(entity.Index)].Where->Owner->Has(type);
}

// Returns true only if the entity moved. A component that is already there gives false without a
// log entry, while a missing entity is logged.
bool World::AddComponentSlow(Entity entity, TypeIndex type) {
    if (!Exists(entity)) [[unlikely]] {
        Log::Error("[ECS] AddComponent {0}: {1} does not exist in world {2}", TypeRegistry::Instance().Get(type).Name, entity, name_);
        return false;
    }
    if (!CheckStructural("AddComponent")) [[unlikely]] return false;
    // The reference stays valid through the move, because moving changes records but adds none.
    EntityRecord& record = records_[size_t(entity.Index)];
    Archetype* a = record.Where->Owner;
    // An add edge is only ever built for a type the archetype lacks and may take.
    const ArchetypeEdge* edge = a->AddEdge(type);
    if (!edge) [[unlikely]] {
        // Looked at only when no edge was found, so the frequent case needs no search for the
        // type.
        if (a->Has(type)) return false;
        if (a->IsCleanupPending && !TypeRegistry::Instance().Get(type).IsCleanup()) {
            Log::Error("[ECS] AddComponent {0}: {1} was destroyed and only keeps its cleanup components",
                       TypeRegistry::Instance().Get(type).Name, entity);
            return false;
        }
        edge = &WithType(a, type);
    }
    if (edge->Fast) [[likely]] {
        MoveRecordFast(record, *edge);
    } else {
        MoveRecord(record, *edge);
    }
    return true;
}

// Collects the types first and moves once, instead of moving the row again for each type. For an
// entity waiting for cleanup, types that are not cleanup components are left out without a
// message.
void World::AddComponents(Entity entity, std::span<const TypeIndex> types) {
    if (!Exists(entity) || !CheckStructural("AddComponents")) return;
    Archetype* a = records_[size_t(entity.Index)].Where->Owner;
    std::vector<TypeIndex> all = a->Types;
    for (const TypeIndex t : types) {
        if (a->IsCleanupPending && !TypeRegistry::Instance().Get(t).IsCleanup()) continue;
        all.push_back(t);
    }
    MoveToArchetype(entity, GetOrCreateArchetype(all));
}

// Returns false if the entity is gone, lacks the type or may not lose it. True means that it moved
// or, after losing its last cleanup component, was destroyed.
bool World::RemoveComponentSlow(Entity entity, TypeIndex type) {
    if (!Exists(entity) || !CheckStructural("RemoveComponent")) [[unlikely]] return false;
    EntityRecord& record = records_[size_t(entity.Index)];
    Archetype* a = record.Where->Owner;
    // A remove edge is only ever built for a type the archetype has and may lose.
    const ArchetypeEdge* edge = a->RemoveEdge(type);
    if (!edge) [[unlikely]] {
        // CleanupEntity cannot be taken off by hand. Without this test a caller could undo the
        // mark of a destroyed entity.
        if (!a->Has(type) || type == TypeIndexOf<CleanupEntity>()) return false;
        edge = &WithoutType(a, type);
    }
    if (edge->FinishesDestruction) [[unlikely]] {
        // The last cleanup component is gone: the destruction asked for earlier completes now.
        DestroyImmediate(entity);
        return true;
    }
    if (edge->Fast) [[likely]] {
        MoveRecordFast(record, *edge);
    } else {
        MoveRecord(record, *edge);
    }
    return true;
}

void World::AddComponent(const EntityQuery& query, TypeIndex type) { ChangeMatched(query, type, true, "AddComponent"); }

void World::RemoveComponent(const EntityQuery& query, TypeIndex type) {
    // The same rule as in RemoveComponentSlow, applied before the query is touched.
    if (type == TypeIndexOf<CleanupEntity>()) return;
    ChangeMatched(query, type, false, "RemoveComponent");
}

// Adds or removes one type for everything the query matches. Whole chunks move in bulk where
// possible, and single entities move where a filter passes only some rows or a destruction
// completes.
void World::ChangeMatched(const EntityQuery& query, TypeIndex type, bool add, const char* operation) {
    if (query.GetWorld() != this) {
        Log::Error("[ECS] {0} {1} on a query of another world, in world {2}", operation, TypeRegistry::Instance().Get(type).Name, name_);
        return;
    }
    if (!CheckStructural(operation)) return;
    detail::QueryData& q = *query.Data();
    q.Refresh();
    // The plan is fixed before anything moves: moves create archetypes and reorder chunk lists.
    struct Step {
        Chunk* Target;
        const detail::MatchedArchetype* Match;
        const ArchetypeEdge* Edge;
    };
    std::vector<Step> steps;
    for (const detail::MatchedArchetype& match : q.Matches) {
        Archetype* a = match.Arch;
        // Archetypes that already are as wanted are skipped. Since moved entities land in exactly
        // such archetypes, no chunk in the plan gains rows while the steps run.
        if (a->Chunks.empty() || a->Has(type) == add) continue;
        if (add && a->IsCleanupPending && !TypeRegistry::Instance().Get(type).IsCleanup()) {
            Log::Error("[ECS] {0} {1}: destroyed entities keep only their cleanup components; skipped them", operation,
                       TypeRegistry::Instance().Get(type).Name);
            continue;
        }
        const ArchetypeEdge* edge = add ? &WithType(a, type) : &WithoutType(a, type);
        // The edge is the same for every chunk of the archetype, so it is looked up once.
        for (Chunk* chunk : a->Chunks) steps.push_back(Step{chunk, &match, edge});
    }
    std::vector<Entity> passing;
    for (const Step& step : steps) {
        Chunk* chunk = step.Target;
        uint64_t mask[kMaxChunkWords];
        // The mask is read only if ComputeMask reports one. If all rows pass, say 64 set bits for
        // a Count of 64, the chunk counts as unfiltered and can still move whole.
        const bool filtered = detail::QueryData::ComputeMask(*step.Match, *chunk, mask) && detail::CountBits(mask, chunk->Count) != chunk->Count;
        if (!filtered && !step.Edge->FinishesDestruction) {
            MoveWholeChunk(chunk, *step.Edge);
            continue;
        }
        // Some entities stay, or each one's destruction completes: one entity at a time, in chunk order.
        passing.clear();
        if (filtered) {
            // Entities are collected instead of row numbers, because each removal puts the chunk's
            // last entity into the gap and the numbers would go stale.
            detail::ForEachSetBit(mask, chunk->Count, [&](int i) { passing.push_back(chunk->Entities()[i]); });
        } else {
            passing.assign(chunk->Entities(), chunk->Entities() + chunk->Count);
        }
        for (const Entity e : passing) {
            if (step.Edge->FinishesDestruction) {
                DestroyImmediate(e);
            } else {
                // The record gives the entity's present row, wherever earlier moves have put it.
                // The chunk may be released with its last entity, so the loop does not touch it.
                MoveRecord(records_[size_t(e.Index)], *step.Edge);
            }
        }
    }
}

// Moves all rows of a chunk and then releases it. The caller must not use the chunk afterwards,
// although with SameLayout it lives on under the target archetype.
void World::MoveWholeChunk(Chunk* chunk, const ArchetypeEdge& edge) {
    if (edge.SameLayout) {
        RelabelChunk(chunk, edge);
        return;
    }
    Archetype* const target = edge.Target;
    const int count = chunk->Count;
    // Slots that the target lacks lose their owner with this move, so what they hold is freed
    // before the rows are copied.
    for (const int16_t slot : edge.Dropped) {
        for (int i = 0; i < count; ++i) ReleaseSlot(chunk, i, slot);
    }
    // Runs of rows go column by column into the target's chunks with space, in order.
    int done = 0;
    while (done < count) {
        Chunk* dst = ChunkWithSpace(target);
        const int first = dst->Count;
        // The rows are split over as many target chunks as needed: 50 rows going to chunks of 64,
        // the first with 40 taken, are placed as 24 and then 26.
        const int n = std::min(count - done, dst->Capacity - first);
        std::memcpy(dst->Entities() + first, chunk->Entities() + done, size_t(n) * sizeof(Entity));
        for (const ArchetypeEdge::Copy& c : edge.Copies) {
            // Buffers and managed pointers are moved as bytes too, even where Copy is marked Deep.
            // Ownership passes to the new row, and the old one must not be released.
            std::memcpy(dst->Data + c.DstOffset + size_t(first) * c.Size, chunk->Data + c.SrcOffset + size_t(done) * c.Size, size_t(n) * c.Size);
        }
        for (const ArchetypeEdge::EnabledMove& m : edge.EnabledMoves) {
            // Source and target number their enableable types separately, which is why Src and Dst
            // differ. Bits go one by one because the two row ranges need not start at the same
            // place in a word.
            for (int k = 0; k < n; ++k) dst->SetEnabledAt(m.Dst, first + k, chunk->IsEnabledAt(m.Src, done + k));
        }
        for (size_t d = 0; d < edge.NewDefaults.size(); ++d) {
            const ArchetypeEdge::Copy& c = edge.NewDefaults[d];
            uint8_t* column = dst->Data + c.DstOffset;
            for (int k = first; k < first + n; ++k) CopyBytes(column + size_t(k) * c.Size, edge.DefaultSource[d], c.Size);
        }
        for (const int16_t j : edge.NewSlots) {
            // Runs per row, since each new buffer or managed object has to belong to one entity.
            for (int k = first; k < first + n; ++k) InitializeSlot(dst, k, j);
        }
        const Entity* entities = dst->Entities();
        for (int k = first; k < first + n; ++k) {
            // Records are found through the entities just copied, so every moved handle leads to
            // its new chunk and row.
            EntityRecord& record = records_[size_t(entities[k].Index)];
            record.Where = dst;
            record.IndexInChunk = k;
        }
        dst->Count += n;
        StampChunk(dst, GlobalSystemVersion());
        // A target chunk filled to the end leaves the list, and the next pass gets another one.
        if (dst->Count == dst->Capacity) {
            target->PopWithSpace();
            dst->Listing.InFreeList = false;
        }
        done += n;
    }
    // Its values now live elsewhere: the block goes back without releasing anything.
    chunk->Count = 0;
    ReleaseChunk(chunk);
}

// Changes the archetype of a chunk without moving a value: rows, entities and records stay as they
// are. This works only where both archetypes have the same column offsets and capacity, which
// SameLayout stands for.
void World::RelabelChunk(Chunk* chunk, const ArchetypeEdge& edge) {
    Archetype* const from = chunk->Owner;
    Archetype* const target = edge.Target;
    if (from->EnableableCount || target->EnableableCount) {
        // Same capacity, so the same number of words per enabled-bit array.
        const size_t words = size_t(target->Words);
        // The bits are built anew in the target's numbering. With words = 2, the enableable type
        // with index 1 begins at word 2.
        std::vector<uint64_t> bits(size_t(target->EnableableCount) * words, 0);
        for (size_t j = 0; j < target->Types.size(); ++j) {
            const int16_t e = target->EnableableIndex[j];
            if (e < 0) continue;
            uint64_t* out = bits.data() + size_t(e) * words;
            const int i = edge.FromSlot[j];
            if (i >= 0) {
                const uint64_t* in = chunk->EnabledWords(from->EnableableIndex[size_t(i)]);
                std::copy(in, in + words, out);
            } else {
                // Row 70 sets bit 6 of word 1, since 70 >> 6 is 1 and 70 & 63 is 6. Rows past
                // Count stay cleared.
                for (int k = 0; k < chunk->Count; ++k) out[k >> 6] |= uint64_t(1) << (k & 63);  // added enabled
            }
        }
        chunk->EnabledBits = std::move(bits);
    }
    // Has to come before Owner changes, because it looks up the lists to leave through Owner.
    DetachChunk(chunk);
    chunk->Owner = target;
    chunk->SyncEdges();
    // Stamped as a whole, since the columns now belong to another set of types and slot numbers
    // may have shifted.
    chunk->ChangeVersions.assign(target->Types.size(), GlobalSystemVersion());
    chunk->Listing.StampedVersion = GlobalSystemVersion();
    chunk->IndexInArchetype = int(target->Chunks.size());
    target->Chunks.push_back(chunk);
    // A full chunk stays off the list. DetachChunk has cleared InFreeList if it was set, so the
    // flag agrees with the list in both cases.
    if (chunk->Count < chunk->Capacity) {
        chunk->Listing.InFreeList = true;
        target->PushWithSpace(chunk);
    }
}

// The same lookup as GetComponentData, but a missing entity or component is logged. The result is
// still null then, and callers must test it.
void* World::ComponentPtr(Entity entity, TypeIndex type, bool forWrite) const {
    void* at = const_cast<World*>(this)->GetComponentData(entity, type, forWrite);
    if (!at) {
        Log::Error("[ECS] {0} has no {1} in world {2}", entity, TypeRegistry::Instance().Get(type).Name, name_);
    }
    return at;
}

// Returns the address inside the chunk, or null if the entity or component is missing. A later
// structural change can move the row, so the pointer must not be kept across one.
void* World::GetComponentData(Entity entity, TypeIndex type, bool forWrite) {
    if (!Exists(entity)) return nullptr;
    const EntityRecord& record = records_[size_t(entity.Index)];
    const int slot = record.Where->Owner->SlotOf(type);
    if (slot < 0) return nullptr;
    if (forWrite) {
        // Jobs may still be using the column, so they are completed before the caller gets a
        // pointer to write through.
        if (!scheduledJobs_.empty() || !keptJobs_.empty()) CompleteAllJobs();
        // The column counts as changed from the moment the pointer is handed out, whether or not
        // the caller writes to it.
        record.Where->ChangeVersions[size_t(slot)] = GlobalSystemVersion();
    }
    return record.Where->Column(slot) + size_t(record.IndexInChunk) * record.Where->Owner->Sizes[size_t(slot)];
}

bool World::IsEnabled(Entity entity, TypeIndex type) const {
    if (!Exists(entity)) return false;
    const EntityRecord& record = records_[size_t(entity.Index)];
    const int slot = record.Where->Owner->SlotOf(type);
    if (slot < 0) return false;
    const int16_t e = record.Where->Owner->EnableableIndex[size_t(slot)];
    // A type that cannot be disabled counts as enabled as long as the entity has it. A missing
    // entity or component counts as disabled.
    return e < 0 || record.Where->IsEnabledAt(e, record.IndexInChunk);
}

// Flips one bit and leaves the entity in its chunk, so pointers and row numbers stay valid. A
// missing entity, an absent type and a type without enabled bits are all ignored.
void World::SetEnabled(Entity entity, TypeIndex type, bool enabled) {
    if (!Exists(entity)) return;
    if (!scheduledJobs_.empty() || !keptJobs_.empty()) CompleteAllJobs();
    const EntityRecord& record = records_[size_t(entity.Index)];
    const int slot = record.Where->Owner->SlotOf(type);
    if (slot < 0) return;
    const int16_t e = record.Where->Owner->EnableableIndex[size_t(slot)];
    if (e < 0) return;
    record.Where->SetEnabledAt(e, record.IndexInChunk, enabled);
    // Only this column is marked as changed, not the whole chunk as after a structural change.
    record.Where->ChangeVersions[size_t(slot)] = GlobalSystemVersion();
}

BufferHeader* World::GetBufferHeader(Entity entity, TypeIndex type) {
    // Buffers are fetched for writing even if the caller only reads, so this call completes
    // pending jobs and marks the column as changed.
    auto* header = static_cast<BufferHeader*>(GetComponentData(entity, type, true));
    if (!header) {
        Log::Error("[ECS] {0} has no buffer {1} in world {2}", entity, TypeRegistry::Instance().Get(type).Name, name_);
        // A detached empty buffer, so the caller's writes go nowhere instead of crashing.
        thread_local BufferHeader detached;
        // One header per thread serves all failed lookups, so whatever an earlier caller put in is
        // released before it is handed out again.
        BufferHeader::Release(&detached, 0);
        return &detached;
    }
    return header;
}

}  // namespace bm
