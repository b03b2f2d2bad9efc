// The generated component serializers: record layout, copies, change masks, the stream forms
// against a baseline, the predicted baseline, and the descriptor.
#include "engine/net/GhostComponentSerializer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <random>

namespace bm {
namespace ghosttest {

// Same shape as the game's Health.
struct Health {
    // Fields marked DontReplicate below are local to each side. They lie between the replicated
    // ones, so the copies have to go field by field; a block copy would overwrite local state.
    float MaxHealth = 0;
    bool PlayerDataSent = false;
    float PlayerHealTime = 0;
    float LastUpdatedHealth = 0;
    float LastHitTime = 0;
    // Replicated in hundredths as an integer, so 73.5 is held as 7350 in the record.
    float CurrentHealth = 0;
    glm::vec3 HitDirection{};
    bool IsHealing = false;
    float HealingStartTime = 0;
    bool IsRecieveDamage = false;
    float DamageStartTime = 0;
    bool IsShieldActivated = false;
    float ShieldTimer = 0;
};
BM_COMPONENT(Health, BM_FIELD(MaxHealth, DontReplicate()), BM_FIELD(PlayerDataSent, DontReplicate()),
             BM_FIELD(PlayerHealTime, DontReplicate()), BM_FIELD(LastUpdatedHealth, DontReplicate()),
             BM_FIELD(LastHitTime, DontReplicate()), BM_FIELD(CurrentHealth, Quantize(100)), BM_FIELD(HitDirection),
             BM_FIELD(IsHealing), BM_FIELD(HealingStartTime, DontReplicate()), BM_FIELD(IsRecieveDamage),
             BM_FIELD(DamageStartTime, DontReplicate()), BM_FIELD(IsShieldActivated),
             BM_FIELD(ShieldTimer, DontReplicate()));
using HealthGhostComponentSerializer = GhostComponentSerializer<Health>;

// Names, a counter and a reference, like the score and player components.
struct Scoreboard {
    int32_t Kills = 0;
    // Takes 64 bytes in the record: two length bytes, then the characters.
    FixedString64Bytes KilledBy;
    // An entity's index means nothing on another machine, so the record holds a ghost id and a
    // spawn tick in its place, two members of 4 bytes that share one change bit.
    Entity Target;
    // Widened to a 4-byte member in the record, as Small is below.
    uint8_t HasHit = 0;
    int16_t Small = 0;
    float Local = 0;
};
BM_COMPONENT(Scoreboard, BM_FIELD(Kills), BM_FIELD(KilledBy), BM_FIELD(Target), BM_FIELD(HasHit), BM_FIELD(Small),
             BM_FIELD(Local, DontReplicate()));
using ScoreboardGhostComponentSerializer = GhostComponentSerializer<Scoreboard>;

// Has no replicated field at all; the rules below ask for its enabled state to be sent.
struct Despawning {
    float Timer = 0;
};
BM_ENABLEABLE_COMPONENT(Despawning, BM_FIELD(Timer, DontReplicate()));
using DespawningGhostComponentSerializer =
    GhostComponentSerializer<Despawning, GhostComponentRules{.SendEnabledState = true}>;

// A platform component replicated through a variant: a quantized vector and a nested transform.
struct Pose {
    // glm takes w first by default, so this is the identity rotation.
    glm::quat rot{1, 0, 0, 0};
    glm::vec3 pos{};
};
BM_STRUCT(Pose, BM_FIELD(rot), BM_FIELD(pos));
struct Body {
    glm::vec3 Velocity{};
    // Not marked DontReplicate, yet it stays out of the record because BodyVariant does not name
    // it.
    float Unsent = 0;
    Pose Current;
};
BM_COMPONENT(Body, BM_FIELD(Velocity), BM_FIELD(Unsent), BM_FIELD(Current));
// Names the fields of Body to replicate and how. It lacks Unsent, so Current lies at a different
// offset here than in Body, and the two structs cannot stand in for each other in memory.
struct BodyVariant {
    glm::vec3 Velocity{};
    Pose Current;
};
BM_COMPONENT(BodyVariant, BM_FIELD(Velocity, Quantize(1000)), BM_FIELD(Current));
using BodyVariantSerializer =
    GhostComponentSerializer<Body, GhostComponentRules{.SendMask = GhostSendType::OnlyPredictedClients}, BodyVariant>;

using HS = HealthGhostComponentSerializer;
using SS = ScoreboardGhostComponentSerializer;

// Writer and reader must be given the same model, or the packed numbers decode to something else.
const StreamCompressionModel& Model() { return StreamCompressionModel::Default(); }

// A ghost map with a few replicated entities on the server and the spawned ones on a client.
class FakeGhostMap : public GhostEntityMap {
public:
    std::map<int32_t, GhostReference> serverGhosts;  // entity index -> record
    // The key is ghost id and spawn tick together, so an id used again by a later spawn does not
    // match an old reference.
    std::map<std::pair<int32_t, uint32_t>, Entity> clientSpawned;

