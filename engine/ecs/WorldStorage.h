// Helpers shared by the translation units of World's entity storage (not part of the API).
#pragma once

#include "engine/ecs/Archetype.h"

#include <algorithm>
#include <cstdint>

namespace bm::detail {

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
                       edge->NewDefaults.size() <= size_t(ArchetypeEdge::kFastColumns) &&
                       std::all_of(edge->RowMoves.begin(), edge->RowMoves.end(),
                                   [](const ArchetypeEdge::RowMove& m) { return m.Size <= kFastValueBytes; }) &&
                       std::all_of(edge->NewDefaults.begin(), edge->NewDefaults.end(),
                                   [](const ArchetypeEdge::Copy& c) { return c.Size <= kFastValueBytes; });
    if (plain) {
        edge->Fast = true;
        int columns = 0;
        for (const bool kept : {true, false}) {
            for (uint8_t sizeClass = 0; sizeClass < ArchetypeEdge::kSizeClasses; ++sizeClass) {
                const bool anySize = sizeClass == ArchetypeEdge::kSizeClasses - 1;
                ArchetypeEdge::FastRun run{sizeClass, 0, 0};
                for (const ArchetypeEdge::RowMove& m : edge->RowMoves) {
                    if ((m.DstOffset != ArchetypeEdge::kNoColumn) != kept || ArchetypeEdge::SizeClassOf(m.Size) != sizeClass) continue;
                    edge->FastColumns[columns++] = ArchetypeEdge::FastColumn{m.SrcOffset, kept ? m.DstOffset : 0u};
                    run.Size = m.Size;
                    ++run.Count;
                    if (anySize) {
                        edge->FastRuns[edge->FastRunCount++] = run;
                        run.Count = 0;
                    }
                }
                if (run.Count) edge->FastRuns[edge->FastRunCount++] = run;
            }
            if (kept) edge->FastKeptRuns = edge->FastRunCount;
        }
        for (size_t k = 0; k < edge->NewDefaults.size(); ++k) {
            const ArchetypeEdge::Copy& c = edge->NewDefaults[k];
            edge->FastDefaults[edge->FastDefaultCount++] = ArchetypeEdge::FastDefault{c.DstOffset, c.Size, edge->DefaultSource[k]};
        }
    }
    bool sameColumns = from->Capacity == to->Capacity && from->ChunkBytes == to->ChunkBytes &&
                       from->DataColumns.size() == to->DataColumns.size() && edge->Copies.size() == to->DataColumns.size();
    for (const ArchetypeEdge::Copy& c : edge->Copies) sameColumns = sameColumns && c.DstOffset == c.SrcOffset;
    edge->SameLayout = sameColumns && edge->Dropped.empty();
}

}  // namespace bm::detail
