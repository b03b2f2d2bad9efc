// The snapshot serializer of a replicated component, generated at compile time from the
// component's type description: the fixed-size Snapshot record (one 32-bit member per replicated
// value, 64-byte fixed strings whole, references as ghost id and spawn tick), the change-mask
// groups, and every operation of the serializer interface as typed workers folded over the
// record's members, so that nothing is decided per field at run time.
//
// Declaring one (next to the component, in game code):
//   using HealthGhostComponentSerializer = bm::GhostComponentSerializer<Health>;
//   using ProjectileSpawnIdGhostComponentSerializer =
//       bm::GhostComponentSerializer<ProjectileSpawnId, bm::GhostComponentRules{.OwnerSendType =
//                                                           bm::SendToOwnerType::SendToOwner}>;
// A variant of a platform component names, in its own description, the fields of the component
// that replicate (same names; its options such as quantization apply), and the serializer reads
// and writes the component itself:
//   using CharacterBodyDefaultVariantSerializer =
//       bm::GhostComponentSerializer<bm::CharacterBody, {.SendMask = ...}, CharacterBodyDefaultVariant>;
#pragma once

#include "engine/core/FixedString.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/net/GhostChangeMask.h"
#include "engine/net/GhostComponentSerializerState.h"
#include "engine/net/GhostQuantization.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace bm {

// Wire type of a record member.
enum class GhostMemberType : uint8_t { Int, UInt, Float, FixedString };

// What a member holds of the component, which decides both copies.
enum class GhostMemberSource : uint8_t {
    Bool,
    Int8,
    Int16,
    Int32,
    UInt8,
    UInt16,
    UInt32,
    Float,
    // The record holds the integer from QuantizeFloat, so this member travels as Int and needs its
    // Quantization again to become a float.
    QuantizedFloat,
    GhostId,    // the reference's ghost id; the spawn tick member follows it
    SpawnTick,  // copied together with its ghost id
    FixedString,
    SmallestThree,  // a quaternion packed in one word (see PackSmallestThree); never predicted
};

// One entry of the compile-time table that drives all the workers. RecordOffset addresses the
// Snapshot record while ComponentOffset and FieldOffset address the component, and the two must
// not be mixed. A member fills one 32-bit word, except a fixed string, which takes its whole size
// rounded up to words.
struct GhostSnapshotMember {
    GhostMemberType Type = GhostMemberType::UInt;
    GhostMemberSource Source = GhostMemberSource::UInt32;
    uint32_t RecordOffset = 0;
    uint32_t RecordSize = 4;
    uint32_t ComponentOffset = 0;  // of the value this member is taken from
    uint32_t ValueSize = 4;        // bytes of that value in the component
    uint32_t Group = 0;            // its change-mask bit
    float Quantization = 0.0f;
    // The component field that the member belongs to, for restoring from a backup: set on the
    // field's first member only.
    bool FirstOfField = false;
    // Byte range of the whole field in the component. For a Float3 at offset 8 the three members
    // have ComponentOffset 8, 12 and 16, but FieldOffset is 8 and FieldSize covers all three.
    uint32_t FieldOffset = 0;
    uint32_t FieldSize = 0;
    // Name: Outer_Inner plus a suffix (_x, SpawnTick, ...).
    std::string_view NameOuter;
    std::string_view NameInner;
    std::string_view Suffix;

    // Integer words qualify, including quantized floats and both halves of a ghost reference.
    // Plain floats and strings do not, and a packed quaternion is left out because its word is a
    // bit pattern and not a number that moves evenly.
    bool IsPredicted() const {
        return (Type == GhostMemberType::Int || Type == GhostMemberType::UInt) && Source != GhostMemberSource::SmallestThree;
    }
    // A Float3 field Velocity gives Velocity_x, Velocity_y and Velocity_z; an entity field Target
    // gives Target and TargetSpawnTick. This allocates a string, and MemberIndex calls it while
    // searching.
    std::string Name() const {
        std::string n(NameOuter);
        if (!NameInner.empty()) n.append("_").append(NameInner);
        return n.append(Suffix);
    }
};

namespace ghostdetail {

// Walks the replicated fields of a description and emits its members. Run twice at compile time:
// once to count, once to fill.
struct LayoutBuilder {
    // Both walks run the same code and differ only in this pointer, so the count from the first is
    // the array size that the second fills.
    GhostSnapshotMember* Out = nullptr;  // null while counting
    uint32_t Count = 0;
    uint32_t RecordSize = 0;
    uint32_t Groups = 0;
    // Raised instead of failing on the spot; the static_assert in Layout turns it into a compile
    // error.
    bool Unsupported = false;

    // Takes the member by value, so the caller can go on changing its own copy for the next one.
    // Records are packed in the order of the calls, and since each RecordSize is a multiple of 4,
    // every member stays on a word boundary.
    constexpr void Emit(GhostSnapshotMember m) {
        m.RecordOffset = RecordSize;
        RecordSize += m.RecordSize;
        if (Out) Out[Count] = m;
        ++Count;
    }

