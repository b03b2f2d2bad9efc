// Per-ghost snapshot coding: change masks, enabled bits, component records and buffers.
#include "engine/net/GhostSnapshotFormat.h"

#include <array>
#include <cstring>

namespace bm {

namespace {

// Writes one ghost's blob as a bit stream against a baseline blob, and rebuilds the blob from that
// stream and the same baseline. A blob holds component records and enabled bytes at offsets fixed
// by the template's layout, then the buffers, each a 4-byte count followed by its elements.
// WriteGhostData and ReadGhostData must agree step by step: change mask, enabled bits, records,
// buffers. Both ends need the same layout, filter and baseline, because the stream carries nothing
// to tell them apart. PredictGhostBaseline makes a baseline out of three older blobs.
uint32_t LoadU32(std::span<const uint8_t> blob, size_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, blob.data() + offset, 4);
    return v;
}

using MaskWords = std::array<uint32_t, GhostSnapshotLimits::MaxChangeMaskWords>;

void WriteMaskBits(DataStreamWriter& w, const uint32_t* mask, int bits) {
    // The last word is cut to the bits left: a mask of 70 bits goes out as 32, 32 and 6.
    for (int at = 0; at < bits; at += 32) w.WriteRawBits(mask[at / 32], bits - at < 32 ? bits - at : 32);
}
void ReadMaskBits(DataStreamReader& r, uint32_t* mask, int bits) {
    for (int at = 0; at < bits; at += 32) mask[at / 32] = r.ReadRawBits(bits - at < 32 ? bits - at : 32);
}

}  // namespace

// Buffers vary in length, so the ones before it are walked in entry order. If the first holds 3
// elements of 8 bytes, it takes 4 + 24 = 28 bytes and the second starts 28 bytes after
// BuffersOffset. The counts are read from the blob itself, so an offset found in one blob does not
// hold for another.
size_t GhostBlob::BufferOffset(const GhostTemplateLayout& l, std::span<const uint8_t> blob, int buffer) {
    size_t at = BuffersOffset(l);
    for (const GhostLayoutEntry& e : l.Entries) {
        if (!e.IsBuffer) continue;
        if (e.BufferIndex == buffer) return at;
        at += 4u + LoadU32(blob, at) * static_cast<size_t>(e.Serializer->SnapshotSize);
    }
    return at;
}

uint32_t GhostBlob::BufferCount(const GhostTemplateLayout& l, std::span<const uint8_t> blob, int buffer) {
    return LoadU32(blob, BufferOffset(l, blob, buffer));
}

// One byte per layout entry, in the same order, so that the coding loops can index filter and
// Entries together.
std::vector<uint8_t> GhostSendFilter(const GhostTemplateLayout& layout, bool isOwner, bool predicted) {
    std::vector<uint8_t> filter(layout.Entries.size());
    for (size_t i = 0; i < layout.Entries.size(); ++i)
        filter[i] = ShouldSendComponent(layout.Entries[i].Serializer->Rules(), isOwner, predicted);
    return filter;
}

// Indexed by template, then by 0 for a connection that does not own the ghost and 1 for the owner,
// who is taken to predict it.
GhostSendFilters BuildGhostSendFilters(const GhostCollection& collection) {
    GhostSendFilters filters;
    for (int t = 0; t < collection.Count(); ++t) {
        const GhostTemplateLayout& layout = collection.Layout(t);
        filters.push_back({GhostSendFilter(layout, false, false), GhostSendFilter(layout, true, true)});
    }
    return filters;
}

std::vector<uint8_t> ZeroGhostBlob(const GhostTemplateLayout& layout) {
    return std::vector<uint8_t>(GhostBlob::SizeWithoutBuffers(layout), 0);
}

