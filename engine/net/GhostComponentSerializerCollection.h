// The serializer collection of one world: the serialization strategies (one per component and
// variant), the component serializers' descriptors, the pairing of input components with their
// input buffers, and the default-variant rules. Game code fills it once when the world is
// created; ghost templates then ask it which strategy and serializer each component uses.
#pragma once

#include "engine/core/FixedString.h"
#include "engine/net/GhostComponentSerializerState.h"

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace bm {

// One record per component type and variant, in the order of its fields on the registration side.
struct GhostComponentSerializationStrategy {
    int16_t SelfIndex = -1;        // assigned by the collection
    int16_t SerializerIndex = -1;  // assigned when the matching serializer is added
    GhostComponentTypeRef ComponentType;
    uint64_t Hash = 0;  // the (component, variant) hash; equals the serializer's VariantHash
    GhostPrefabType PrefabType = GhostPrefabType::All;
    GhostSendType SendMask = GhostSendType::AllClients;
    uint8_t DefaultRule = 0;
    uint8_t DefaultSerializer = 0;  // the component's strategy when no default-variant rule names one
    uint8_t IsTestVariant = 0;
    uint8_t SendForChildEntities = 0;
    uint8_t IsInputComponent = 0;
    uint8_t IsInputBuffer = 0;
    uint8_t HasDontSupportPrefabOverridesAttribute = 0;
    FixedString64Bytes DisplayName;
};

// The built-in variant that replicates nothing; a default-variant rule naming it keeps the
// component out of every snapshot.
inline constexpr uint64_t DontSerializeVariantHash = GhostVariantHash("*", "DontSerializeVariant");

struct GhostDefaultVariantRule {
    uint64_t VariantForRoot = 0;
    uint64_t VariantForChildren = 0;
    static constexpr GhostDefaultVariantRule ForAll(uint64_t variant) { return {variant, variant}; }
};

class GhostComponentSerializerCollection {
public:
    // Returns the strategy's index, or -1 when the same (component, variant) hash is already there.
    int AddSerializationStrategy(const GhostComponentSerializationStrategy& strategy);
    // Links the descriptor to the strategy of the same component and variant hash and returns its
    // index; -1 (logged) when no such strategy was added first or the descriptor is incomplete.
    int AddSerializer(const GhostComponentSerializerState& serializer);
    // The descriptor with a strategy of its own marked as its component's default, for worlds
    // built by hand rather than through the registration system; AddSerializer's result.
    int AddDefaultSerializer(const GhostComponentSerializerState& serializer);
    // Both types need strategies already; false (logged) otherwise.
    bool AddInputComponent(uint64_t inputComponentTypeHash, uint64_t inputBufferTypeHash);
    void SetDefaultVariant(uint64_t componentTypeHash, GhostDefaultVariantRule rule);

    std::span<const GhostComponentSerializationStrategy> Strategies() const { return strategies_; }
    std::span<const GhostComponentSerializerState> Serializers() const { return serializers_; }
    const std::unordered_map<uint64_t, GhostDefaultVariantRule>& DefaultVariants() const { return defaults_; }
    size_t InputPairCount() const { return inputBuffers_.size(); }
    // 0 when the component has no paired input buffer.
    uint64_t InputBufferOf(uint64_t inputComponentTypeHash) const;

    // The strategy a component of a template uses: the default-variant rule's variant, else the
    // strategy marked default serializer, else the component's only strategy. Null when the
    // component does not replicate (no strategy, or the rule names the don't-serialize variant).
    const GhostComponentSerializationStrategy* SelectStrategy(uint64_t componentTypeHash, bool isRoot) const;
    // The serializer of the selected strategy; null when it has none (nothing to send).
    const GhostComponentSerializerState* SelectSerializer(uint64_t componentTypeHash, bool isRoot) const;
    // Whether a component stays on a template of the given kind (server, interpolated or predicted
    // client). Components without a strategy stay everywhere.
    bool ExistsOn(uint64_t componentTypeHash, bool isRoot, GhostPrefabType kind) const;

    // Over strategies and serializers in order: both ends must register the same things.
    uint64_t Hash() const;

private:
    std::vector<GhostComponentSerializationStrategy> strategies_;
    std::vector<GhostComponentSerializerState> serializers_;
    std::unordered_map<uint64_t, GhostDefaultVariantRule> defaults_;
    std::unordered_map<uint64_t, uint64_t> inputBuffers_;
};

}  // namespace bm