    // Turns one non-struct field into its members, which all carry the current value of Groups.
    // The group number advances once at the end, so a field costs one change-mask bit however many
    // members it has.
    constexpr void Leaf(const FieldInfo& f, uint32_t base, std::string_view outer, std::string_view inner,
                        float quantization, uint32_t netFlags) {
        if (f.Count != 1) {
            Unsupported = true;
            return;
        }
        const uint32_t at = base + f.Offset;
        GhostSnapshotMember m{};
        m.Group = Groups;
        m.ComponentOffset = at;
        m.Quantization = quantization;
        m.NameOuter = outer;
        m.NameInner = inner;
        m.FirstOfField = true;
        m.FieldOffset = at;
        m.FieldSize = f.Size;
        // Works on the shared m, so whatever was set before the call, such as the suffix or
        // component offset, goes into the emitted member.
        const auto scalar = [&](GhostMemberType type, GhostMemberSource source, uint32_t size) {
            m.Type = type;
            m.Source = source;
            m.ValueSize = size;
            Emit(m);
        };
        // One member per element, 4 bytes apart in the component. Only the first is marked
        // FirstOfField, so that a restore copies the field once and not once per element.
        const auto floats = [&](int count) {
            constexpr std::string_view suffixes[4] = {"_x", "_y", "_z", "_w"};
            for (int e = 0; e < count; ++e) {
                m.Suffix = count == 1 ? std::string_view{} : suffixes[e];
                m.ComponentOffset = at + 4u * static_cast<uint32_t>(e);
                m.FirstOfField = e == 0;
                // Zero means not quantized: the float then travels as its own bits. Any other
                // value switches all elements of the field to integers.
                if (quantization != 0.0f)
                    scalar(GhostMemberType::Int, GhostMemberSource::QuantizedFloat, 4);
                else
                    scalar(GhostMemberType::Float, GhostMemberSource::Float, 4);
            }
        };
        switch (f.Kind) {
            case FieldKind::Bool: scalar(GhostMemberType::UInt, GhostMemberSource::Bool, 1); break;
            case FieldKind::Int8: scalar(GhostMemberType::Int, GhostMemberSource::Int8, 1); break;
            case FieldKind::Int16: scalar(GhostMemberType::Int, GhostMemberSource::Int16, 2); break;
            case FieldKind::Int32: scalar(GhostMemberType::Int, GhostMemberSource::Int32, 4); break;
            case FieldKind::UInt8: scalar(GhostMemberType::UInt, GhostMemberSource::UInt8, 1); break;
            case FieldKind::UInt16: scalar(GhostMemberType::UInt, GhostMemberSource::UInt16, 2); break;
            case FieldKind::UInt32: scalar(GhostMemberType::UInt, GhostMemberSource::UInt32, 4); break;
            case FieldKind::Float: floats(1); break;
            case FieldKind::Float2: floats(2); break;
            case FieldKind::Float3: floats(3); break;
            case FieldKind::Float4: floats(4); break;
            case FieldKind::Quaternion:
                // The flag wins over quantization: a flagged quaternion becomes one word in place
                // of four, and its Quantization value is not used by the copies.
                if ((netFlags & kGhostNetFlagSmallestThree) != 0) {
                    scalar(GhostMemberType::UInt, GhostMemberSource::SmallestThree, 16);
                } else {
                    floats(4);
                }
                break;
            case FieldKind::Entity:
                m.Type = GhostMemberType::Int;
                m.Source = GhostMemberSource::GhostId;
                m.ValueSize = sizeof(Entity);
                // The two members must be emitted back to back. CopyMemberTo and CopyMemberFrom
                // handle the pair from the GhostId member alone and find the spawn tick at
                // RecordOffset + 4.
                Emit(m);
                m.Type = GhostMemberType::UInt;
                m.Source = GhostMemberSource::SpawnTick;
                m.Suffix = "SpawnTick";
                m.FirstOfField = false;
                Emit(m);
                break;
            case FieldKind::FixedString:
                m.Type = GhostMemberType::FixedString;
                m.Source = GhostMemberSource::FixedString;
                m.ValueSize = f.Size;
                // Rounds up to whole words so the following member stays aligned: a size of 30
                // takes 32 bytes in the record, and 64 stays 64. ValueSize keeps the unrounded
                // size, which bounds the string itself.
                m.RecordSize = (f.Size + 3u) & ~3u;
                Emit(m);
                break;
            default: Unsupported = true; return;
        }
        // Reached only by supported kinds. Members emitted for the next field get the next mask
        // bit.
        ++Groups;
    }

    // Nested structs replicate field by field: each of their fields is a group of its own.
    constexpr void Field(const FieldInfo& f, uint32_t base, std::string_view outer, std::string_view inner,
                         float quantization, uint32_t netFlags) {
        // Structs recurse until a leaf is reached, adding each level's offset to the base, so that
        // a member's ComponentOffset counts from the start of the component.
        if (f.Kind == FieldKind::Struct) {
            // A Struct field always carries its nested description (no null test: comparing
            // function pointers is not a constant expression under sanitizers).
            if (f.Count != 1) {
                Unsupported = true;
                return;
            }
            for (const FieldInfo& nested : f.Nested()) {
                // Replicate is checked at each level, so a nested field can opt out although the
                // struct around it replicates.
                if (!nested.Options.Replicate) continue;
                // A nested quantization other than zero overrides the outer one, and zero inherits
                // it. Net flags are combined with OR, so a flag set on the outer field reaches all
                // nested fields and cannot be switched off further in.
                Field(nested, base + f.Offset, outer, inner.empty() ? nested.Name : inner,
                      nested.Options.Quantization != 0.0f ? nested.Options.Quantization : quantization,
                      nested.Options.NetFlags | netFlags);
            }
            return;
        }
        Leaf(f, base, outer, inner, quantization, netFlags);
    }
};

// An index rather than a pointer: pointer tests are not constant expressions under sanitizers.
constexpr int FindField(std::span<const FieldInfo> fields, std::string_view name) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].Name == name) return static_cast<int>(i);
    // Walk treats a negative index as a variant field that the component lacks.
    return -1;
}