// Returns false when a buffer or the mask exceeds its limit or the writer ran out of room. Part of
// the ghost may be written by then, so the caller has to discard or rewind that output.
bool WriteGhostData(DataStreamWriter& w, const StreamCompressionModel& model, const GhostTemplateLayout& layout,
                    std::span<const uint8_t> filter, std::span<const uint8_t> blob, std::span<const uint8_t> baseline) {
    MaskWords mask{};
    if (ChangeMaskWordCount(layout.ChangeMaskBits) > GhostSnapshotLimits::MaxChangeMaskWords) return false;
    for (size_t i = 0; i < layout.Entries.size(); ++i) {
        const GhostLayoutEntry& e = layout.Entries[i];
        // A component left out by the filter keeps its mask bits at zero even if it changed;
        // ReadGhostData rejects the ghost otherwise.
        if (e.IsBuffer || !filter[i]) continue;
        e.Serializer->Functions.CalculateChangeMask(blob.data() + e.RecordOffset, baseline.data() + e.RecordOffset,
                                                    mask.data(), e.MaskOffset);
    }
    uint32_t any = 0;
    for (int i = 0; i < ChangeMaskWordCount(layout.ChangeMaskBits); ++i) any |= mask[static_cast<size_t>(i)];
    // One bit stands for the whole mask when no component changed, and the records are then
    // skipped too.
    w.WriteRawBits(any != 0, 1);
    if (any) WriteMaskBits(w, mask.data(), layout.ChangeMaskBits);

    if (layout.EnabledCount > 0) {
        const size_t at = GhostBlob::EnabledOffset(layout);
        const bool changed = std::memcmp(blob.data() + at, baseline.data() + at, static_cast<size_t>(layout.EnabledCount)) != 0;
        w.WriteRawBits(changed, 1);
        for (int i = 0; changed && i < layout.EnabledCount; ++i) w.WriteRawBits(blob[at + static_cast<size_t>(i)] != 0, 1);
    }
    if (any) {
        for (size_t i = 0; i < layout.Entries.size(); ++i) {
            const GhostLayoutEntry& e = layout.Entries[i];
            if (e.IsBuffer || !filter[i]) continue;
            e.Serializer->Functions.Serialize(blob.data() + e.RecordOffset, baseline.data() + e.RecordOffset,
                                              mask.data(), e.MaskOffset, w, model);
        }
    }
    std::vector<uint8_t> zero;
    for (size_t i = 0; i < layout.Entries.size(); ++i) {
        const GhostLayoutEntry& e = layout.Entries[i];
        if (!e.IsBuffer || !filter[i]) continue;
        const size_t at = GhostBlob::BufferOffset(layout, blob, e.BufferIndex);
        // Looked up separately from the blob's offset: an earlier buffer may have another length
        // in the baseline.
        const size_t baseAt = GhostBlob::BufferOffset(layout, baseline, e.BufferIndex);
        const uint32_t count = LoadU32(blob, at), baseCount = LoadU32(baseline, baseAt);
        if (count > GhostSnapshotLimits::MaxBufferElements) return false;
        w.WritePackedUIntDelta(count, baseCount, model);
        const auto size = static_cast<size_t>(e.Serializer->SnapshotSize);
        zero.assign(size, 0);
        for (uint32_t k = 0; k < count; ++k) {
            const uint8_t* element = blob.data() + at + 4 + k * size;
            // Elements past the baseline's end are coded against zeros: with 5 elements now and 3
            // in the baseline, elements 3 and 4 use the zero element.
            const uint8_t* base = k < baseCount ? baseline.data() + baseAt + 4 + k * size : zero.data();
            // A single word holds the mask, so a buffer element may have at most 32 change mask
            // bits.
            uint32_t elementMask = 0;
            e.Serializer->Functions.CalculateChangeMask(element, base, &elementMask, 0);
            w.WriteRawBits(elementMask, e.Serializer->ChangeMaskBits);
            e.Serializer->Functions.Serialize(element, base, &elementMask, 0, w, model);
        }
    }
    return !w.HasFailedWrites();
}

