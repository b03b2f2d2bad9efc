// Helpers shared by the translation units of World's entity storage (not part of the API).
#pragma once

#include "engine/ecs/Archetype.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace bm::detail {

// The mover made for a plan's shape: bit k of keptMask is set when kept columns of size class k
// (4, 8, 12, 16 bytes) exist; extra is 0 for none, 1 + k for one dropped column of class k, 5 + k
// for one new one. The other one steps through the runs of any fast plan.
// `pairs`: every kept size class of the plan holds exactly two columns, the common case, copied
// without testing the count.
ArchetypeEdge::Mover PickFastMover(unsigned keptMask, unsigned extra, bool pairs);
ArchetypeEdge::Mover RunsMover();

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
        const auto addRun = [edge](ArchetypeEdge::FastKind kind, uint8_t sizeClass, uint8_t count, uint32_t size) {
            edge->FastRuns[edge->FastRunCount++] =
                ArchetypeEdge::FastRun{uint8_t(kind * ArchetypeEdge::kSizeClasses + sizeClass), count, uint16_t(size)};
        };
        constexpr uint8_t kAnySize = ArchetypeEdge::kSizeClasses - 1;
        int columns = 0;
        // Dropped columns first: a shaped mover copies its one extra column before the loops over
        // the kept ones, while few registers are taken.
        for (const ArchetypeEdge::FastKind kind : {ArchetypeEdge::kDropped, ArchetypeEdge::kKept}) {
            for (uint8_t sizeClass = 0; sizeClass < ArchetypeEdge::kSizeClasses; ++sizeClass) {
                uint8_t count = 0;
                for (const ArchetypeEdge::RowMove& m : edge->RowMoves) {
                    const bool kept = m.DstOffset != ArchetypeEdge::kNoColumn;
                    if (kept != (kind == ArchetypeEdge::kKept) || ArchetypeEdge::SizeClassOf(m.Size) != sizeClass) continue;
                    edge->FastColumns[columns++] = ArchetypeEdge::FastColumn{m.SrcOffset, kept ? m.DstOffset : 0u};
                    if (sizeClass == kAnySize) {
                        addRun(kind, sizeClass, 1, m.Size);
                    } else {
                        ++count;
                    }
                }
                if (count) addRun(kind, sizeClass, count, 0);
            }
        }
        int defaults = 0;
        for (uint8_t sizeClass = 0; sizeClass < ArchetypeEdge::kSizeClasses; ++sizeClass) {
            uint8_t count = 0;
            for (size_t k = 0; k < edge->NewDefaults.size(); ++k) {
                const ArchetypeEdge::Copy& c = edge->NewDefaults[k];
                if (ArchetypeEdge::SizeClassOf(c.Size) != sizeClass) continue;
                edge->FastDefaults[defaults++] = ArchetypeEdge::FastDefault{c.DstOffset, edge->DefaultSource[k]};
                if (sizeClass == kAnySize) {
                    addRun(ArchetypeEdge::kNew, sizeClass, 1, c.Size);
                } else {
                    ++count;
                }
            }
            if (count) addRun(ArchetypeEdge::kNew, sizeClass, count, 0);
        }
        // A shape the movers cover: no kept column of another size, one run of extras at most.
        unsigned keptMask = 0, extra = 0, extraRuns = 0;
        bool covered = true;
        for (int r = 0; r < edge->FastRunCount; ++r) {
            const ArchetypeEdge::FastRun& run = edge->FastRuns[r];
            const unsigned kind = run.Op / ArchetypeEdge::kSizeClasses, sizeClass = run.Op % ArchetypeEdge::kSizeClasses;
            if (sizeClass == kAnySize) {
                covered = false;
            } else if (kind == ArchetypeEdge::kKept) {
                keptMask |= 1u << sizeClass;
                edge->KeptCounts[sizeClass] = run.Count;
            } else {
                ++extraRuns;
                extra = (kind == ArchetypeEdge::kDropped ? 1u : 5u) + sizeClass;
                edge->ExtraCount = run.Count;
            }
        }
        // The movers made for a shape copy one extra column: more go through the runs.
        const bool oneExtra = extraRuns == 0 || (extraRuns == 1 && edge->ExtraCount == 1);
        bool pairs = keptMask != 0;
        for (unsigned k = 0; k < 4; ++k) pairs = pairs && (!((keptMask >> k) & 1u) || edge->KeptCounts[k] == 2);
        edge->FastMover = covered && oneExtra ? PickFastMover(keptMask, extra, pairs) : RunsMover();
        if (covered && oneExtra && extra >= 5) {
            constexpr uint32_t kClassBytes[4] = {4, 8, 12, 16};
            std::memcpy(edge->ExtraDefault, edge->FastDefaults[0].Value, kClassBytes[extra - 5]);
        }
    }
    bool sameColumns = from->Capacity == to->Capacity && from->ChunkBytes == to->ChunkBytes &&
                       from->DataColumns.size() == to->DataColumns.size() && edge->Copies.size() == to->DataColumns.size();
    for (const ArchetypeEdge::Copy& c : edge->Copies) sameColumns = sameColumns && c.DstOffset == c.SrcOffset;
    edge->SameLayout = sameColumns && edge->Dropped.empty();
}

}  // namespace bm::detail