// Component fields as the variant names them; for the component itself, its own fields.
template <typename Component, typename Variant>
constexpr void Walk(LayoutBuilder& b) {
    constexpr const auto& component = Describe<Component>();
    if constexpr (std::is_same_v<Component, Variant>) {
        // Description order becomes member order, and with it record offsets, mask bits and the
        // order on the wire. Reordering replicated fields in a description therefore changes the
        // format.
        for (const FieldInfo& f : component.Fields)
            if (f.Options.Replicate) b.Field(f, 0, f.Name, {}, f.Options.Quantization, f.Options.NetFlags);
    } else {
        constexpr const auto& variant = Describe<Variant>();
        const std::span<const FieldInfo> own(component.Fields.data(), component.Fields.size());
        // The variant's order and options decide what is sent, but offsets and sizes come from the
        // component's own field, because the workers read and write the component and not the
        // variant.
        for (const FieldInfo& v : variant.Fields) {
            if (!v.Options.Replicate) continue;
            const int index = FindField(own, v.Name);
            if (index < 0) {
                b.Unsupported = true;
                return;
            }
            const FieldInfo& f = own[static_cast<size_t>(index)];
            // A name match alone is not enough: a field of another kind or size would describe
            // different bytes at that offset. Such a variant does not compile.
            if (f.Kind != v.Kind || f.Size != v.Size || f.Count != v.Count) {
                b.Unsupported = true;
                return;
            }
            // Only the options of the top-level field are replaced. Inside a struct the nested
            // options still come from the component's description, with the variant's quantization
            // and flags handed down to them.
            b.Field(f, 0, f.Name, {}, v.Options.Quantization, v.Options.NetFlags);
        }
    }
}

// The finished table for one pair of component and variant, evaluated entirely at compile time.
// Counted runs first because the array length depends on it.
template <typename Component, typename Variant>
struct Layout {
    static constexpr LayoutBuilder Counted = [] {
        LayoutBuilder b;
        Walk<Component, Variant>(b);
        return b;
    }();
    static_assert(!Counted.Unsupported,
                  "a replicated field has a kind snapshots cannot carry (64-bit values, doubles, raw bytes, "
                  "C arrays) or a variant names a field the component lacks");
    static constexpr uint32_t MemberCount = Counted.Count;
    // The second walk writes through Out into an array of exactly the counted size. The walk must
    // not depend on Out for anything except storing, or the two passes would disagree about the
    // count.
    static constexpr std::array<GhostSnapshotMember, MemberCount> Members = [] {
        std::array<GhostSnapshotMember, MemberCount> members{};
        LayoutBuilder b;
        b.Out = members.data();
        Walk<Component, Variant>(b);
        return members;
    }();
    static constexpr uint32_t RecordSize = Counted.RecordSize;
    static constexpr uint32_t Groups = Counted.Groups;

    // Fingerprint of the record format. It covers names, wire types, sources, groups, quantization
    // and record placement, so renumbering GhostMemberType or GhostMemberSource changes it too.
    // Component offsets are left out: padding or an unreplicated field that only shifts a value in
    // memory keeps the hash.
    static constexpr uint64_t FieldsHash = [] {
        uint64_t h = GhostHashBytes(Describe<Component>().Name);
        for (const GhostSnapshotMember& m : Members) {
            h = GhostHashBytes(m.NameOuter, h);
            h = GhostHashBytes(m.NameInner, h);
            h = GhostHashBytes(m.Suffix, h);
            // Packs four values into one word without overlap: type in bits 56 to 63, source in 48
            // to 55, group from 32 up, and the raw float bits of the quantization in the low 32.
            h = GhostHashCombine(h, (uint64_t{static_cast<uint8_t>(m.Type)} << 56) |
                                        (uint64_t{static_cast<uint8_t>(m.Source)} << 48) |
                                        (uint64_t{m.Group} << 32) | std::bit_cast<uint32_t>(m.Quantization));
            h = GhostHashCombine(h, (uint64_t{m.RecordOffset} << 32) | m.RecordSize);
        }
        return h;
    }();
};

// Goes through memcpy because the bytes are not declared as a V; a cast pointer would break the
// aliasing rules and could be misaligned. The offset is in bytes and is not checked.
template <typename V>
inline V Load(const void* base, uint32_t offset) {
    V v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof(V));
    return v;
}
// Counterpart of Load. Callers name V explicitly where the value's own type could differ from the
// stored width, since sizeof(V) decides how many bytes are overwritten.
template <typename V>
inline void Store(void* base, uint32_t offset, const V& v) {
    std::memcpy(static_cast<uint8_t*>(base) + offset, &v, sizeof(V));
}

// A fixed string as stored in a record or component: 2-byte length, then the bytes. The length
// is clamped to what the storage can hold, so a corrupt length never reads past it.
inline std::string_view StringAt(const void* base, uint32_t offset, uint32_t size) {
    const uint16_t length = Load<uint16_t>(base, offset);
    // Two bytes go to the length and one more is held back, so 64 bytes of storage give at most 61
    // characters; a stored length of 500 would yield a view of 61. The size must be at least 3, or
    // the subtraction wraps.
    const uint32_t capacity = size - 3u;
    return {reinterpret_cast<const char*>(static_cast<const uint8_t*>(base) + offset + 2),
            length <= capacity ? length : capacity};
}

}  // namespace ghostdetail