// Rebuilds the complete blob, including what the filter kept out of the stream, so that it can
// serve as a baseline later. On false, out may be partly filled and must not be used. out must not
// be the storage behind baseline, which is still read after out is overwritten.
bool ReadGhostData(DataStreamReader& r, const StreamCompressionModel& model, const GhostTemplateLayout& layout,
                   std::span<const uint8_t> filter, std::span<const uint8_t> baseline, std::vector<uint8_t>& out) {
    if (ChangeMaskWordCount(layout.ChangeMaskBits) > GhostSnapshotLimits::MaxChangeMaskWords) return false;
    MaskWords mask{};
    const bool any = r.ReadRawBits(1) != 0;
    if (any) ReadMaskBits(r, mask.data(), layout.ChangeMaskBits);
    out.assign(GhostBlob::SizeWithoutBuffers(layout), 0);
    // Enabled bytes: from the stream when they changed, else the baseline's.
    const size_t enabledAt = GhostBlob::EnabledOffset(layout);
    // A template may hold nothing but enabled bits, or nothing at all: never copy from an empty blob.
    if (layout.EnabledCount > 0)
        std::memcpy(out.data() + enabledAt, baseline.data() + enabledAt, static_cast<size_t>(layout.EnabledCount));
    if (layout.EnabledCount > 0 && r.ReadRawBits(1)) {
        for (int i = 0; i < layout.EnabledCount; ++i) out[enabledAt + static_cast<size_t>(i)] = static_cast<uint8_t>(r.ReadRawBits(1));
    }
    for (size_t i = 0; i < layout.Entries.size(); ++i) {
        const GhostLayoutEntry& e = layout.Entries[i];
        if (e.IsBuffer) continue;
        const auto size = static_cast<size_t>(e.Serializer->SnapshotSize);
        if (!filter[i]) {
            // Nothing of it may come for this connection.
            if (ReadChangeMaskBits(mask.data(), e.MaskOffset, e.Serializer->ChangeMaskBits) != 0) return false;
            // Components not sent carry the baseline's bytes on; for a ghost sent in full those
            // are zeros.
            if (size > 0) std::memcpy(out.data() + e.RecordOffset, baseline.data() + e.RecordOffset, size);
            continue;
        }
        // Called even when nothing changed: the record in out is still zero, so unchanged values
        // have to be taken from the baseline.
        e.Serializer->Functions.Deserialize(r, model, mask.data(), e.MaskOffset, out.data() + e.RecordOffset,
                                            baseline.data() + e.RecordOffset);
    }
    std::vector<uint8_t> zero;
    size_t writeAt = GhostBlob::BuffersOffset(layout);
    out.resize(writeAt);
    for (size_t i = 0; i < layout.Entries.size(); ++i) {
        const GhostLayoutEntry& e = layout.Entries[i];
        if (!e.IsBuffer) continue;
        const size_t baseAt = GhostBlob::BufferOffset(layout, baseline, e.BufferIndex);
        const uint32_t baseCount = LoadU32(baseline, baseAt);
        const auto size = static_cast<size_t>(e.Serializer->SnapshotSize);
        uint32_t count = 0;
        if (filter[i]) {
            count = r.ReadPackedUIntDelta(baseCount, model);
            // Checked before the resize below, so that a malformed count cannot ask for a huge
            // allocation.
            if (r.HasFailedReads() || count > GhostSnapshotLimits::MaxBufferElements) return false;
        } else {
            // The stream holds nothing for a filtered buffer, not even its count; length and
            // elements both come from the baseline.
            count = baseCount;
        }
        // Growing may move the storage, so the element pointers are taken only after this, anew
        // for each buffer.
        out.resize(writeAt + 4 + count * size);
        std::memcpy(out.data() + writeAt, &count, 4);
        zero.assign(size, 0);
        for (uint32_t k = 0; k < count; ++k) {
            uint8_t* element = out.data() + writeAt + 4 + k * size;
            const uint8_t* base = k < baseCount ? baseline.data() + baseAt + 4 + k * size : zero.data();
            if (!filter[i]) {
                if (size > 0) std::memcpy(element, base, size);
                continue;
            }
            const uint32_t elementMask = r.ReadRawBits(e.Serializer->ChangeMaskBits);
            e.Serializer->Functions.Deserialize(r, model, &elementMask, 0, element, base);
        }
        writeAt += 4 + count * size;
    }
    return !r.HasFailedReads();
}

// Only component records are predicted; enabled bytes and buffers stay those of b0, the baseline
// copied first. b1 and b2 are read at record offsets alone, so their buffers may differ in length.
// The result must match the writer's prediction exactly, or the delta decodes to other values.
void PredictGhostBaseline(const GhostTemplateLayout& layout, std::span<const uint8_t> b0, std::span<const uint8_t> b1,
                          std::span<const uint8_t> b2, const GhostDeltaPredictor& predictor, std::vector<uint8_t>& out) {
    out.assign(b0.begin(), b0.end());
    for (const GhostLayoutEntry& e : layout.Entries) {
        if (e.IsBuffer) continue;
        e.Serializer->Functions.PredictDelta(out.data() + e.RecordOffset, b1.data() + e.RecordOffset,
                                             b2.data() + e.RecordOffset, predictor);
    }
}

}  // namespace bm
