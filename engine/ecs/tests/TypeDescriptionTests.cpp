// The per-type descriptions: exact offsets and kinds, options, nesting, and their runtime form.
#include "engine/ecs/tests/TestComponents.h"

#include <gtest/gtest.h>

namespace ecstest {

// The one-byte underlying type matters: the field table below expects Side to be one byte of kind
// UInt8, with IsEnum telling it apart from a plain integer.
enum class Team : uint8_t { Red, Blue };

// Described with BM_STRUCT because it is only used as a field of another type. Its entity handle
// gives the flattening test something to find below the top level.
struct Inner {
    bm::Entity Ref;
    float Amount = 0;
};
BM_STRUCT(Inner, BM_FIELD(Ref), BM_FIELD(Amount));

struct Outer {
    struct Nested {
        int16_t A = 0;
    };
};
BM_COMPONENT(Outer::Nested, BM_FIELD(A));

// Member order is part of the tests: the table below lists the fields in this order, and some
// checks pick them by position, counting from zero (9 is F, 15 is E, 17 is Side, 18 is Pair). A
// field inserted in the middle shifts those numbers.
struct Everything {
    bool Flag;
    int8_t I8;
    int16_t I16;
    int32_t I32;
    int64_t I64;
    uint8_t U8;
    uint16_t U16;
    uint32_t U32;
    uint64_t U64;
    float F;
    double D;
    glm::vec2 F2;
    glm::vec3 F3;
    glm::vec4 F4;
    glm::quat Q;
    bm::Entity E;
    bm::FixedString64Bytes Name;
    Team Side;
    Inner Pair[2];
};
// Options joined with | add up: Side must end up with both its SendTo and its NetFlags value.
BM_COMPONENT(Everything, BM_FIELD(Flag), BM_FIELD(I8), BM_FIELD(I16), BM_FIELD(I32), BM_FIELD(I64), BM_FIELD(U8),
             BM_FIELD(U16), BM_FIELD(U32), BM_FIELD(U64), BM_FIELD(F, bm::Quantize(1000)), BM_FIELD(D), BM_FIELD(F2),
             BM_FIELD(F3), BM_FIELD(F4), BM_FIELD(Q), BM_FIELD(E, bm::DontReplicate()), BM_FIELD(Name),
             BM_FIELD(Side, bm::SendTo(2) | bm::NetFlags(4)), BM_FIELD(Pair));

// Usable at compile time: a serializer generator can be built on these.
static_assert(bm::Describe<Health>().Fields.size() == 2);
static_assert(bm::Describe<Health>().Fields[1].Offset == offsetof(Health, CurrentHealth));
static_assert(bm::Describe<Health>().Fields[1].Options.Quantization == 100.0f);
// An empty C++ struct still has a sizeof of at least 1, so the description has to report 0 on its
// own account.
static_assert(bm::Describe<Tagged>().IsEmpty && bm::Describe<Tagged>().Size == 0);
static_assert(bm::IsEnableableType<Despawn> && bm::IsBufferType<Score> && bm::IsManagedType<NameTag>);

TEST(TypeDescription, EveryFieldKindWithExactOffsetsAndSizes) {
    using bm::FieldKind;
    struct Expect {
        const char* name;
        size_t offset;
        size_t size;
        FieldKind kind;
        uint32_t count;
    };
    // Size is that of one element and Count the number of elements. Pair is therefore listed as
    // sizeof(Inner) with count 2, not as the size of the whole array.
    const Expect table[] = {
        {"Flag", offsetof(Everything, Flag), 1, FieldKind::Bool, 1},
        {"I8", offsetof(Everything, I8), 1, FieldKind::Int8, 1},
        {"I16", offsetof(Everything, I16), 2, FieldKind::Int16, 1},
        {"I32", offsetof(Everything, I32), 4, FieldKind::Int32, 1},
        {"I64", offsetof(Everything, I64), 8, FieldKind::Int64, 1},
        {"U8", offsetof(Everything, U8), 1, FieldKind::UInt8, 1},
        {"U16", offsetof(Everything, U16), 2, FieldKind::UInt16, 1},
        {"U32", offsetof(Everything, U32), 4, FieldKind::UInt32, 1},
        {"U64", offsetof(Everything, U64), 8, FieldKind::UInt64, 1},
        {"F", offsetof(Everything, F), 4, FieldKind::Float, 1},
        {"D", offsetof(Everything, D), 8, FieldKind::Double, 1},
        {"F2", offsetof(Everything, F2), 8, FieldKind::Float2, 1},
        {"F3", offsetof(Everything, F3), 12, FieldKind::Float3, 1},
        {"F4", offsetof(Everything, F4), 16, FieldKind::Float4, 1},
        {"Q", offsetof(Everything, Q), 16, FieldKind::Quaternion, 1},
        {"E", offsetof(Everything, E), 8, FieldKind::Entity, 1},
        {"Name", offsetof(Everything, Name), 64, FieldKind::FixedString, 1},
        {"Side", offsetof(Everything, Side), 1, FieldKind::UInt8, 1},
        {"Pair", offsetof(Everything, Pair), sizeof(Inner), FieldKind::Struct, 2},
    };
    const auto& fields = bm::TypeInfoOf<Everything>().Fields;
    // Stops the test on a mismatch, since the loop indexes the table by field number and would
    // otherwise read past its end.
    ASSERT_EQ(fields.size(), std::size(table));
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        EXPECT_EQ(fields[i].Name, table[i].name);
        EXPECT_EQ(fields[i].Offset, table[i].offset);
        EXPECT_EQ(fields[i].Size, table[i].size);
        EXPECT_EQ(fields[i].Kind, table[i].kind);
        EXPECT_EQ(fields[i].Count, table[i].count);
    }
    EXPECT_TRUE(fields[17].IsEnum);
    EXPECT_EQ(fields[9].Options.Quantization, 1000.0f);
    EXPECT_FALSE(fields[15].Options.Replicate);
    EXPECT_EQ(fields[17].Options.SendTo, 2u);
    EXPECT_EQ(fields[17].Options.NetFlags, 4u);
    // Nested is called on the next line to get the inner fields, so a null one has to end the test
    // here.
    ASSERT_NE(fields[18].Nested, nullptr);
    EXPECT_EQ(fields[18].Nested()[1].Name, "Amount");
}