// Has only static members, so each combination of component, rules and variant is its own type
// with its own descriptor cache. The entry points take untyped pointers and cast them unchecked: a
// snapshot or baseline must be a record of this very type, aligned to 4, and a component pointer
// must point to a Component.
template <typename Component, GhostComponentRules RulesValue = GhostComponentRules{}, typename Variant = Component>
struct GhostComponentSerializer {
    using ComponentType = Component;
    using VariantType = Variant;
    using LayoutType = ghostdetail::Layout<Component, Variant>;

    static constexpr GhostComponentRules Rules = RulesValue;
    static constexpr int ChangeMaskBits = static_cast<int>(LayoutType::Groups);
    static constexpr int SnapshotSize = static_cast<int>(LayoutType::RecordSize);
    static constexpr int MemberCount = static_cast<int>(LayoutType::MemberCount);
    static constexpr const auto& Members = LayoutType::Members;
    static constexpr uint64_t GhostFieldsHash = LayoutType::FieldsHash;
    // Mixes both names, so two variants of one component can be told apart. Without a variant the
    // component's name stands in both places.
    static constexpr uint64_t VariantHash = GhostVariantHash(Describe<Component>().Name, Describe<Variant>().Name);
    // ChangeBits gathers the groups in one uint32_t by shifting 1u by the group number, and a
    // shift of 32 or more would be undefined.
    static_assert(ChangeMaskBits <= 32, "a component replicates at most 32 field groups");
    static_assert(!Rules.SendEnabledState || IsEnableableType<Component>,
                  "only an enableable component can replicate its enabled state");

    // The record: plain data of SnapshotSize bytes (one byte when there are no members, though
    // SizeInSnapshot says 0 then).
    struct Snapshot {
        // The alignment matches the word layout that Emit produces. Access still goes through Load
        // and Store, since the storage is plain bytes.
        alignas(4) uint8_t Bytes[SnapshotSize > 0 ? SnapshotSize : 1];
    };

    // Process-wide descriptor cache; written on the main thread during world creation only.
    static inline GhostComponentSerializerState s_State{};
    // Follows the result of FillEntryTable: while that returns false, the next GetState builds the
    // descriptor again instead of returning the cache.
    static inline bool s_StateInitialized = false;

    // Builds the descriptor from the compile-time constants on the first successful call and
    // returns the cached copy afterwards, in which case the state argument is not looked at.
    static GhostComponentSerializerState GetState(const GhostSerializerSystemState& state) {
        if (s_StateInitialized) return s_State;
        constexpr const auto& d = Describe<Component>();
        GhostComponentSerializerState s{};
        s.SerializerHash = 0;
        s.GhostFieldsHash = GhostFieldsHash;
        s.VariantHash = VariantHash;
        s.ComponentType = {d.Name, GhostHashBytes(d.Name), true, IsBufferType<Component>, IsEnableableType<Component>};
        s.SerializationStrategyIndex = -1;
        // An empty struct still has a sizeof of 1 in C++, so tag components are reported as 0
        // bytes explicitly.
        s.ComponentSize = d.IsEmpty ? 0 : static_cast<int>(d.Size);
        s.SnapshotSize = SnapshotSize;
        s.ChangeMaskBits = ChangeMaskBits;
        s.SendEnabledState = Rules.SendEnabledState;
        s.PrefabType = Rules.PrefabType;
        s.SendMask = Rules.SendMask;
        s.SendToOwner = Rules.OwnerSendType;
        s_StateInitialized = state.FillEntryTable(s, Functions());
        // Stored after FillEntryTable has run, whatever it returned; only the flag above decides
        // whether later calls use it.
        s_State = s;
        return s;
    }

    // Function table through which callers that know no component type reach this serializer. A
    // new interface operation needs its line here as well as its entry point below.
    static constexpr GhostComponentSerializerFunctions Functions() {
        GhostComponentSerializerFunctions f;
        f.ChangeMaskSizeInBits = &ChangeMaskSizeInBits;
        f.HasGhostFields = &HasGhostFields;
        f.SizeInSnapshot = &SizeInSnapshot;
        f.CopyToSnapshot = &CopyToSnapshot;
        f.CopyFromSnapshot = &CopyFromSnapshot;
        f.CalculateChangeMask = &CalculateChangeMask;
        f.SerializeCombined = &SerializeCombined;
        f.SerializeWithPredictedBaseline = &SerializeWithPredictedBaseline;
        f.Serialize = &Serialize;
        f.PredictDelta = &PredictDelta;
        f.Deserialize = &Deserialize;
        f.RestoreFromBackup = &RestoreFromBackup;
        return f;
    }

    // ---- the interface's entry points: cast and run the typed worker --------------------------
    static int ChangeMaskSizeInBits() { return ChangeMaskBits; }
    static bool HasGhostFields() { return MemberCount > 0; }
    static int SizeInSnapshot() { return SnapshotSize; }

