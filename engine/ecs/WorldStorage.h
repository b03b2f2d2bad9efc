// Helpers shared by the translation units of World's entity storage (not part of the API).
#pragma once

#include "engine/ecs/Archetype.h"

#include <cstdint>
#include <cstring>

namespace bm::detail {

// Most component values are 4 to 16 bytes: two overlapping register moves copy any of those
// sizes without a call or a branch per size. Source and destination never overlap.
inline void CopyBytes(uint8_t* to, const uint8_t* from, uint32_t size) {
    if (size - 8u <= 8u) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
    } else if (size - 4u < 4u) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
    } else {
        std::memcpy(to, from, size);
    }
}

// Row copies of every size class; `ends` packs the end of each class in `m`, a byte per class.
template <uint32_t N>
inline void MoveRows(const ArchetypeEdge::FastCopy* m, const ArchetypeEdge::FastCopy* end, uint8_t* to, size_t d, const uint8_t* from,
                     size_t s);
inline void MoveAllRows(const ArchetypeEdge::FastCopy* m, uint64_t ends, uint8_t* to, size_t d, const uint8_t* from, size_t s) {
    const auto end = [&](int sizeClass) { return m + ((ends >> (8 * sizeClass)) & 0xFFu); };
    MoveRows<4>(m, end(0), to, d, from, s);
    MoveRows<8>(end(0), end(1), to, d, from, s);
    MoveRows<12>(end(1), end(2), to, d, from, s);
    MoveRows<16>(end(2), end(3), to, d, from, s);
    MoveRows<0>(end(3), end(4), to, d, from, s);
}

// Row copies of one size class: N is the value size, or 0 for sizes read from each entry.
template <uint32_t N>
inline void MoveRows(const ArchetypeEdge::FastCopy* m, const ArchetypeEdge::FastCopy* end, uint8_t* to, size_t d, const uint8_t* from,
                     size_t s) {
    for (; m != end; ++m) {
        const uint32_t size = N ? N : m->Size;
        if constexpr (N != 0) {
            std::memcpy(to + m->Dst + d * N, from + m->Src + s * N, N);
        } else {
            CopyBytes(to + m->Dst + d * size, from + m->Src + s * size, size);
        }
    }
}

inline void BuildEdge(const Archetype* from, Archetype* to, ArchetypeEdge* edge) {
    edge->Target = to;
    for (size_t j = 0; j < to->Types.size(); ++j) {
        const int i = from->SlotOf(to->Types[j]);
        edge->FromSlot.push_back(int16_t(i));
        if (i < 0) {
            if (to->PlainSlot[j]) {
                if (to->Sizes[j]) {
                    edge->NewDefaults.push_back(ArchetypeEdge::Copy{to->Offsets[j], 0, to->Sizes[j], false, int16_t(j), -1});
                    edge->DefaultSource.push_back(to->Infos[j]->DefaultValue.data());
                }
            } else {
                edge->NewSlots.push_back(int16_t(j));
            }
            continue;
        }
        if (to->Sizes[j]) {
            const bool deep = to->Infos[j]->IsBuffer() || to->Infos[j]->IsManaged();
            edge->Copies.push_back(ArchetypeEdge::Copy{to->Offsets[j], from->Offsets[size_t(i)], to->Sizes[j], deep, int16_t(j), int16_t(i)});
        }
        if (to->EnableableIndex[j] >= 0) {
            edge->CopiesEnabledBits = true;
            edge->EnabledMoves.push_back(ArchetypeEdge::EnabledMove{to->EnableableIndex[j], from->EnableableIndex[size_t(i)]});
        }
    }
    for (size_t i = 0; i < from->Types.size(); ++i) {
        if (!to->Has(from->Types[i]) && (from->Infos[i]->IsBuffer() || from->Infos[i]->IsManaged())) edge->Dropped.push_back(int16_t(i));
    }
    for (size_t i = 0; i < from->Types.size(); ++i) {
        if (!from->Sizes[i]) continue;
        const int j = to->SlotOf(from->Types[i]);
        edge->RowMoves.push_back(ArchetypeEdge::RowMove{from->Offsets[i], j < 0 ? ArchetypeEdge::kNoColumn : to->Offsets[size_t(j)], from->Sizes[i]});
    }
    const bool plain = edge->Dropped.empty() && edge->NewSlots.empty() && edge->EnabledMoves.empty() && from->EnableableCount == 0 &&
                       to->EnableableCount == 0 && edge->Copies.size() <= size_t(ArchetypeEdge::kFastColumns) &&
                       edge->RowMoves.size() <= size_t(ArchetypeEdge::kFastColumns) &&
                       edge->NewDefaults.size() <= size_t(ArchetypeEdge::kFastColumns);
    if (plain) {
        edge->Fast = true;
        int moves = 0, fills = 0;
        for (int sizeClass = 0; sizeClass < ArchetypeEdge::kSizeClasses; ++sizeClass) {
            for (const ArchetypeEdge::RowMove& m : edge->RowMoves) {
                if (ArchetypeEdge::SizeClassOf(m.Size) != sizeClass) continue;
                if (m.DstOffset != ArchetypeEdge::kNoColumn) edge->FastMoves[moves++] = ArchetypeEdge::FastCopy{m.SrcOffset, m.DstOffset, m.Size};
                edge->FastFills[fills++] = ArchetypeEdge::FastCopy{m.SrcOffset, m.SrcOffset, m.Size};
            }
            edge->FastMoveEnds |= uint64_t(moves) << (8 * sizeClass);
            edge->FastFillEnds |= uint64_t(fills) << (8 * sizeClass);
        }
        for (size_t k = 0; k < edge->NewDefaults.size(); ++k) {
            const ArchetypeEdge::Copy& c = edge->NewDefaults[k];
            edge->FastDefaults[edge->FastDefaultCount] = ArchetypeEdge::FastCopy{0, c.DstOffset, c.Size};
            edge->FastDefaultSource[edge->FastDefaultCount++] = edge->DefaultSource[k];
        }
    }
    bool sameColumns = from->Capacity == to->Capacity && from->ChunkBytes == to->ChunkBytes &&
                       from->DataColumns.size() == to->DataColumns.size() && edge->Copies.size() == to->DataColumns.size();
    for (const ArchetypeEdge::Copy& c : edge->Copies) sameColumns = sameColumns && c.DstOffset == c.SrcOffset;
    edge->SameLayout = sameColumns && edge->Dropped.empty();
}

}  // namespace bm::detail
