// Serializer collection: strategy and serializer bookkeeping and the per-component choice.
#include "engine/net/GhostComponentSerializerCollection.h"

#include "engine/core/Log.h"

namespace bm {

// Keeps strategies and serializers in two vectors that refer to each other by index, and answers
// per-component queries by scanning them. A strategy has to be added before its serializer,
// because AddSerializer only links to an existing record with the same variant hash and component
// hash. SelectStrategy is the central choice: SelectSerializer and ExistsOn both build on it, so
// they follow the same default-variant rules. Selected results are pointers into the vectors, so a
// later add can invalidate them.
int GhostComponentSerializerCollection::AddSerializationStrategy(const GhostComponentSerializationStrategy& strategy) {
    for (const auto& s : strategies_) {
        if (s.Hash == strategy.Hash) {
            Log::Error("[Ghost] Serialization strategy {0} is registered twice", strategy.DisplayName.View());
            return -1;
        }
    }
    GhostComponentSerializationStrategy copy = strategy;
    copy.SelfIndex = static_cast<int16_t>(strategies_.size());
    // Both indexes are overwritten whatever the caller passed in; -1 marks the strategy as not yet
    // linked, which AddSerializer relies on.
    copy.SerializerIndex = -1;
    strategies_.push_back(copy);
    return copy.SelfIndex;
}

int GhostComponentSerializerCollection::AddDefaultSerializer(const GhostComponentSerializerState& serializer) {
    GhostComponentSerializationStrategy s;
    s.ComponentType = serializer.ComponentType;
    s.Hash = serializer.VariantHash;
    s.DefaultSerializer = 1;
    // Must come before AddSerializer, which would otherwise find nothing to link to. If the hash
    // is already registered, this add is refused and the serializer links to the existing
    // strategy.
    AddSerializationStrategy(s);
    return AddSerializer(serializer);
}

int GhostComponentSerializerCollection::AddSerializer(const GhostComponentSerializerState& serializer) {
    if (!serializer.Functions.Deserialize || !serializer.Functions.SerializeCombined) {
        Log::Error("[Ghost] Serializer of {0} has no entry table", serializer.ComponentType.Name);
        return -1;
    }
    for (auto& s : strategies_) {
        if (s.Hash != serializer.VariantHash || s.ComponentType.StableHash != serializer.ComponentType.StableHash)
            continue;
        // A strategy holds one serializer at most, so a second descriptor is refused and the first
        // link stays.
        if (s.SerializerIndex >= 0) {
            Log::Error("[Ghost] Serializer of {0} is registered twice", serializer.ComponentType.Name);
            return -1;
        }
        GhostComponentSerializerState copy = serializer;
        copy.SerializationStrategyIndex = s.SelfIndex;
        // The index is taken before the push, so it is the new element's position: with two
        // serializers stored, the third gets 2.
        s.SerializerIndex = static_cast<int16_t>(serializers_.size());
        serializers_.push_back(copy);
        return s.SerializerIndex;
    }
    Log::Error("[Ghost] Serializer of {0} has no serialization strategy", serializer.ComponentType.Name);
    return -1;
}

bool GhostComponentSerializerCollection::AddInputComponent(uint64_t inputComponentTypeHash, uint64_t inputBufferTypeHash) {
    bool haveComponent = false, haveBuffer = false;
    for (const auto& s : strategies_) {
        // The flags accumulate over the whole scan because the two types normally match different
        // strategies.
        haveComponent |= s.ComponentType.StableHash == inputComponentTypeHash;
        haveBuffer |= s.ComponentType.StableHash == inputBufferTypeHash;
    }
    if (!haveComponent || !haveBuffer) {
        Log::Error("[Ghost] Input pairing names a type without a serialization strategy");
        return false;
    }
    // Assignment replaces an earlier pairing of the same input component.
    inputBuffers_[inputComponentTypeHash] = inputBufferTypeHash;
    return true;
}

void GhostComponentSerializerCollection::SetDefaultVariant(uint64_t componentTypeHash, GhostDefaultVariantRule rule) {
    defaults_[componentTypeHash] = rule;
}

uint64_t GhostComponentSerializerCollection::InputBufferOf(uint64_t inputComponentTypeHash) const {
    const auto it = inputBuffers_.find(inputComponentTypeHash);
    return it == inputBuffers_.end() ? 0 : it->second;
}

const GhostComponentSerializationStrategy* GhostComponentSerializerCollection::SelectStrategy(
    uint64_t componentTypeHash, bool isRoot) const {
    const auto rule = defaults_.find(componentTypeHash);
    if (rule != defaults_.end()) {
        const uint64_t variant = isRoot ? rule->second.VariantForRoot : rule->second.VariantForChildren;
        if (variant == DontSerializeVariantHash) return nullptr;
        // When no strategy of this component has the rule's variant, control falls through to the
        // selection without a rule.
        for (const auto& s : strategies_)
            if (s.ComponentType.StableHash == componentTypeHash && s.Hash == variant) return &s;
    }
    const GhostComponentSerializationStrategy* only = nullptr;
    int count = 0;
    for (const auto& s : strategies_) {
        if (s.ComponentType.StableHash != componentTypeHash) continue;
        if (s.DefaultSerializer) return &s;
        only = &s;
        ++count;
    }
    // Several unmarked variants are ambiguous: with one candidate it is returned, with two the
    // result is null until a rule or a default mark decides.
    return count == 1 ? only : nullptr;
}

const GhostComponentSerializerState* GhostComponentSerializerCollection::SelectSerializer(uint64_t componentTypeHash,
                                                                                        bool isRoot) const {
    const auto* s = SelectStrategy(componentTypeHash, isRoot);
    // The index test keeps an unlinked strategy's -1 from being cast to a huge vector index.
    return s && s->SerializerIndex >= 0 ? &serializers_[static_cast<size_t>(s->SerializerIndex)] : nullptr;
}

bool GhostComponentSerializerCollection::ExistsOn(uint64_t componentTypeHash, bool isRoot, GhostPrefabType kind) const {
    const auto* s = SelectStrategy(componentTypeHash, isRoot);
    // Null also covers the don't-serialize rule and ambiguous variants, so those components stay
    // on every kind of template.
    return !s || HasAny(s->PrefabType, kind);
}

uint64_t GhostComponentSerializerCollection::Hash() const {
    uint64_t h = GhostHashBytes("GhostComponentSerializerCollection");
    for (const auto& s : strategies_) {
        h = GhostHashCombine(h, s.Hash);
        h = GhostHashCombine(h, s.ComponentType.StableHash);
        // Packs two bytes into separate positions: prefab type 3 and send mask 2 give 0x302, so
        // swapping the values changes the input.
        h = GhostHashCombine(h, (uint64_t{static_cast<uint8_t>(s.PrefabType)} << 8) | static_cast<uint8_t>(s.SendMask));
    }
    for (const auto& s : serializers_) {
        h = GhostHashCombine(h, s.GhostFieldsHash);
        // The size fills the upper 32 bits and the mask bits the lower: 12 and 3 give
        // 0x0000000C00000003. The uint32_t cast stops sign extension from reaching the upper half.
        h = GhostHashCombine(h, static_cast<uint64_t>(s.SnapshotSize) << 32 | static_cast<uint32_t>(s.ChangeMaskBits));
        h = GhostHashCombine(h, static_cast<uint64_t>(s.SendToOwner));
    }
    return h;
}

}  // namespace bm