    static void CopyToSnapshot(const GhostSerializerState& state, void* snapshot, const void* component) {
        CopyToSnapshotGenerated(state, *static_cast<Snapshot*>(snapshot), *static_cast<const Component*>(component));
    }
    // The interpolation arguments and the later snapshot are unnamed because this serializer does
    // not blend: the component takes the values of the earlier snapshot as they are.
    static void CopyFromSnapshot(const GhostSerializerState& state, void* component, float, uint32_t,
                                 const void* snapshotBefore, const void*) {
        CopyFromSnapshotGenerated(state, *static_cast<Component*>(component),
                                  *static_cast<const Snapshot*>(snapshotBefore));
    }
    static void CalculateChangeMask(const void* snapshot, const void* baseline, uint32_t* changeMaskData,
                                    int startOffset) {
        CalculateChangeMaskGenerated(*static_cast<const Snapshot*>(snapshot), *static_cast<const Snapshot*>(baseline),
                                     changeMaskData, startOffset);
    }
    // Finds the changes, writes the data and stores the mask bits in one pass. It gives the same
    // result as CalculateChangeMask followed by Serialize on the same records.
    static void SerializeCombined(const void* snapshot, const void* baseline, uint32_t* changeMaskData,
                                  int startOffset, DataStreamWriter& writer, const StreamCompressionModel& model) {
        SerializeCombinedGenerated(*static_cast<const Snapshot*>(snapshot), *static_cast<const Snapshot*>(baseline),
                                   changeMaskData, startOffset, writer, model);
    }
    static void SerializeWithPredictedBaseline(const void* snapshot, const void* baseline0, const void* baseline1,
                                               const void* baseline2, const GhostDeltaPredictor& predictor,
                                               uint32_t* changeMaskData, int startOffset, DataStreamWriter& writer,
                                               const StreamCompressionModel& model) {
        // Works on a copy because the prediction overwrites its first argument, while baseline0
        // belongs to the caller and is const. Both the change mask and the deltas refer to this
        // predicted record, so a reader has to run PredictDelta on the same three baselines before
        // Deserialize.
        Snapshot predicted = *static_cast<const Snapshot*>(baseline0);
        PredictDeltaGenerated(predicted, *static_cast<const Snapshot*>(baseline1),
                              *static_cast<const Snapshot*>(baseline2), predictor);
        SerializeCombinedGenerated(*static_cast<const Snapshot*>(snapshot), predicted, changeMaskData, startOffset,
                                   writer, model);
    }
    // Trusts the mask bits already at startOffset and does not compare again. They must come from
    // the same snapshot and baseline, or a changed group would be left out of the stream.
    static void Serialize(const void* snapshot, const void* baseline, const uint32_t* changeMaskData, int startOffset,
                          DataStreamWriter& writer, const StreamCompressionModel& model) {
        SerializeGenerated(*static_cast<const Snapshot*>(snapshot), *static_cast<const Snapshot*>(baseline),
                           changeMaskData, startOffset, writer, model);
    }
    // In and out parameter: snapshotData must hold the newest baseline on entry and holds the
    // predicted one on return.
    static void PredictDelta(void* snapshotData, const void* baseline1Data, const void* baseline2Data,
                             const GhostDeltaPredictor& predictor) {
        PredictDeltaGenerated(*static_cast<Snapshot*>(snapshotData), *static_cast<const Snapshot*>(baseline1Data),
                              *static_cast<const Snapshot*>(baseline2Data), predictor);
    }
    static void Deserialize(DataStreamReader& reader, const StreamCompressionModel& model, const uint32_t* changeMask,
                            int startOffset, void* snapshot, const void* baseline) {
        DeserializeGenerated(reader, model, changeMask, startOffset, *static_cast<Snapshot*>(snapshot),
                             *static_cast<const Snapshot*>(baseline));
    }
    static void RestoreFromBackup(void* component, const void* backup) {
        RestoreFromBackupGenerated(*static_cast<Component*>(component), *static_cast<const Component*>(backup));
    }

