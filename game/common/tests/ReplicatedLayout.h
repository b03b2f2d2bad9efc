// Test helper: the replicated fields of a described type, flattened through nested structs, and
// the snapshot record they make (members, bytes, change-mask bits), for comparing declarations
// against the wire tables.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "game/common/GhostRuleTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace game::wiretest {

struct ReplicatedField {
    std::string Name;  // nested fields as "Outer.inner"
    bm::FieldKind Kind;
    uint32_t Size;
    float Quantization;
};

inline void CollectReplicated(std::span<const bm::FieldInfo> fields, const std::string& prefix,
                              std::vector<ReplicatedField>& out) {
    for (const bm::FieldInfo& f : fields) {
        if (!f.Options.Replicate) continue;
        const std::string name = prefix + std::string(f.Name);
        if (f.Kind == bm::FieldKind::Struct) {
            CollectReplicated(f.Nested(), name + ".", out);
        } else {
            out.push_back({name, f.Kind, f.Size, f.Options.Quantization});
        }
    }
}

template <typename T>
std::vector<ReplicatedField> ReplicatedFieldsOf() {
    std::vector<ReplicatedField> out;
    CollectReplicated(bm::Describe<T>().Fields, "", out);
    return out;
}

struct RecordShape {
    int Members = 0;
    int Bytes = 0;
    int MaskBits = 0;
    bool Serializable = true;  // false when a field has a kind the snapshot record cannot hold

    friend bool operator==(const RecordShape&, const RecordShape&) = default;
};

// Every member is 32 bits except a fixed string, which is kept whole; a reference is a ghost id
// and a spawn tick; each field is one change-mask group.
inline RecordShape RecordShapeOf(const std::vector<ReplicatedField>& fields) {
    RecordShape shape;
    for (const ReplicatedField& f : fields) {
        int members = 1;
        int bytes = 4;
        switch (f.Kind) {
            case bm::FieldKind::Bool:
            case bm::FieldKind::Int8:
            case bm::FieldKind::Int16:
            case bm::FieldKind::Int32:
            case bm::FieldKind::UInt8:
            case bm::FieldKind::UInt16:
            case bm::FieldKind::UInt32:
            case bm::FieldKind::Float: break;
            case bm::FieldKind::Float2: members = 2; break;
            case bm::FieldKind::Float3: members = 3; break;
            case bm::FieldKind::Float4:
            case bm::FieldKind::Quaternion: members = 4; break;
            case bm::FieldKind::Entity: members = 2; break;
            case bm::FieldKind::FixedString:
                bytes = 64;
                shape.Serializable = shape.Serializable && f.Size == 64;
                break;
            default: shape.Serializable = false; break;
        }
        shape.Members += members;
        shape.Bytes += f.Kind == bm::FieldKind::FixedString ? bytes : members * 4;
        shape.MaskBits += 1;
    }
    return shape;
}

struct ExpectedField {
    std::string Name;
    float Quantization = 0.0f;
};

// One component's declaration next to its row of the wire tables.
struct WireCase {
    std::string Component;
    std::vector<ReplicatedField> Declared;
    GhostRules DeclaredRules;
    std::vector<ExpectedField> Fields;
    RecordShape Shape;
    GhostRules Rules;
    bool Enableable;
};

template <Replicated T>
WireCase Wire(std::string component, std::vector<ExpectedField> fields, RecordShape shape, GhostRules rules = {}) {
    return {std::move(component), ReplicatedFieldsOf<T>(), GhostComponent<T>::Rules, std::move(fields), shape, rules,
            bm::IsEnableableType<T>};
}

inline void ExpectWireForm(const WireCase& c) {
    SCOPED_TRACE(c.Component);
    std::vector<std::string> declared;
    std::vector<std::string> expected;
    for (const ReplicatedField& f : c.Declared) declared.push_back(f.Name);
    for (const ExpectedField& f : c.Fields) expected.push_back(f.Name);
    ASSERT_EQ(declared, expected);
    for (size_t i = 0; i < c.Fields.size(); ++i) {
        EXPECT_EQ(c.Declared[i].Quantization, c.Fields[i].Quantization) << c.Fields[i].Name;
    }
    EXPECT_EQ(RecordShapeOf(c.Declared), c.Shape);
    EXPECT_EQ(c.DeclaredRules, c.Rules);
    if (c.Rules.ReplicatesEnabledState) {
        EXPECT_TRUE(c.Enableable) << "only an enableable component has an enabled state";
    }
}

// A component that never travels in snapshots: no rules and no field marked as replicated.
struct LocalCase {
    std::string Component;
    std::vector<ReplicatedField> Declared;
    bool HasRules;
};

template <typename T>
LocalCase Local(std::string component) {
    return {std::move(component), ReplicatedFieldsOf<T>(), Replicated<T>};
}

inline void ExpectLocalOnly(const LocalCase& c) {
    SCOPED_TRACE(c.Component);
    EXPECT_FALSE(c.HasRules);
    for (const ReplicatedField& f : c.Declared) ADD_FAILURE() << "replicated field " << f.Name;
}

inline void PrintTo(const RecordShape& s, std::ostream* os) {
    *os << "{members " << s.Members << ", bytes " << s.Bytes << ", mask bits " << s.MaskBits
        << (s.Serializable ? "" : ", not serializable") << "}";
}

}  // namespace game::wiretest

namespace game {

inline void PrintTo(const GhostRules& r, std::ostream* os) {
    *os << "{templates " << int(r.TemplateKinds) << ", send " << int(r.SendMask) << ", owner "
        << int(r.OwnerRule) << ", enabled state " << r.ReplicatesEnabledState << ", input " << r.IsInput
        << ", variant '" << r.Variant << "'}";
}

}  // namespace game