    bool TryGetGhost(Entity e, GhostReference& out) const override {
        const auto it = serverGhosts.find(e.Index);
        // Null is refused even if a record is stored under its index. On failure out is left
        // untouched.
        if (e.IsNull() || it == serverGhosts.end()) return false;
        out = it->second;
        return true;
    }
    Entity FindSpawnedGhost(GhostReference g) const override {
        const auto it = clientSpawned.find({g.GhostId, g.SpawnTick});
        return it == clientSpawned.end() ? Entity::Null : it->second;
    }
};

// Holds one stream and its change mask for a trip from writer to reader. Read must get the
// baseline and offset that Write used, since the stream names neither, and it starts at the first
// bit, so one Wire serves one Write.
template <typename S>
struct Wire {
    std::array<uint8_t, 512> buffer{};
    // Writes into buffer in place, so a copied Wire would still point at the original's bytes.
    DataStreamWriter writer{buffer};
    // Two words, so that a mask can begin near the end of the first and run on into the second.
    std::array<uint32_t, 2> mask{};

    // Returns the bits this call added. SerializeCombined fills in the mask and writes the data in
    // the same pass.
    size_t Write(const typename S::Snapshot& value, const typename S::Snapshot& baseline, int offset = 0) {
        const size_t before = writer.LengthInBits();
        S::SerializeCombined(&value, &baseline, mask.data(), offset, writer, Model());
        return writer.LengthInBits() - before;
    }
    typename S::Snapshot Read(const typename S::Snapshot& baseline, int offset = 0) {
        DataStreamReader reader(writer.AsSpan());
        typename S::Snapshot out{};
        S::Deserialize(reader, Model(), mask.data(), offset, &out, &baseline);
        // A read past the end returns zeros, which could pass for real values, so the failure is
        // checked here for every caller.
        EXPECT_FALSE(reader.HasFailedReads());
        return out;
    }
};

// Turns a component into its record, the form the serializers work on. Tests that set no reference
// leave map null.
template <typename S>
typename S::Snapshot ToRecord(const typename S::ComponentType& c, const GhostEntityMap* map = nullptr) {
    // Zeroed first, so that no indeterminate bytes reach the comparison in SameRecord.
    typename S::Snapshot s{};
    S::CopyToSnapshot(GhostSerializerState{map}, &s, &c);
    return s;
}

// Compares raw bytes and is stricter than the serializer's own equality: +0 and -0 differ here,
// and so do string bytes beyond the length.
template <typename S>
bool SameRecord(const typename S::Snapshot& a, const typename S::Snapshot& b) {
    return std::memcmp(a.Bytes, b.Bytes, sizeof(a.Bytes)) == 0;
}

TEST(GhostComponentSerializerTest, HealthRecordLayoutAndDescriptor) {
    // Seven members of 4 bytes make 28. There are five mask bits because the three elements of
    // HitDirection share one.
    static_assert(HS::SnapshotSize == 28 && sizeof(HS::Snapshot) == 28);
    static_assert(HS::ChangeMaskBits == 5 && HS::MemberCount == 7);
    const std::array<std::pair<const char*, uint32_t>, 7> expected = {{{"CurrentHealth", 0},
                                                                       {"HitDirection_x", 1},
                                                                       {"HitDirection_y", 1},
                                                                       {"HitDirection_z", 1},
                                                                       {"IsHealing", 2},
                                                                       {"IsRecieveDamage", 3},
                                                                       {"IsShieldActivated", 4}}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(HS::Members[i].Name(), expected[i].first);
        EXPECT_EQ(HS::Members[i].Group, expected[i].second);
        // Bools take a full 4 bytes as well, so a member's offset is four times its index.
        EXPECT_EQ(HS::Members[i].RecordOffset, 4 * i);
    }
    // The storage type follows the field: a quantized float becomes Int, a plain float stays Float
    // and a bool becomes UInt.
    EXPECT_EQ(HS::Members[0].Type, GhostMemberType::Int);
    EXPECT_EQ(HS::Members[1].Type, GhostMemberType::Float);
    EXPECT_EQ(HS::Members[4].Type, GhostMemberType::UInt);

    const GhostComponentSerializerState d = HS::GetState(GhostSerializerSystemState{});
    // GetState builds the descriptor and sets this flag, so it has to be called first.
    EXPECT_TRUE(HS::s_StateInitialized);
    EXPECT_EQ(d.SerializerHash, 0u);
    EXPECT_EQ(d.GhostFieldsHash, HS::GhostFieldsHash);
    EXPECT_EQ(d.VariantHash, GhostVariantHash("Health", "Health"));
    EXPECT_NE(d.GhostFieldsHash, SS::GhostFieldsHash);
    EXPECT_EQ(d.ComponentType.Name, "Health");
    EXPECT_EQ(d.SerializationStrategyIndex, -1);
    EXPECT_EQ(d.ComponentSize, static_cast<int>(sizeof(Health)));
    EXPECT_EQ(d.SnapshotSize, 28);
    EXPECT_EQ(d.ChangeMaskBits, 5);
    EXPECT_FALSE(d.SendEnabledState);
    EXPECT_EQ(d.PrefabType, GhostPrefabType::All);
    EXPECT_EQ(d.SendMask, GhostSendType::AllClients);
    EXPECT_EQ(d.SendToOwner, SendToOwnerType::All);
    EXPECT_EQ(d.Functions.Deserialize, &HS::Deserialize);
    EXPECT_EQ(d.Functions.ChangeMaskSizeInBits(), 5);
    EXPECT_EQ(d.Functions.SizeInSnapshot(), 28);
}

TEST(GhostComponentSerializerTest, DescriptorIsRebuiltAfterAFailedEntryTable) {
    using S = GhostComponentSerializer<Scoreboard, GhostComponentRules{.OwnerSendType = SendToOwnerType::SendToOwner}>;
    // The SendToOwner rule makes S a type of its own, so its static state is not shared with the
    // Scoreboard serializer that the other tests use.
    GhostSerializerSystemState failing;
    failing.FillEntryTable = [](GhostComponentSerializerState&, const GhostComponentSerializerFunctions&) {
        return false;
    };
    // The callback reports failure, so the flag stays clear and the next call builds the
    // descriptor again instead of handing out this one.
    S::GetState(failing);
    EXPECT_FALSE(S::s_StateInitialized);
    const auto d = S::GetState(GhostSerializerSystemState{});
    EXPECT_TRUE(S::s_StateInitialized);
    EXPECT_EQ(d.SendToOwner, SendToOwnerType::SendToOwner);
    // In order: Kills, KilledBy, the two members of Target, HasHit and Small. Local is not
    // replicated and takes no room.
    EXPECT_EQ(d.SnapshotSize, 4 + 64 + 8 + 4 + 4);
    EXPECT_EQ(d.ChangeMaskBits, 5);
}

TEST(GhostComponentSerializerTest, QuantizedHealthRoundsHalvesToEvenAndComesBackInHundredths) {
    struct Case {
        float value;
        int32_t stored;
        float restored;
    };
    // 50.125 * 100 is exactly 5012.5 and goes to the even 5012; -0.125 gives -12.5 and goes to
    // -12. Rounding halves away from zero would store 5013 and -13.
    const Case cases[] = {{50.125f, 5012, 50.12f}, {0.125f, 12, 0.12f}, {-0.015f, -2, -0.02f},
                          {99.995f, 10000, 100.0f}, {0.005f, 0, 0.0f},   {12.345f, 1234, 12.34f},
                          {-0.125f, -12, -0.12f},   {100.0f, 10000, 100.0f}};
    for (const Case& c : cases) {
        Health h;
        h.CurrentHealth = c.value;
        const auto rec = ToRecord<HS>(h);
        EXPECT_EQ(HS::Get<int32_t>(rec, "CurrentHealth"), c.stored) << c.value;
        Health back;
        HS::CopyFromSnapshot(GhostSerializerState{}, &back, 0, 0, &rec, &rec);
        // Exact on purpose: restoring multiplies by 0.01f, and a division by 100 could land on a
        // neighbouring float. The readable decimal is then checked with a tolerance.
        EXPECT_EQ(back.CurrentHealth, static_cast<float>(c.stored) * 0.01f) << c.value;
        EXPECT_NEAR(back.CurrentHealth, c.restored, 1e-5f) << c.value;
    }
}

TEST(GhostComponentSerializerTest, QuantizationOfNonFiniteAndHugeValuesIsDefined) {
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so the quantizer
    // has to settle these cases itself: NaN becomes 0 and the rest clamp to the int32 limits. 3e7
    // * 100 is 3e9, beyond 2147483647.
    EXPECT_EQ(QuantizeFloat(std::numeric_limits<float>::quiet_NaN(), 100), 0);
    EXPECT_EQ(QuantizeFloat(std::numeric_limits<float>::infinity(), 100), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(QuantizeFloat(-std::numeric_limits<float>::infinity(), 100), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(QuantizeFloat(3e7f, 100), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(QuantizeFloat(-3e7f, 100), std::numeric_limits<int32_t>::min());
    // Factor 1000, as the body velocity uses it.
    EXPECT_EQ(QuantizeFloat(0.0625f, 1000), 62);
    // 187.5 has 188 as its even neighbour, while 62.5 above goes down to 62.
    EXPECT_EQ(QuantizeFloat(0.1875f, 1000), 188);
    EXPECT_EQ(QuantizeFloat(-0.0625f, 1000), -62);
    EXPECT_EQ(QuantizeFloat(1.2345f, 1000), 1234);
}

TEST(GhostComponentSerializerTest, RecordEqualToBaselineWritesOnlyItsMaskAndReadsBackTheBaseline) {
    Health h;
    h.CurrentHealth = 73.5f;
    h.HitDirection = {0.5f, -1, 2};
    h.IsShieldActivated = true;
    const auto rec = ToRecord<HS>(h);
    Wire<HS> wire;
    // Preset to ones, so the zeros found later prove that an unchanged record clears its mask bits
    // rather than relying on a cleared mask.
    wire.mask = {0xffffffffu, 0xffffffffu};
    EXPECT_EQ(wire.Write(rec, rec, 3), 0u);
    EXPECT_EQ(ReadChangeMaskBits(wire.mask.data(), 3, 5), 0u);
    EXPECT_EQ(wire.mask[0], ~(0x1fu << 3));  // only the component's positions were written
    EXPECT_TRUE(SameRecord<HS>(wire.Read(rec, 3), rec));
}

TEST(GhostComponentSerializerTest, OneChangedVectorElementSendsTheWholeGroup) {
    Health h;
    h.HitDirection = {1, 2, 3};
    const auto baseline = ToRecord<HS>(h);
    h.HitDirection.y = 5;
    const auto rec = ToRecord<HS>(h);
    Wire<HS> wire;
    // x and z unchanged: one bit each; y: one bit and its 32 raw bits.
    EXPECT_EQ(wire.Write(rec, baseline), 1u + 33u + 1u);
    // Bit 1 belongs to HitDirection as a whole; the mask cannot say which element changed, so each
    // one spends a bit of its own in the stream.
    EXPECT_EQ(ReadChangeMaskBits(wire.mask.data(), 0, 5), 0b10u);
    const auto back = wire.Read(baseline);
    EXPECT_TRUE(SameRecord<HS>(back, rec));
}

// The one-pass form must give the same mask and the same bytes as the two-step form. In the
// two-step form CalculateChangeMask has to come first, because Serialize reads the mask to decide
// which groups to write.
TEST(GhostComponentSerializerTest, CombinedWritingEqualsMaskThenSerialize) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> health(-10, 110);
    for (int i = 0; i < 200; ++i) {
        Health a, b;
        a.CurrentHealth = health(rng);
        // Keeps the old value about half of the time, so that changed and unchanged groups occur
        // in many combinations.
        b.CurrentHealth = (rng() & 1) ? a.CurrentHealth : health(rng);
        a.HitDirection = {health(rng), 0, 1};
        b.HitDirection = (rng() & 1) ? a.HitDirection : glm::vec3{0, health(rng), 1};
        a.IsHealing = rng() & 1;
        b.IsRecieveDamage = rng() & 1;
        const auto ra = ToRecord<HS>(a), rb = ToRecord<HS>(b);
        Wire<HS> combined, split;
        // Five bits from offset 30 take the last two of word 0 and the first three of word 1.
        combined.Write(ra, rb, 30);
        HS::CalculateChangeMask(&ra, &rb, split.mask.data(), 30);
        HS::Serialize(&ra, &rb, split.mask.data(), 30, split.writer, Model());
        ASSERT_EQ(combined.mask, split.mask);
        ASSERT_EQ(combined.writer.LengthInBits(), split.writer.LengthInBits());
        // Length counts whole bytes. Both buffers start zeroed, so the unused bits of the last
        // byte compare equal too.
        ASSERT_EQ(0, std::memcmp(combined.buffer.data(), split.buffer.data(), combined.writer.Length()));
        ASSERT_TRUE(SameRecord<HS>(combined.Read(rb, 30), ra));
    }
}

TEST(GhostComponentSerializerTest, FloatEqualityRules) {
    Health h;
    h.HitDirection = {0.0f, 1, 1};
    const auto baseline = ToRecord<HS>(h);
    h.HitDirection.x = -0.0f;
    const auto negativeZero = ToRecord<HS>(h);
    Wire<HS> wire;
    // -0 == +0, so the group is not marked as changed and nothing is sent.
    EXPECT_EQ(wire.Write(negativeZero, baseline), 0u);
    const auto back = wire.Read(baseline);
    EXPECT_FALSE(std::signbit(HS::Get<float>(back, "HitDirection_x")));  // the client keeps +0

    h.HitDirection.x = std::numeric_limits<float>::quiet_NaN();
    const auto nan = ToRecord<HS>(h);
    Wire<HS> nanWire;
    // A field that holds NaN is therefore sent again on each snapshot, even if its bits have not
    // changed.
    EXPECT_GT(nanWire.Write(nan, nan), 0u);  // NaN never equals anything, not even itself
    EXPECT_TRUE(std::isnan(HS::Get<float>(nanWire.Read(nan), "HitDirection_x")));
}

TEST(GhostComponentSerializerTest, BoolsAndBytesComeBackFromTheirMember) {
    HS::Snapshot rec{};
    HS::Set<uint32_t>(rec, "IsHealing", 7u);
    // The low byte of 0x100 is zero, so the whole member must be tested; cutting it down to a byte
    // first would read as false.
    HS::Set<uint32_t>(rec, "IsShieldActivated", 0x100u);
    Health h;
    h.MaxHealth = 42;
    HS::CopyFromSnapshot(GhostSerializerState{}, &h, 0, 0, &rec, nullptr);
    EXPECT_TRUE(h.IsHealing);
    EXPECT_TRUE(h.IsShieldActivated);
    EXPECT_FALSE(h.IsRecieveDamage);
    EXPECT_EQ(h.MaxHealth, 42);  // local fields are left alone

    // A bool goes out as 0 or 1 whatever byte it holds.
    Health raw;
    const uint8_t two = 2;
    // Puts 2 into the bool's storage directly, since an assignment would turn it into 1.
    std::memcpy(&raw.IsHealing, &two, 1);
    EXPECT_EQ(HS::Get<uint32_t>(ToRecord<HS>(raw), "IsHealing"), 1u);

    SS::Snapshot s{};
    // HasHit keeps the low byte: 0x1ff becomes 0xff.
    SS::Set<uint32_t>(s, "HasHit", 0x1ff);
    SS::Set<int32_t>(s, "Small", -3);
    Scoreboard board;
    SS::CopyFromSnapshot(GhostSerializerState{}, &board, 0, 0, &s, nullptr);
    EXPECT_EQ(board.HasHit, 0xff);
    EXPECT_EQ(board.Small, -3);
}

TEST(GhostComponentSerializerTest, ReferencesTravelAsGhostIdAndSpawnTick) {
    FakeGhostMap map;
    // The client's entity has an index unlike the server's, so a raw index that slipped through
    // would be noticed.
    const Entity replicated{5, 1}, unreplicated{6, 1}, clientEntity{40, 3};
    map.serverGhosts[5] = {12, 901};
    map.clientSpawned[{12, 901}] = clientEntity;

    struct Case {
        const char* what;
        Entity serverTarget;
        std::map<std::pair<int32_t, uint32_t>, Entity> spawned;
        GhostReference onWire;
        Entity arrives;
    };
    // An entity without a ghost looks just like null on the wire. In the last two rows the
    // reference does travel, but the client finds no match, either because nothing has spawned or
    // because the same id carries another spawn tick.
    const Case cases[] = {
        {"null", Entity::Null, map.clientSpawned, {0, 0}, Entity::Null},
        {"unreplicated", unreplicated, map.clientSpawned, {0, 0}, Entity::Null},
        {"spawned", replicated, map.clientSpawned, {12, 901}, clientEntity},
        {"not spawned yet", replicated, {}, {12, 901}, Entity::Null},
        {"other spawn tick", replicated, {{{12, 903}, clientEntity}}, {12, 901}, Entity::Null},
    };
    for (const Case& c : cases) {
        Scoreboard board;
        board.Target = c.serverTarget;
        const auto rec = ToRecord<SS>(board, &map);
        EXPECT_EQ(SS::Get<int32_t>(rec, "Target"), c.onWire.GhostId) << c.what;
        EXPECT_EQ(SS::Get<uint32_t>(rec, "TargetSpawnTick"), c.onWire.SpawnTick) << c.what;
        FakeGhostMap client;
        client.clientSpawned = c.spawned;
        Scoreboard back;
        // Preset to an unrelated entity, so the rows that expect Null prove that the copy
        // overwrites the field.
        back.Target = Entity{99, 9};
        SS::CopyFromSnapshot(GhostSerializerState{&client}, &back, 0, 0, &rec, nullptr);
        EXPECT_EQ(back.Target, c.arrives) << c.what;
    }
}

TEST(GhostComponentSerializerTest, FixedStringsCompareByContentAndSendOnlyWhatTheyHold) {
    Scoreboard a;
    a.KilledBy = "Marauder";
    auto ra = ToRecord<SS>(a);
    // An exact copy to start with. The byte changed next lies 20 characters in, past the two
    // length bytes, while the name has 8, so the contents still match.
    auto rb = ra;
    // Bytes beyond the length do not count.
    rb.Bytes[SS::Members[1].RecordOffset + 2 + 20] = 'x';
    Wire<SS> same;
    EXPECT_EQ(same.Write(ra, rb), 0u);

    struct Case {
        const char* value;
        const char* baseline;
    };
    const Case cases[] = {{"Marauder", "Mar"}, {"Mar", "Marauder"}, {"", "Marauder"}, {"Mbrauder", "Marauder"}};
    for (const Case& c : cases) {
        Scoreboard v, b;
        v.KilledBy = c.value;
        b.KilledBy = c.baseline;
        const auto rv = ToRecord<SS>(v), rbase = ToRecord<SS>(b);
        Wire<SS> wire;
        const size_t bits = wire.Write(rv, rbase);
        EXPECT_EQ(ReadChangeMaskBits(wire.mask.data(), 0, SS::ChangeMaskBits), 0b10u) << c.value;
        // Length delta, one delta per common byte, one plain packed byte for each byte beyond.
        const std::string_view sv(c.value), sb(c.baseline);
        // Baseline minus value, wrapping as the integer deltas do. "Mar" against "Marauder" gives
        // 5 and folds to 10; the other way round gives -5 and folds to 9. Both cost 7 bits.
        size_t expected = static_cast<size_t>(Model().CostInBits(FoldDelta(static_cast<uint32_t>(sb.size() - sv.size()))));
        // Runs over the value, so baseline characters past its end cost nothing: the empty string
        // is its length delta alone, 8 folded to 16.
        for (size_t i = 0; i < sv.size(); ++i)
            expected += static_cast<size_t>(
                i < sb.size() ? Model().CostInBits(FoldDelta(static_cast<uint32_t>(uint8_t(sb[i]) - uint8_t(sv[i]))))
                              : Model().CostInBits(uint8_t(sv[i])));
        EXPECT_EQ(bits, expected) << c.value;
        const auto back = wire.Read(rbase);
        Scoreboard out;
        SS::CopyFromSnapshot(GhostSerializerState{}, &out, 0, 0, &back, nullptr);
        EXPECT_EQ(out.KilledBy, c.value);
    }
}

TEST(GhostComponentSerializerTest, FailedStringWriteLeavesNothingOfTheString) {
    Scoreboard v, b;
    v.KilledBy = "a fairly long name that will not fit";
    // 3 against 0 gives -3, which folds to 5 and costs 7 bits. That leaves 25 of the 32 bits, far
    // too few for the name. The later fields equal the baseline, so the final length shows Kills
    // and nothing else.
    v.Kills = 3;
    const auto rv = ToRecord<SS>(v), rb = ToRecord<SS>(b);
    std::array<uint8_t, 4> small{};
    DataStreamWriter writer(small);
    std::array<uint32_t, 1> mask{};
    SS::SerializeCombined(&rv, &rb, mask.data(), 0, writer, Model());
    EXPECT_TRUE(writer.HasFailedWrites());
    // Kills went in before the string; the string left nothing behind it.
    EXPECT_EQ(writer.LengthInBits(), static_cast<size_t>(Model().CostInBits(FoldDelta(0u - 3u))));
}

TEST(GhostComponentSerializerTest, ComponentWithoutReplicatedFieldsDoesNothing) {
    using S = DespawningGhostComponentSerializer;
    static_assert(S::SnapshotSize == 0 && S::ChangeMaskBits == 0 && S::MemberCount == 0);
    EXPECT_FALSE(S::HasGhostFields());
    const auto d = S::GetState(GhostSerializerSystemState{});
    EXPECT_EQ(d.SnapshotSize, 0);
    // The enabled state is a flag in the descriptor and needs neither record bytes nor mask bits
    // of the component.
    EXPECT_TRUE(d.SendEnabledState);
    EXPECT_TRUE(d.ComponentType.IsEnableable);
    Despawning c{2.5f};
    S::Snapshot rec{};
    Wire<S> wire;
    // All ones, so a stray write to the mask would show even though this component owns no bits in
    // it.
    wire.mask = {0xffffffffu, 0};
    EXPECT_EQ(wire.Write(rec, rec), 0u);
    EXPECT_EQ(wire.mask[0], 0xffffffffu);
    S::CopyFromSnapshot(GhostSerializerState{}, &c, 0, 0, &rec, nullptr);
    EXPECT_EQ(c.Timer, 2.5f);
}

TEST(GhostComponentSerializerTest, VariantReplicatesTheNamedFieldsOfThePlatformComponent) {
    using S = BodyVariantSerializer;
    // Ten members of 4 bytes: three for Velocity, four for the rotation, three for the position.
    // Each of these three fields has one mask bit, so the nested Pose is split into two groups.
    static_assert(S::SnapshotSize == 40 && S::ChangeMaskBits == 3);
    EXPECT_EQ(S::Members[0].Name(), "Velocity_x");
    EXPECT_EQ(S::Members[0].Type, GhostMemberType::Int);
    // Members of a nested struct carry its field name as a prefix, which keeps them apart from
    // members of the outer struct.
    EXPECT_EQ(S::Members[3].Name(), "Current_rot_x");
    EXPECT_EQ(S::Members[3].Group, 1u);
    EXPECT_EQ(S::Members[7].Name(), "Current_pos_x");
    EXPECT_EQ(S::Members[7].Group, 2u);
    // The variant is part of the hash, while the component type checked next remains Body.
    EXPECT_NE(S::VariantHash, GhostVariantHash("Body", "Body"));
    EXPECT_EQ(S::GetState(GhostSerializerSystemState{}).ComponentType.Name, "Body");

    Body body;
    body.Velocity = {0.0625f, 0.1875f, -0.0625f};
    body.Current.pos = {1, 2, 3};
    body.Unsent = 9;
    const auto baseline = ToRecord<S>(body);
    EXPECT_EQ(S::Get<int32_t>(baseline, "Velocity_y"), 188);
    body.Current.pos.x = 4;  // position alone: three members, no rotation
    const auto rec = ToRecord<S>(body);
    Wire<S> wire;
    EXPECT_EQ(wire.Write(rec, baseline), 33u + 1u + 1u);
    EXPECT_EQ(ReadChangeMaskBits(wire.mask.data(), 0, 3), 0b100u);
    Body out;
    const auto back = wire.Read(baseline);
    S::CopyFromSnapshot(GhostSerializerState{}, &out, 0, 0, &back, nullptr);
    EXPECT_EQ(out.Current.pos, body.Current.pos);
    // Quantized to 62 thousandths, so the original 0.0625 is not restored exactly.
    EXPECT_NEAR(out.Velocity.x, 0.062f, 1e-6f);
    // The 9 set above did not travel, so out keeps its default.
    EXPECT_EQ(out.Unsent, 0);
}

TEST(GhostComponentSerializerTest, RestoreFromBackupCopiesReplicatedFieldsOnly) {
    Health backup;
    backup.CurrentHealth = 80;
    backup.HitDirection = {1, 0, 0};
    backup.IsHealing = true;
    // Set on the backup to differ from current, so a restore that copied local fields as well
    // would be caught below.
    backup.ShieldTimer = 1;
    backup.MaxHealth = 100;
    Health current;
    current.CurrentHealth = 20;
    current.ShieldTimer = 2.5f;
    current.MaxHealth = 150;
    current.LastHitTime = 7;
    HS::RestoreFromBackup(&current, &backup);
    EXPECT_EQ(current.CurrentHealth, 80);
    EXPECT_EQ(current.HitDirection, backup.HitDirection);
    EXPECT_TRUE(current.IsHealing);
    EXPECT_EQ(current.ShieldTimer, 2.5f);
    EXPECT_EQ(current.MaxHealth, 150);
    EXPECT_EQ(current.LastHitTime, 7);
}

TEST(GhostComponentSerializerTest, PredictedBaselineIsTheSameOnBothEnds) {
    // A counter rising by 2 per tick and a health dropping by 150 per tick, snapshots 3 ticks apart.
    const NetworkTick t2(100), t1(103), t0(106), now(109);
    // The tick to predict comes first, then the history from newest to oldest.
    const GhostDeltaPredictor predictor(now, t0, t1, t2);
    Scoreboard s2, s1, s0, current;
    // Kills rises by 6 in 3 ticks both times, so 3 more ticks predict 22 + 6 = 28, which is the
    // current value.
    s2.Kills = 10, s1.Kills = 16, s0.Kills = 22, current.Kills = 28;
    s2.Small = 5, s1.Small = 5, s0.Small = 6, current.Small = 6;  // not steady: predicted as s0's value
    // The two older states have no name, so it counts as unchanged just when compared with s0, the
    // newest baseline.
    s0.KilledBy = current.KilledBy = "x";
    FakeGhostMap map;
    map.serverGhosts[5] = {7, 33};
    s0.Target = s1.Target = s2.Target = current.Target = Entity{5, 1};
    const auto r2 = ToRecord<SS>(s2, &map), r1 = ToRecord<SS>(s1, &map), r0 = ToRecord<SS>(s0, &map),
               rc = ToRecord<SS>(current, &map);

    std::array<uint8_t, 256> buffer{};
    DataStreamWriter writer(buffer);
    std::array<uint32_t, 1> mask{};
    SS::SerializeWithPredictedBaseline(&rc, &r0, &r1, &r2, predictor, mask.data(), 0, writer, Model());
    // Kills matched its prediction exactly, so nothing changed against the predicted baseline.
    EXPECT_EQ(mask[0], 0u);
    EXPECT_EQ(writer.LengthInBits(), 0u);

    // The client repeats the prediction: it starts from a copy of the newest baseline, which
    // PredictDelta then changes in place with the help of the two older ones. Deserializing
    // against r0 itself would bring Kills back as 22, since the stream holds nothing but
    // "unchanged".
    SS::Snapshot predicted = r0;
    SS::PredictDelta(&predicted, &r1, &r2, predictor);
    EXPECT_EQ(SS::Get<int32_t>(predicted, "Kills"), 28);
    EXPECT_EQ(SS::Get<int32_t>(predicted, "Small"), 6);
    EXPECT_EQ(SS::Get<int32_t>(predicted, "Target"), 7);
    DataStreamReader reader(writer.AsSpan());
    SS::Snapshot out{};
    SS::Deserialize(reader, Model(), mask.data(), 0, &out, &predicted);
    EXPECT_TRUE(SameRecord<SS>(out, rc));

    // Random histories: whatever the server writes against its prediction, the client rebuilds.
    std::mt19937 rng(3);
    for (int i = 0; i < 300; ++i) {
        // h[0] is the current state and h[3] the oldest.
        Health h[4];
        for (auto& x : h) {
            x.CurrentHealth = static_cast<float>(rng() % 200) - 50;
            x.IsHealing = rng() & 1;
        }
        // Half of the time h[1] continues the line from h[3] through h[2], as 10, 20, 30 would.
        // When the two tick gaps are equal as well, the change is steady and the prediction moves
        // the value.
        if (rng() & 1) h[1].CurrentHealth = 2 * h[2].CurrentHealth - h[3].CurrentHealth;
        // Each tick is 1 to 4 after the one before, so the history stays in order, with even and
        // uneven spacing.
        const NetworkTick a(1000u + rng() % 8), b = a + (1 + rng() % 4), c = b + (1 + rng() % 4), d = c + (1 + rng() % 4);
        const GhostDeltaPredictor p(d, c, b, a);
        const auto x3 = ToRecord<HS>(h[3]), x2 = ToRecord<HS>(h[2]), x1 = ToRecord<HS>(h[1]), x0 = ToRecord<HS>(h[0]);
        std::array<uint8_t, 128> buf{};
        DataStreamWriter w(buf);
        std::array<uint32_t, 2> m{};
        // Offset 33 puts the whole mask in the second word. The reading side must pass the same
        // offset.
        HS::SerializeWithPredictedBaseline(&x0, &x1, &x2, &x3, p, m.data(), 33, w, Model());
        HS::Snapshot base = x1;
        HS::PredictDelta(&base, &x2, &x3, p);
        DataStreamReader r(w.AsSpan());
        HS::Snapshot got{};
        HS::Deserialize(r, Model(), m.data(), 33, &got, &base);
        ASSERT_TRUE(SameRecord<HS>(got, x0)) << i;
    }
}

TEST(GhostComponentSerializerTest, DeltaPredictorExtrapolatesOnlySteadyChange) {
    const GhostDeltaPredictor p(NetworkTick(20), NetworkTick(10), NetworkTick(5), NetworkTick(0));
    EXPECT_EQ(p.PredictInt(30, 20, 10), 50);     // steady: 2 per tick, 10 ticks on
    EXPECT_EQ(p.PredictInt(30, 20, 11), 30);     // not steady
    EXPECT_EQ(p.PredictInt(7, 7, 7), 7);
    // The value rises by 5 in 5 ticks, so 10 ticks add 10: 0xfffffffe is -2, and -2 + 10 = 8.
    EXPECT_EQ(p.PredictUInt(0xfffffffeu, 0xfffffff9u, 0xfffffff4u), 8u);  // wraps like the deltas do
    // A default NetworkTick in the history leaves no interval to measure a rate over, so the
    // newest value is returned unchanged.
    const GhostDeltaPredictor invalid(NetworkTick(20), NetworkTick(10), NetworkTick(), NetworkTick(0));
    EXPECT_EQ(invalid.PredictInt(30, 20, 10), 30);
    // The history must run back in time from newest to oldest. Here tick 5 is given as newer than
    // tick 10, so no extrapolation takes place.
    const GhostDeltaPredictor unordered(NetworkTick(20), NetworkTick(5), NetworkTick(10), NetworkTick(0));
    EXPECT_EQ(unordered.PredictInt(30, 20, 10), 30);
}

TEST(GhostComponentSerializerTest, MaskBitsStraddleWordsAndLeaveNeighboursAlone) {
    // With 5 bits, offset 27 ends exactly at the word boundary and 28 crosses it by one. The
    // furthest case, 40 + 32 = 72, ends in the third word.
    for (int offset : {0, 5, 27, 28, 31, 32, 40}) {
        for (int bits : {1, 5, 11, 32}) {
            // Mixed ones and zeros, so a neighbour wrongly set shows up as well as one wrongly
            // cleared.
            std::array<uint32_t, 3> words = {0xa5a5a5a5u, 0x5a5a5a5au, 0xffff0000u};
            const auto before = words;
            // The full width is a case of its own because a shift by 32 is undefined.
            const uint32_t value = 0x9e3779b9u & (bits == 32 ? 0xffffffffu : ((1u << bits) - 1u));
            WriteChangeMaskBits(words.data(), offset, bits, value);
            EXPECT_EQ(ReadChangeMaskBits(words.data(), offset, bits), value) << offset << "/" << bits;
            // Walks all 96 bits and compares those outside the written range with their state
            // before the write.
            for (int p = 0; p < 96; ++p) {
                if (p >= offset && p < offset + bits) continue;
                const uint32_t was = (before[p / 32] >> (p % 32)) & 1u;
                const uint32_t now = (words[p / 32] >> (p % 32)) & 1u;
                ASSERT_EQ(was, now) << "bit " << p << " offset " << offset << " bits " << bits;
            }
        }
    }
    // Health at offset 30: bits 0-1 in word 0, bits 2-4 in word 1.
    Health h, base;
    h.CurrentHealth = 1;
    h.IsShieldActivated = true;
    std::array<uint32_t, 2> mask{};
    const auto rh = ToRecord<HS>(h), rb = ToRecord<HS>(base);
    HS::CalculateChangeMask(&rh, &rb, mask.data(), 30);
    // CurrentHealth is group 0 and lands on bit 30. IsShieldActivated is group 4, and 30 + 4 = 34
    // is bit 2 of word 1.
    EXPECT_EQ(mask[0], 1u << 30);
    EXPECT_EQ(mask[1], 1u << 2);
}

}  // namespace ghosttest
}  // namespace bm