    // ---- typed workers ------------------------------------------------------------------------
    static void CopyToSnapshotGenerated(const GhostSerializerState& state, Snapshot& snapshot,
                                        const Component& component) {
        // Between them the members fill the whole record, padding included, so the caller does not
        // have to clear it first.
        ForEachMember([&]<size_t I>() { CopyMemberTo<I>(state, snapshot, component); });
    }
    static void CopyFromSnapshotGenerated(const GhostSerializerState& state, Component& component,
                                          const Snapshot& before) {
        // Writes only the bytes of replicated fields; the rest of the component keeps its values.
        ForEachMember([&]<size_t I>() { CopyMemberFrom<I>(state, component, before); });
    }
    static uint32_t ChangeBits(const Snapshot& snapshot, const Snapshot& baseline) {
        uint32_t bits = 0;
        ForEachMember([&]<size_t I>() {
            // Members of a field share a bit, so a Float3 in group 2 whose y alone changed gives
            // bits = 4, and all three elements are then sent.
            if (MemberDiffers<I>(snapshot, baseline)) bits |= 1u << Members[I].Group;
        });
        return bits;
    }
    static void CalculateChangeMaskGenerated(const Snapshot& snapshot, const Snapshot& baseline,
                                             uint32_t* changeMaskData, int startOffset) {
        WriteChangeMaskBits(changeMaskData, startOffset, ChangeMaskBits, ChangeBits(snapshot, baseline));
    }
    static void SerializeCombinedGenerated(const Snapshot& snapshot, const Snapshot& baseline,
                                           uint32_t* changeMaskData, int startOffset, DataStreamWriter& writer,
                                           const StreamCompressionModel& model) {
        const uint32_t bits = ChangeBits(snapshot, baseline);
        WriteMembers(bits, snapshot, baseline, writer, model);
        // Also done when nothing changed: the zeros replace whatever an earlier use left at these
        // positions.
        WriteChangeMaskBits(changeMaskData, startOffset, ChangeMaskBits, bits);
    }
    static void SerializeGenerated(const Snapshot& snapshot, const Snapshot& baseline, const uint32_t* changeMaskData,
                                   int startOffset, DataStreamWriter& writer, const StreamCompressionModel& model) {
        WriteMembers(ReadChangeMaskBits(changeMaskData, startOffset, ChangeMaskBits), snapshot, baseline, writer,
                     model);
    }
    static void PredictDeltaGenerated(Snapshot& snapshot, const Snapshot& baseline1, const Snapshot& baseline2,
                                      const GhostDeltaPredictor& predictor) {
        ForEachMember([&]<size_t I>() {
            constexpr GhostSnapshotMember m = Members[I];
            // Decided at compile time. Members that fail the test keep the value they had in the
            // newest baseline, which then serves as their delta base.
            if constexpr ((m.Type == GhostMemberType::UInt || m.Type == GhostMemberType::Int) &&
                          m.Source != GhostMemberSource::SmallestThree) {
                // Signed members go through the same call as raw 32-bit words. Reading snapshot
                // here yields the newest baseline's value, because this member has not been
                // overwritten yet.
                const uint32_t v = predictor.PredictUInt(Word(snapshot, m.RecordOffset), Word(baseline1, m.RecordOffset),
                                                         Word(baseline2, m.RecordOffset));
                ghostdetail::Store(snapshot.Bytes, m.RecordOffset, v);
            }
        });
    }
    static void DeserializeGenerated(DataStreamReader& reader, const StreamCompressionModel& model,
                                     const uint32_t* changeMask, int startOffset, Snapshot& snapshot,
                                     const Snapshot& baseline) {
        // The mask must already be in place before the component's data is read, since the stream
        // itself does not say which members follow.
        const uint32_t bits = ReadChangeMaskBits(changeMask, startOffset, ChangeMaskBits);
        ForEachMember([&]<size_t I>() { ReadMember<I>(bits, reader, model, snapshot, baseline); });
    }
    static void RestoreFromBackupGenerated(Component& component, const Component& backup) {
        ForEachMember([&]<size_t I>() {
            constexpr GhostSnapshotMember m = Members[I];
            // Copies each replicated field in one piece, unquantized and at full size. The other
            // members of the field are skipped, and fields that do not replicate keep their
            // current value.
            if constexpr (m.FirstOfField)
                std::memcpy(reinterpret_cast<uint8_t*>(&component) + m.FieldOffset,
                            reinterpret_cast<const uint8_t*>(&backup) + m.FieldOffset, m.FieldSize);
        });
    }

    // ---- record access by member name (tools and tests; not for the hot path) -----------------
    static int MemberIndex(std::string_view name) {
        // Returns the first match, or -1 when no member has the name. Each step builds a string,
        // so the cost grows with the member count.
        for (int i = 0; i < MemberCount; ++i)
            if (Members[i].Name() == name) return i;
        return -1;
    }
    template <typename V>
    static V Get(const Snapshot& s, std::string_view name) {
        // Returns the stored word reinterpreted as V, not the component's value: a quantized float
        // must be read as int32_t and comes back still quantized. The name has to exist, because
        // the index is used without a check.
        static_assert(sizeof(V) == 4);
        return ghostdetail::Load<V>(s.Bytes, Members[MemberIndex(name)].RecordOffset);
    }
    template <typename V>
    static void Set(Snapshot& s, std::string_view name, V value) {
        // Stores the four bytes as given, without quantizing or packing, under the same
        // precondition on the name as Get.
        static_assert(sizeof(V) == 4);
        ghostdetail::Store(s.Bytes, Members[MemberIndex(name)].RecordOffset, value);
    }

private:
    template <typename F>
    static void ForEachMember(F&& f) {
        // Calls f with each member index as a template argument, so Members[I] is a constant
        // inside and if constexpr can drop the other branches. The comma fold runs strictly from
        // left to right, and writer and reader rely on that for the stream order. With no members
        // it expands to nothing.
        [&]<size_t... I>(std::index_sequence<I...>) {
            (f.template operator()<I>(), ...);
        }(std::make_index_sequence<MemberCount>{});
    }

    static uint32_t Word(const Snapshot& s, uint32_t offset) { return ghostdetail::Load<uint32_t>(s.Bytes, offset); }

