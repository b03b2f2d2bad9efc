// The descriptor of one component serializer as the platform keeps it in its serializer
// collection: identity and hashes, sizes, sending rules, and the table of entry points through
// which snapshot code runs the serializer without knowing the component.
#pragma once

#include "engine/net/DataStreamReader.h"
#include "engine/net/DataStreamWriter.h"
#include "engine/net/GhostComponentRules.h"
#include "engine/net/GhostDeltaPredictor.h"
#include "engine/net/GhostSerializerState.h"
#include "engine/net/StreamCompressionModel.h"

#include <cstdint>
#include <string_view>

namespace bm {

// Entry points, in the order of the serializer interface. Records and components are untyped
// addresses owned by the platform.
struct GhostComponentSerializerFunctions {
    int (*ChangeMaskSizeInBits)() = nullptr;
    bool (*HasGhostFields)() = nullptr;
    int (*SizeInSnapshot)() = nullptr;
    void (*CopyToSnapshot)(const GhostSerializerState& state, void* snapshot, const void* component) = nullptr;
    void (*CopyFromSnapshot)(const GhostSerializerState& state, void* component, float interpolationFactor,
                             uint32_t interpolationFactorRaw, const void* snapshotBefore,
                             const void* snapshotAfter) = nullptr;
    void (*CalculateChangeMask)(const void* snapshot, const void* baseline, uint32_t* changeMaskData,
                                int startOffset) = nullptr;
    void (*SerializeCombined)(const void* snapshot, const void* baseline, uint32_t* changeMaskData, int startOffset,
                              DataStreamWriter& writer, const StreamCompressionModel& model) = nullptr;
    void (*SerializeWithPredictedBaseline)(const void* snapshot, const void* baseline0, const void* baseline1,
                                           const void* baseline2, const GhostDeltaPredictor& predictor,
                                           uint32_t* changeMaskData, int startOffset, DataStreamWriter& writer,
                                           const StreamCompressionModel& model) = nullptr;
    void (*Serialize)(const void* snapshot, const void* baseline, const uint32_t* changeMaskData, int startOffset,
                      DataStreamWriter& writer, const StreamCompressionModel& model) = nullptr;
    void (*PredictDelta)(void* snapshotData, const void* baseline1Data, const void* baseline2Data,
                         const GhostDeltaPredictor& predictor) = nullptr;
    void (*Deserialize)(DataStreamReader& reader, const StreamCompressionModel& model, const uint32_t* changeMask,
                        int startOffset, void* snapshot, const void* baseline) = nullptr;
    void (*RestoreFromBackup)(void* component, const void* backup) = nullptr;
};

// The component a descriptor is for, by the name and stable hash its type description gives
// (the same in every process); the platform resolves the world's type index from them.
struct GhostComponentTypeRef {
    std::string_view Name;
    uint64_t StableHash = 0;
    bool ReadWrite = true;
    bool IsBuffer = false;
    bool IsEnableable = false;

    friend constexpr bool operator==(const GhostComponentTypeRef&, const GhostComponentTypeRef&) = default;
};

struct GhostComponentSerializerState {
    uint64_t SerializerHash = 0;
    uint64_t GhostFieldsHash = 0;
    uint64_t VariantHash = 0;
    GhostComponentTypeRef ComponentType;
    int SerializationStrategyIndex = -1;
    int ComponentSize = 0;
    int SnapshotSize = 0;
    int ChangeMaskBits = 0;
    bool SendEnabledState = false;  // replicates the enabled state
    GhostPrefabType PrefabType = GhostPrefabType::All;
    GhostSendType SendMask = GhostSendType::AllClients;
    SendToOwnerType SendToOwner = SendToOwnerType::All;
    GhostComponentSerializerFunctions Functions;  // the entry table

    GhostComponentRules Rules() const { return {PrefabType, SendMask, SendToOwner, SendEnabledState}; }
};

// What GetState needs of the calling system: the platform's step that installs the entry table.
// Returns false when the table cannot be installed; the serializer then builds its descriptor
// again on the next call.
struct GhostSerializerSystemState {
    bool (*FillEntryTable)(GhostComponentSerializerState& descriptor,
                           const GhostComponentSerializerFunctions& functions) = &DefaultFillEntryTable;

    static bool DefaultFillEntryTable(GhostComponentSerializerState& descriptor,
                                      const GhostComponentSerializerFunctions& functions) {
        descriptor.Functions = functions;
        const auto& f = functions;
        return f.ChangeMaskSizeInBits && f.HasGhostFields && f.SizeInSnapshot && f.CopyToSnapshot &&
               f.CopyFromSnapshot && f.CalculateChangeMask && f.SerializeCombined &&
               f.SerializeWithPredictedBaseline && f.Serialize && f.PredictDelta && f.Deserialize &&
               f.RestoreFromBackup;
    }
};

// FNV-1a, 64 bits: stable hashes of names and layouts, the same in every build. Matches the
// type registry's stable type hash for a type's name.
constexpr uint64_t GhostHashBytes(std::string_view text, uint64_t hash = 1469598103934665603ull) {
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}
constexpr uint64_t GhostHashCombine(uint64_t hash, uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (8 * i)) & 0xffu;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The hash of a (component, variant) pair: serializer descriptors and serialization strategies
// carry the same value. A component serialized as it is uses its own name as the variant.
constexpr uint64_t GhostVariantHash(std::string_view componentName, std::string_view variantName) {
    return GhostHashBytes(variantName, GhostHashCombine(GhostHashBytes(componentName), 0x76617269616e74ull));
}

}  // namespace bm