TEST(TypeDescription, EntityOffsetsAreFlattenedThroughNestingAndArrays) {
    const bm::TypeInfo& info = bm::TypeInfoOf<Everything>();
    const uint32_t pair = offsetof(Everything, Pair);
    // Ref is the first member of Inner, so the two array elements give pair + 0 and pair +
    // sizeof(Inner). The comparison is also one of order: E comes first because it is declared
    // before Pair.
    const std::vector<uint32_t> expected = {offsetof(Everything, E), pair + uint32_t(offsetof(Inner, Ref)),
                                            pair + uint32_t(sizeof(Inner) + offsetof(Inner, Ref))};
    EXPECT_EQ(info.EntityOffsets, expected);
    EXPECT_TRUE(bm::TypeInfoOf<Health>().EntityOffsets.empty());
}

TEST(TypeDescription, RuntimeInfoOfKindsAndNames) {
    EXPECT_TRUE(bm::TypeInfoOf<Tagged>().IsTag());
    EXPECT_EQ(bm::TypeInfoOf<Tagged>().StorageSize, 0u);
    EXPECT_TRUE(bm::TypeInfoOf<Despawn>().IsEnableable());
    EXPECT_TRUE(bm::TypeInfoOf<ConnectionState>().IsCleanup());
    const bm::TypeInfo& buffer = bm::TypeInfoOf<LinkElement>();
    EXPECT_TRUE(buffer.IsBuffer());
    EXPECT_EQ(buffer.BufferCapacity, 2u);
    // For a buffer, TypeSize is the size of one element, not multiplied by the inline capacity of
    // 2.
    EXPECT_EQ(buffer.TypeSize, sizeof(LinkElement));
    EXPECT_EQ(bm::TypeInfoOf<Outer::Nested>().Name, "Outer::Nested");
    EXPECT_EQ(bm::TypeRegistry::Instance().Find("Health"), bm::TypeIndexOf<Health>());
    EXPECT_EQ(bm::TypeRegistry::Instance().FindByHash(bm::StableTypeHash("Health")), bm::TypeIndexOf<Health>());
    // Constness must not create a second type, or a query for const Health would look for a
    // different component.
    EXPECT_EQ(bm::TypeIndexOf<const Health>(), bm::TypeIndexOf<Health>());
}