    // Converts one component value to its record form. The branch is picked by Source and not by
    // Type, because several sources share a wire type but differ in width in the component.
    template <size_t I>
    static void CopyMemberTo(const GhostSerializerState& state, Snapshot& s, const Component& c) {
        using namespace ghostdetail;
        constexpr GhostSnapshotMember m = Members[I];
        const void* src = &c;
        if constexpr (m.Source == GhostMemberSource::Bool) {
            // Read as a byte and reduced to 0 or 1, so two true values cannot differ in the
            // record.
            Store<uint32_t>(s.Bytes, m.RecordOffset, Load<uint8_t>(src, m.ComponentOffset) != 0 ? 1u : 0u);
        } else if constexpr (m.Source == GhostMemberSource::Int8) {
            // The signed load extends the sign: an int8 of -1 becomes the word 0xffffffff, which
            // the signed delta coding sees as -1 and not as 255.
            Store<int32_t>(s.Bytes, m.RecordOffset, Load<int8_t>(src, m.ComponentOffset));
        } else if constexpr (m.Source == GhostMemberSource::Int16) {
            Store<int32_t>(s.Bytes, m.RecordOffset, Load<int16_t>(src, m.ComponentOffset));
        } else if constexpr (m.Source == GhostMemberSource::Int32 || m.Source == GhostMemberSource::UInt32 ||
                             m.Source == GhostMemberSource::Float) {
            // These are 4 bytes wide already, so the bits are copied unchanged; a float is not
            // converted to an integer here.
            Store<uint32_t>(s.Bytes, m.RecordOffset, Load<uint32_t>(src, m.ComponentOffset));
        } else if constexpr (m.Source == GhostMemberSource::UInt8) {
            Store<uint32_t>(s.Bytes, m.RecordOffset, Load<uint8_t>(src, m.ComponentOffset));
        } else if constexpr (m.Source == GhostMemberSource::UInt16) {
            Store<uint32_t>(s.Bytes, m.RecordOffset, Load<uint16_t>(src, m.ComponentOffset));
        } else if constexpr (m.Source == GhostMemberSource::QuantizedFloat) {
            Store<int32_t>(s.Bytes, m.RecordOffset, QuantizeFloat(Load<float>(src, m.ComponentOffset), m.Quantization));
        } else if constexpr (m.Source == GhostMemberSource::SmallestThree) {
            Store<uint32_t>(s.Bytes, m.RecordOffset, PackSmallestThree(Load<std::array<float, 4>>(src, m.ComponentOffset)));
        } else if constexpr (m.Source == GhostMemberSource::GhostId) {
            GhostReference ghost;
            // Without a map, or for an entity that is not a ghost, the default reference is
            // stored. The explicit reset also drops anything a failed lookup may have left in
            // ghost.
            if (!state.GhostMap || !state.GhostMap->TryGetGhost(Load<Entity>(src, m.ComponentOffset), ghost))
                ghost = {};
            Store<int32_t>(s.Bytes, m.RecordOffset, ghost.GhostId);
            Store<uint32_t>(s.Bytes, m.RecordOffset + 4, ghost.SpawnTick);
        } else if constexpr (m.Source == GhostMemberSource::FixedString) {
            // Copies the storage as it is, including bytes behind the text. They do no harm to
            // change detection, because MemberDiffers compares only the text.
            std::memcpy(s.Bytes + m.RecordOffset, reinterpret_cast<const uint8_t*>(src) + m.ComponentOffset,
                        m.ValueSize);
            // Clears the 0 to 3 bytes added by rounding up, which the component has no data for.
            std::memset(s.Bytes + m.RecordOffset + m.ValueSize, 0, m.RecordSize - m.ValueSize);
        }
        // SpawnTick: written with its ghost id.
    }

    // Reverse of CopyMemberTo. The SpawnTick source has no branch in either function, as the
    // GhostId member takes care of it.
    template <size_t I>
    static void CopyMemberFrom(const GhostSerializerState& state, Component& c, const Snapshot& s) {
        using namespace ghostdetail;
        constexpr GhostSnapshotMember m = Members[I];
        void* dst = &c;
        const uint32_t w = Word(s, m.RecordOffset);
        if constexpr (m.Source == GhostMemberSource::Bool) {
            Store<bool>(dst, m.ComponentOffset, w != 0);
        } else if constexpr (m.Source == GhostMemberSource::Int8 || m.Source == GhostMemberSource::UInt8) {
            // Keeping the low byte is right for both signs: 0xffffffff gives 0xff, which an int8
            // field reads as -1. The 16-bit branch below works the same way.
            Store<uint8_t>(dst, m.ComponentOffset, static_cast<uint8_t>(w));
        } else if constexpr (m.Source == GhostMemberSource::Int16 || m.Source == GhostMemberSource::UInt16) {
            Store<uint16_t>(dst, m.ComponentOffset, static_cast<uint16_t>(w));
        } else if constexpr (m.Source == GhostMemberSource::Int32 || m.Source == GhostMemberSource::UInt32 ||
                             m.Source == GhostMemberSource::Float) {
            Store<uint32_t>(dst, m.ComponentOffset, w);
        } else if constexpr (m.Source == GhostMemberSource::QuantizedFloat) {
            Store<float>(dst, m.ComponentOffset, DequantizeFloat(static_cast<int32_t>(w), m.Quantization));
        } else if constexpr (m.Source == GhostMemberSource::SmallestThree) {
            Store<std::array<float, 4>>(dst, m.ComponentOffset, UnpackSmallestThree(w));
        } else if constexpr (m.Source == GhostMemberSource::GhostId) {
            const GhostReference ghost{static_cast<int32_t>(w), Word(s, m.RecordOffset + 4)};
            Entity e = Entity::Null;
            // Id 0 means no ghost. In that case, or without a map, the field becomes Entity::Null;
            // otherwise the lookup gets both the id and the spawn tick.
            if (ghost.GhostId != 0 && state.GhostMap) e = state.GhostMap->FindSpawnedGhost(ghost);
            Store<Entity>(dst, m.ComponentOffset, e);
        } else if constexpr (m.Source == GhostMemberSource::FixedString) {
            // Rebuilt from the clamped view so that the component's string is always well formed.
            const std::string_view text = StringAt(s.Bytes, m.RecordOffset, m.ValueSize);
            uint8_t* out = reinterpret_cast<uint8_t*>(dst) + m.ComponentOffset;
            const uint16_t length = static_cast<uint16_t>(text.size());
            std::memmove(out + 2, text.data(), text.size());
            // Clears all storage behind the text. With 64 bytes and 5 characters that is 57 bytes,
            // and at the full 61 characters one zero byte still remains after the text.
            std::memset(out + 2 + text.size(), 0, m.ValueSize - 2 - text.size());
            std::memcpy(out, &length, 2);
        }
    }