// Two types of one declared name, in different namespaces, with different layouts.
namespace first {
struct Sample {
    int32_t Value = 0;
};
BM_COMPONENT(Sample, BM_FIELD(Value));
}  // namespace first
namespace second {
struct Sample {
    double A = 0, B = 0, C = 0;
};
BM_COMPONENT(Sample, BM_FIELD(A), BM_FIELD(B), BM_FIELD(C));
}  // namespace second

// Checks identity, lookup and storage in turn: if the two types shared one description, the larger
// one would be stored with the smaller one's size.
TEST(TypeDescription, TypesOfOneNameInDifferentNamespacesKeepTheirOwnLayouts) {
    const bm::TypeInfo& small = bm::TypeInfoOf<first::Sample>();
    const bm::TypeInfo& large = bm::TypeInfoOf<second::Sample>();
    EXPECT_NE(small.Index, large.Index);
    EXPECT_EQ(small.TypeSize, sizeof(first::Sample));
    EXPECT_EQ(large.TypeSize, sizeof(second::Sample));
    EXPECT_EQ(small.QualifiedName, "ecstest::first::Sample");
    EXPECT_EQ(large.QualifiedName, "ecstest::second::Sample");
    // The declared name and its hash stay what logs and the netcode's type hashes are built from.
    EXPECT_EQ(small.Name, "Sample");
    EXPECT_EQ(large.StableHash, bm::StableTypeHash("Sample"));
    // The declared name no longer picks one of them; the qualified one does.
    EXPECT_EQ(bm::TypeRegistry::Instance().Find("Sample"), bm::kInvalidType);
    EXPECT_EQ(bm::TypeRegistry::Instance().Find("ecstest::second::Sample"), large.Index);
    // Both types hash the same declared name, so the hash is as ambiguous as the name and finds
    // neither.
    EXPECT_EQ(bm::TypeRegistry::Instance().FindByHash(bm::StableTypeHash("Sample")), bm::kInvalidType);

    bm::World world("W");
    const bm::Entity e = world.CreateEntity();
    // One entity gets both types and another only the small one. C is the last of three doubles,
    // so it would be lost or overwritten first if the four-byte layout were used for this type.
    world.AddComponent(e, second::Sample{1.5, 2.5, 3.5});
    world.AddComponent(e, first::Sample{7});
    const bm::Entity other = world.CreateEntity<first::Sample>();
    world.SetComponent(other, first::Sample{9});
    EXPECT_EQ(world.GetComponent<first::Sample>(e).Value, 7);
    EXPECT_EQ(world.GetComponent<second::Sample>(e).C, 3.5);
    EXPECT_EQ(world.GetComponent<first::Sample>(other).Value, 9);
    EXPECT_FALSE(world.HasComponent<second::Sample>(other));
}

TEST(TypeDescriptionDeathTest, AQualifiedNameTakenWithAnotherLayoutIsRefused) {
    // A separate copy of the description, so changing it leaves the registered one alone.
    bm::TypeInfo clash = bm::detail::MakeTypeInfo<first::Sample>();
    // Has to run before the sizes change: an identical description is accepted and returns the
    // index already given out.
    EXPECT_EQ(bm::TypeRegistry::Instance().Register(clash), bm::TypeIndexOf<first::Sample>());  // the same type again
    // The qualified name stays the same while the size goes from 4 to 64 bytes, which makes this a
    // conflict rather than a repeat.
    clash.TypeSize = clash.StorageSize = 64;
    // The death test runs the call in a child process, so the registry used by the other tests is
    // not affected.
    EXPECT_DEATH(bm::TypeRegistry::Instance().Register(clash), "Two component types are both called ecstest::first::Sample");
}

}  // namespace ecstest