    template <size_t I>
    static bool MemberDiffers(const Snapshot& a, const Snapshot& b) {
        using namespace ghostdetail;
        constexpr GhostSnapshotMember m = Members[I];
        // The comparison follows the wire type. Quantized values compare as integers, so a
        // movement too small to change the quantized number does not mark the group.
        if constexpr (m.Type == GhostMemberType::Float) {
            // Compares by value and not by bits: 0.0 and -0.0 count as equal and are not sent,
            // while a NaN differs even from itself and marks its group each time.
            return Load<float>(a.Bytes, m.RecordOffset) != Load<float>(b.Bytes, m.RecordOffset);
        } else if constexpr (m.Type == GhostMemberType::FixedString) {
            // Goes through the clamped views, so leftover bytes after the text do not count as a
            // change.
            return StringAt(a.Bytes, m.RecordOffset, m.ValueSize) != StringAt(b.Bytes, m.RecordOffset, m.ValueSize);
        } else {
            return Word(a, m.RecordOffset) != Word(b, m.RecordOffset);
        }
    }

    static void WriteMembers(uint32_t bits, const Snapshot& s, const Snapshot& b, DataStreamWriter& writer,
                             const StreamCompressionModel& model) {
        // Nothing at all is written for an unchanged component. The reader matches this, as it
        // takes nothing from the stream for a clear bit.
        if (bits == 0) return;
        ForEachMember([&]<size_t I>() {
            using namespace ghostdetail;
            constexpr GhostSnapshotMember m = Members[I];
            // Leaves only the lambda, so the loop goes on with the next member.
            if ((bits & (1u << m.Group)) == 0) return;
            // These branches and the ones in ReadMember must stay in step: each write needs the
            // read of the same type against the same baseline value, or the rest of the stream is
            // misread.
            if constexpr (m.Type == GhostMemberType::Int) {
                writer.WritePackedIntDelta(Load<int32_t>(s.Bytes, m.RecordOffset), Load<int32_t>(b.Bytes, m.RecordOffset),
                                           model);
            } else if constexpr (m.Type == GhostMemberType::UInt) {
                writer.WritePackedUIntDelta(Word(s, m.RecordOffset), Word(b, m.RecordOffset), model);
            } else if constexpr (m.Type == GhostMemberType::Float) {
                writer.WritePackedFloatDelta(Load<float>(s.Bytes, m.RecordOffset), Load<float>(b.Bytes, m.RecordOffset),
                                             model);
            } else {
                writer.WritePackedFixedStringDelta(StringAt(s.Bytes, m.RecordOffset, m.ValueSize),
                                                   StringAt(b.Bytes, m.RecordOffset, m.ValueSize), model);
            }
        });
    }

    template <size_t I>
    static void ReadMember(uint32_t bits, DataStreamReader& reader, const StreamCompressionModel& model, Snapshot& s,
                           const Snapshot& b) {
        using namespace ghostdetail;
        constexpr GhostSnapshotMember m = Members[I];
        // Unchanged groups are filled from the baseline, so after the loop the record is complete
        // and can itself serve as a later baseline.
        if ((bits & (1u << m.Group)) == 0) {
            std::memcpy(s.Bytes + m.RecordOffset, b.Bytes + m.RecordOffset, m.RecordSize);
            return;
        }
        if constexpr (m.Type == GhostMemberType::Int) {
            Store<int32_t>(s.Bytes, m.RecordOffset, reader.ReadPackedIntDelta(Load<int32_t>(b.Bytes, m.RecordOffset), model));
        } else if constexpr (m.Type == GhostMemberType::UInt) {
            Store<uint32_t>(s.Bytes, m.RecordOffset, reader.ReadPackedUIntDelta(Word(b, m.RecordOffset), model));
        } else if constexpr (m.Type == GhostMemberType::Float) {
            Store<float>(s.Bytes, m.RecordOffset, reader.ReadPackedFloatDelta(Load<float>(b.Bytes, m.RecordOffset), model));
        } else {
            // Read into a scratch copy: the baseline's view may alias the record being written.
            char text[m.ValueSize - 3];
            // The buffer has ValueSize - 3 characters, the same capacity that StringAt allows, so
            // 64 bytes of storage take up to 61.
            const size_t length = reader.ReadPackedFixedStringDelta(
                std::span<char>(text, sizeof(text)), StringAt(b.Bytes, m.RecordOffset, m.ValueSize), model);
            const uint16_t stored = static_cast<uint16_t>(length);
            // Has to wait until the read is finished, because clearing the record could wipe the
            // baseline text that the delta needs. It leaves the bytes after the text and the
            // padding at zero.
            std::memset(s.Bytes + m.RecordOffset, 0, m.RecordSize);
            std::memcpy(s.Bytes + m.RecordOffset, &stored, 2);
            std::memcpy(s.Bytes + m.RecordOffset + 2, text, length);
        }
    }
};

}  // namespace bm
