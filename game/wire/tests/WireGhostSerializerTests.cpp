// The game's snapshot serializers against their tables: descriptors, change masks, what stays
// local, quantization of the body's velocity, the sending rules, the registration, and a
// replicated character crossing from the server's snapshot to clients' components.
#include "engine/ecs/EcsRegistration.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostCollectionStore.h"
#include "engine/net/GhostSnapshotClient.h"
#include "engine/net/GhostSnapshotServer.h"
#include "engine/net/InputBufferComponent.h"
#include "engine/net/NetSystems.h"
#include "game/wire/DefaultVariantSystem.h"
#include "game/wire/GhostComponentSerializerRegistrationSystem.h"
#include "game/wire/CharacterInterpolation_GhostVariant.h"
#include "game/wire/GhostComponentSerializers.h"
#include "game/wire/WireFormatSystems.h"
#include "game/wire/tests/WireLoopbackTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace game {
namespace {

using bm::GhostPrefabType;
using bm::GhostSendType;
using bm::SendToOwnerType;

// Counts the entries of the serializer's member table that take part in prediction. The result can
// be 0 for a serializer that does have fields, as with OrbitCamera.
template <typename S>
int PredictedMembers() {
    int n = 0;
    for (const auto& m : S::Members) n += m.IsPredicted() ? 1 : 0;
    return n;
}

// One serializer's answers, gathered into a plain struct so that a single loop can check
// serializers of different types. The name is kept as a pointer, so it has to be a string literal.
struct DescriptorCase {
    const char* name;
    bm::GhostComponentSerializerState state;
    int predicted;
    bool hasFields;
};

// The state is taken straight from GetState with an empty system state, before any registration
// has touched it; the test relies on this when it expects unset indices.
template <typename S>
DescriptorCase Descriptor(const char* name) {
    return {name, S::GetState(bm::GhostSerializerSystemState{}), PredictedMembers<S>(), S::HasGhostFields()};
}

// The defaults stand for the common rule, so a row names a sending rule only where it departs from
// it. The size is in bytes of one snapshot record, and the bits are those of its change mask.
struct ExpectedDescriptor {
    int size, bits, predicted;
    GhostSendType send = GhostSendType::AllClients;
    SendToOwnerType owner = SendToOwnerType::All;
    bool enabledState = false;
};

TEST(WireGhostSerializers, DescriptorsFollowTheTables) {
    // The body's row reads as three 32-bit velocity values plus 4 bytes for IsGrounded, 16 bytes,
    // with one mask bit for the velocity and one for the flag. TrackedTransform has seven floats,
    // 28 bytes, with one bit each for rotation and position. DelayedDespawn has no fields at all
    // and sends just its enabled state.
    const std::map<std::string, ExpectedDescriptor> expected = {
        {"OrbitCamera", {32, 4, 0}},
        {"DelayedDespawn", {0, 0, 0, GhostSendType::AllClients, SendToOwnerType::All, true}},
        {"Health", {28, 5, 4}},
        {"PlayerScore", {144, 6, 4}},
        {"AimAssist", {8, 1, 2}},
        {"PlayerFinisherState", {20, 5, 5}},
        {"OwningPlayer", {8, 1, 2}},
        {"PlayerStateHolder", {20, 3, 2}},
        {"ThirdPersonPlayer", {148, 5, 5}},
        {"PrefabProjectile", {32, 4, 1}},
        {"ProjectileSpawnId", {12, 2, 3, GhostSendType::AllClients, SendToOwnerType::SendToOwner}},
        {"BaseWeapon", {56, 11, 9}},
        {"RaycastWeaponVisualProjectileEvent", {32, 4, 2, GhostSendType::AllClients, SendToOwnerType::SendToNonOwner}},
        {"ActiveWeapon", {20, 3, 5}},
        {"WeaponControl", {4, 1, 1}},
        {"CharacterBodyDefaultVariant", {16, 2, 4, GhostSendType::OnlyPredictedClients}},
        {"TrackedTransform_DefaultVariant", {28, 2, 0}},
    };
    // The order matters: the checks after the loop pick entries 12, 15 and 16 by position, so a
    // new serializer inserted before them shifts those indices.
    const DescriptorCase cases[] = {
        Descriptor<OrbitCameraGhostComponentSerializer>("OrbitCamera"),
        Descriptor<DelayedDespawnGhostComponentSerializer>("DelayedDespawn"),
        Descriptor<HealthGhostComponentSerializer>("Health"),
        Descriptor<PlayerScoreGhostComponentSerializer>("PlayerScore"),
        Descriptor<AimAssistGhostComponentSerializer>("AimAssist"),
        Descriptor<PlayerFinisherStateGhostComponentSerializer>("PlayerFinisherState"),
        Descriptor<OwningPlayerGhostComponentSerializer>("OwningPlayer"),
        Descriptor<PlayerStateHolderGhostComponentSerializer>("PlayerStateHolder"),
        Descriptor<ThirdPersonPlayerGhostComponentSerializer>("ThirdPersonPlayer"),
        Descriptor<PrefabProjectileGhostComponentSerializer>("PrefabProjectile"),
        Descriptor<ProjectileSpawnIdGhostComponentSerializer>("ProjectileSpawnId"),
        Descriptor<BaseWeaponGhostComponentSerializer>("BaseWeapon"),
        Descriptor<RaycastWeaponVisualProjectileEventGhostComponentSerializer>("RaycastWeaponVisualProjectileEvent"),
        Descriptor<ActiveWeaponGhostComponentSerializer>("ActiveWeapon"),
        Descriptor<WeaponControlGhostComponentSerializer>("WeaponControl"),
        Descriptor<CharacterBodyDefaultVariantSerializer>("CharacterBodyDefaultVariant"),
        Descriptor<TrackedTransform_DefaultVariantGhostComponentSerializer>("TrackedTransform_DefaultVariant"),
    };
    // Catches a serializer added to just one of the two lists. A name without an expected row
    // makes the lookup in the loop throw.
    ASSERT_EQ(std::size(cases), expected.size());
    for (const DescriptorCase& c : cases) {
        const ExpectedDescriptor& e = expected.at(c.name);
        const auto& s = c.state;
        EXPECT_EQ(s.SnapshotSize, e.size) << c.name;
        EXPECT_EQ(s.ChangeMaskBits, e.bits) << c.name;
        EXPECT_EQ(c.predicted, e.predicted) << c.name;
        // DelayedDespawn is the one case of size 0, so it is also the one that must report no
        // ghost fields.
        EXPECT_EQ(c.hasFields, e.size > 0) << c.name;
        EXPECT_EQ(s.SendMask, e.send) << c.name;
        EXPECT_EQ(s.SendToOwner, e.owner) << c.name;
        EXPECT_EQ(s.SendEnabledState, e.enabledState) << c.name;
        EXPECT_EQ(s.PrefabType, GhostPrefabType::All) << c.name;
        // Hash 0 and index -1 mean not yet registered. Registration fills in the strategy index
        // later, which ExpectRegistered checks.
        EXPECT_EQ(s.SerializerHash, 0u) << c.name;
        EXPECT_EQ(s.SerializationStrategyIndex, -1) << c.name;
        EXPECT_NE(s.Functions.Deserialize, nullptr) << c.name;
    }
    EXPECT_TRUE(cases[12].state.ComponentType.IsBuffer);
    // The variants read and write the platform component itself.
    EXPECT_EQ(cases[15].state.ComponentType.Name, "CharacterBody");
    // The size is that of the whole platform component, local fields included, not the 16 bytes of
    // its snapshot record.
    EXPECT_EQ(cases[15].state.ComponentSize, static_cast<int>(sizeof(bm::CharacterBody)));
    EXPECT_EQ(cases[16].state.ComponentType.Name, "TrackedTransform");
}

// Turns both values into snapshot records and returns the mask of groups that differ. A field that
// is not copied into the record cannot set a bit, which is how the tests tell local fields from
// replicated ones. One 32-bit word is enough, since the widest mask here has 11 bits.
template <typename S>
uint32_t ChangeBits(const typename S::ComponentType& baseline, const typename S::ComponentType& now) {
    typename S::Snapshot a{}, b{};
    S::CopyToSnapshotGenerated({}, a, now);
    S::CopyToSnapshotGenerated({}, b, baseline);
    uint32_t mask = 0;
    S::CalculateChangeMaskGenerated(a, b, &mask, 0);
    return mask;
}

// Both values start as defaults and the callback alters just one, so each bit in the result comes
// from the callback. A callback that sets a field to its default value would give 0 and prove
// nothing.
template <typename S, typename F>
std::pair<const char*, uint32_t> Change(const char* name, F&& change) {
    typename S::ComponentType baseline{}, now{};
    change(now);
    return {name, ChangeBits<S>(baseline, now)};
}

// Each case changes fields that must stay on the machine that set them, and expects an empty mask.
// The values are non-default on purpose, because otherwise the mask would be empty whether or not
// the field is sent.
TEST(WireGhostSerializers, LocalOnlyFieldsNeverReachTheRecord) {
    const std::pair<const char*, uint32_t> cases[] = {
        Change<HealthGhostComponentSerializer>("Health.ShieldTimer", [](Health& h) { h.ShieldTimer = 3; }),
        Change<HealthGhostComponentSerializer>("Health.MaxHealth", [](Health& h) { h.MaxHealth = 100; }),
        Change<PlayerStateHolderGhostComponentSerializer>(
            "PlayerStateHolder.PlayerCurrentState", [](PlayerStateHolder& p) { p.PlayerCurrentState = PlayerStates::Dead; }),
        Change<ThirdPersonPlayerGhostComponentSerializer>("ThirdPersonPlayer.IsAutoMoving",
                                                          [](ThirdPersonPlayer& p) { p.IsAutoMoving = true; }),
        Change<OrbitCameraGhostComponentSerializer>("OrbitCamera settings", [](OrbitCamera& o) {
            // Several local fields are changed at once, which is enough here because one
            // replicated field among them would already make the mask non-zero.
            o.MaxDistance = 9;
            o.SmoothedTargetDistance = 4;
            o.ObstructedDistance = 2;
        }),
        Change<AimAssistGhostComponentSerializer>("AimAssist.Range", [](AimAssist& a) { a.Range = 30; }),
        Change<WeaponControlGhostComponentSerializer>("WeaponControl shooting input", [](WeaponControl& w) {
            // ReloadPressed is left out on purpose: it is the one WeaponControl field with a mask
            // bit, and it has its own case in the next test.
            w.ShootPressed = w.ShootReleased = w.AimHeld = true;
            w.InterpolationDelay = 5;
        }),
        Change<BaseWeaponGhostComponentSerializer>("BaseWeapon tuning", [](BaseWeapon& w) {
            w.BulletCount = 30;
            w.ReloadTimer = 1;
            w.LastVisualTotalShotsCount = 4;
            w.ShotOrigin = bm::Entity{5, 1};
        }),
        Change<PrefabProjectileGhostComponentSerializer>("PrefabProjectile tuning", [](PrefabProjectile& p) {
            p.Speed = 40;
            p.HitEntity = bm::Entity{3, 1};
        }),
        Change<ActiveWeaponGhostComponentSerializer>("ActiveWeapon.PreviousEntity",
                                                     [](ActiveWeapon& a) { a.PreviousEntity = bm::Entity{2, 1}; }),
        Change<DelayedDespawnGhostComponentSerializer>("DelayedDespawn.Timer", [](DelayedDespawn& d) {
            // The component has no ghost fields, so its mask is empty whatever changes. Whether it
            // is enabled travels outside the record.
            d.Timer = 2;
            d.HasDisabledRendering = 1;
        }),
        Change<CharacterBodyDefaultVariantSerializer>("CharacterBody grounding", [](bm::CharacterBody& b) {
            // Velocity and IsGrounded are what the body's record holds; the ground normal and the
            // step length are left to each side.
            b.GroundingUp = {0, 1, 0};
            b.LastPhysicsStepLength = 0.02f;
        }),
        Change<TrackedTransform_DefaultVariantGhostComponentSerializer>(
            "TrackedTransform previous pose", [](bm::TrackedTransform& t) { t.PreviousFixedRateTransform.pos = {1, 2, 3}; }),
    };
    for (const auto& [name, bits] : cases) EXPECT_EQ(bits, 0u) << name;
}

// Each case must set exactly one bit, so a change in one group does not cause another group to be
// sent. Changing just the y of a position or the z of a rotation marks the whole vector, as its
// components share one bit.
TEST(WireGhostSerializers, EachFieldChangeSetsOnlyItsGroup) {
    const std::pair<const char*, uint32_t> cases[] = {
        Change<PlayerScoreGhostComponentSerializer>("KilledBy", [](PlayerScore& s) { s.KilledBy = "bob"; }),
        Change<PlayerScoreGhostComponentSerializer>("playerRank", [](PlayerScore& s) { s.playerRank = 3; }),
        Change<BaseWeaponGhostComponentSerializer>("cameraRotation.w", [](BaseWeapon& w) { w.cameraRotation.w = 1; }),
        Change<BaseWeaponGhostComponentSerializer>("HitFound", [](BaseWeapon& w) { w.HitFound = true; }),
        Change<TrackedTransform_DefaultVariantGhostComponentSerializer>(
            "position alone", [](bm::TrackedTransform& t) { t.CurrentFixedRateTransform.pos.y = 2; }),
        Change<TrackedTransform_DefaultVariantGhostComponentSerializer>(
            "rotation alone", [](bm::TrackedTransform& t) { t.CurrentFixedRateTransform.rot.z = 0.5f; }),
        Change<CharacterBodyDefaultVariantSerializer>("IsGrounded", [](bm::CharacterBody& b) { b.IsGrounded = true; }),
        Change<ActiveWeaponGhostComponentSerializer>("WeaponIndex", [](ActiveWeapon& a) { a.WeaponIndex = 2; }),
        Change<WeaponControlGhostComponentSerializer>("ReloadPressed", [](WeaponControl& w) { w.ReloadPressed = true; }),
    };
    // Matched to the cases by position, so both lists must be edited together. Examples: KilledBy
    // is bit 4 and playerRank bit 5, the last of PlayerScore's six; rotation is bit 0 and position
    // bit 1 of TrackedTransform.
    const uint32_t expected[] = {1u << 4, 1u << 5, 1u << 9, 1u << 10, 1u << 1, 1u << 0, 1u << 1, 1u << 2, 1u << 0};
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].second, expected[i]) << cases[i].first;
}

// Follows one changed string through the writer and back, to show that unchanged fields cost no
// bits and that the receiver fills them in from its baseline.
TEST(WireGhostSerializers, AKilledByChangeSendsOnlyThatString) {
    using S = PlayerScoreGhostComponentSerializer;
    PlayerScore before;
    before.Kills = 4;
    before.KilledPlayer = "carol";
    before.KilledBy = "alice";
    PlayerScore after = before;
    after.KilledBy = "alicia";
    // The names both begin with "alic", so the new string is written as a delta against the old
    // one, and both ends need the same baseline to decode it.
    S::Snapshot snap{}, base{};
    S::CopyToSnapshotGenerated({}, snap, after);
    S::CopyToSnapshotGenerated({}, base, before);

    const auto& model = bm::StreamCompressionModel::Default();
    std::array<uint8_t, 256> buffer{}, expectBuffer{};
    bm::DataStreamWriter writer(buffer);
    uint32_t mask = 0;
    // Computes the mask and writes the changed fields in one call. The mask is returned through
    // the pointer and not put into this stream, which is why the length below can equal that of
    // the string alone.
    S::SerializeCombinedGenerated(snap, base, &mask, 0, writer, model);
    EXPECT_EQ(mask, 1u << 4);
    // Writing just the string delta into a second buffer gives the expected length. A single extra
    // bit for Kills, KilledPlayer or the mask would make the two differ.
    bm::DataStreamWriter expect(expectBuffer);
    expect.WritePackedFixedStringDelta("alicia", "alice", model);
    EXPECT_EQ(writer.LengthInBits(), expect.LengthInBits());

    // The mask from the write is handed to the reader, which needs it to know that the string is
    // the one field in the stream.
    bm::DataStreamReader reader(writer.AsSpan());
    S::Snapshot back{};
    S::DeserializeGenerated(reader, model, &mask, 0, back, base);
    // Starts from defaults, so "carol" and the 4 kills can only have come from the baseline
    // through the decoded record.
    PlayerScore received;
    S::CopyFromSnapshotGenerated({}, received, back);
    EXPECT_EQ(received.KilledBy, "alicia");
    EXPECT_EQ(received.KilledPlayer, "carol");
    EXPECT_EQ(received.Kills, 4);
}

// Velocity is stored as a whole number of thousandths, so the cases cover halves, values with no
// finite number and values too large for 32 bits.
TEST(WireGhostSerializers, BodyVelocityIsSentInThousandths) {
    using S = CharacterBodyDefaultVariantSerializer;
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        float value;
        int32_t stored;
    };
    // Halves go to the even neighbour: 62.5 becomes 62 and 187.5 becomes 188. NaN is stored as 0.
    // Anything out of range is clamped: 3.0e6 would need 3,000,000,000, above the 32-bit limit of
    // 2,147,483,647, so it is stored as that limit.
    const Case cases[] = {
        {0.0625f, 62},  {0.1875f, 188}, {-0.0625f, -62}, {1.2345f, 1234}, {0.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},    {std::numeric_limits<float>::infinity(), kMax},
        {-std::numeric_limits<float>::infinity(), kMin}, {3.0e6f, kMax},  {-1.0e12f, kMin},
    };
    for (const Case& c : cases) {
        bm::CharacterBody body;
        body.RelativeVelocity = {c.value, -c.value, 0.5f};
        body.IsGrounded = true;
        S::Snapshot s{};
        S::CopyToSnapshotGenerated({}, s, body);
        EXPECT_EQ(S::Get<int32_t>(s, "RelativeVelocity_x"), c.stored) << c.value;
        EXPECT_EQ(S::Get<int32_t>(s, "RelativeVelocity_z"), 500);

        bm::CharacterBody received;
        received.GroundingUp = {0, 1, 0};  // local: kept as it is
        S::CopyFromSnapshotGenerated({}, received, s);
        // Repeats the conversion instead of comparing with the input, since the rounding is not
        // undone. A clamped infinity comes back as a finite speed of about 2.147 million.
        EXPECT_EQ(received.RelativeVelocity.x, static_cast<float>(c.stored) * 0.001f) << c.value;
        EXPECT_TRUE(received.IsGrounded);
        EXPECT_EQ(received.GroundingUp, bm::float3(0, 1, 0));
    }
    bm::CharacterBody b;
    // Reading a record back into the component it was made from changes it: 0.0625 returns as
    // 0.062. Code that restores state from a snapshot has to expect this difference.
    b.RelativeVelocity.x = 0.0625f;
    S::Snapshot s{};
    S::CopyToSnapshotGenerated({}, s, b);
    S::CopyFromSnapshotGenerated({}, b, s);
    EXPECT_NEAR(b.RelativeVelocity.x, 0.062f, 1e-7f);
}

// ---- registration ----------------------------------------------------------------------------

struct StrategyRow {
    // Compared as exact text, and some of the names carry the namespace while others do not, so a
    // row must be copied as registered.
    std::string_view display;
    GhostPrefabType prefab;
    GhostSendType send;
    uint8_t defaultSerializer, input;
    // False for a strategy that says where a component exists or that it is input, but has no
    // serializer of its own to send it.
    bool serialized;
};

// Rows are in registration order, and a strategy's index is its position here. Of the 20 rows 17
// have a serializer; the two input rows and the interpolation variant have none. The last three
// rows are variants and are therefore not default serializers.
const StrategyRow kStrategies[] = {
    {"ThirdPersonPlayerInputs", GhostPrefabType::All, GhostSendType::AllClients, 1, 1, false},
    {"bm::InputBufferData<game::ThirdPersonPlayerInputs>", GhostPrefabType::All, GhostSendType::AllClients, 1, 1, false},
    {"OrbitCamera", GhostPrefabType::All, GhostSendType::AllClients, 1, 0, true},
    {"DelayedDespawn", GhostPrefabType::All, GhostSendType::AllClients, 1, 0, true},
    {"Health", GhostPrefabType::All, GhostSendType::AllClients, 1, 0, true},
    {"PlayerScore", GhostPrefabType::All, GhostSendType::AllClients, 1, 0, true},
    {"AimAssist", GhostPrefabType::All, GhostSendType::AllClients, 1, 0, true},
    {"PlayerFinisherState", GhostPrefabType::All, GhostSendType::AllClients, 1, 0, true},
    {"OwningPlayer", GhostPrefabType::All, GhostSendType::AllClients, 1, 0, true},
    {"PlayerStateHolder", GhostPrefabType::All, GhostSendType::AllClients, 1, 0, true},
    {"ThirdPersonPlayer", GhostPrefabType::All, GhostSendType::AllClients, 1, 0, true},
    {"game::PrefabProjectile", GhostPrefabType::All, GhostSendType::AllClients, 1, 0, true},
    {"game::ProjectileSpawnId", GhostPrefabType::All, GhostSendType::AllClients, 1, 0, true},
    {"game::BaseWeapon", GhostPrefabType::All, GhostSendType::AllClients, 1, 0, true},
    {"game::RaycastWeaponVisualProjectileEvent", GhostPrefabType::All, GhostSendType::AllClients, 1, 0, true},
    {"game::ActiveWeapon", GhostPrefabType::All, GhostSendType::AllClients, 1, 0, true},
    {"game::WeaponControl", GhostPrefabType::All, GhostSendType::AllClients, 1, 0, true},
    {"CharacterBodyDefaultVariant", GhostPrefabType::All, GhostSendType::OnlyPredictedClients, 0, 0, true},
    {"CharacterInterpolation_GhostVariant", GhostPrefabType::PredictedClient, GhostSendType::OnlyPredictedClients, 0,
     0, false},
    {"TrackedTransform_DefaultVariant", GhostPrefabType::All, GhostSendType::AllClients, 0, 0, true},
};

// Shared by the hand-built collection and the ones inside worlds, so both are held to the same
// table. A failed assertion leaves just this function; the calling test carries on.
void ExpectRegistered(const bm::GhostComponentSerializerCollection& c) {
    // Both sizes are asserted because the loop below indexes the strategies by row and the
    // serializers by a running count.
    ASSERT_EQ(c.Strategies().size(), std::size(kStrategies));
    ASSERT_EQ(c.Serializers().size(), 17u);
    int serializer = 0;
    for (size_t i = 0; i < std::size(kStrategies); ++i) {
        const auto& s = c.Strategies()[i];
        const StrategyRow& row = kStrategies[i];
        EXPECT_EQ(s.DisplayName.View(), row.display) << i;
        EXPECT_EQ(s.SelfIndex, static_cast<int>(i));
        EXPECT_EQ(s.PrefabType, row.prefab) << row.display;
        EXPECT_EQ(s.SendMask, row.send) << row.display;
        EXPECT_EQ(s.DefaultSerializer, row.defaultSerializer) << row.display;
        EXPECT_EQ(s.IsInputComponent, row.input) << row.display;
        // The flags are combined with OR, so a single non-zero one among the five fails the check,
        // though the message does not tell which.
        EXPECT_EQ(s.DefaultRule | s.IsTestVariant | s.SendForChildEntities | s.IsInputBuffer |
                      s.HasDontSupportPrefabOverridesAttribute,
                  0)
            << row.display;
        // The serializers are added in the order of the strategies that have one.
        EXPECT_EQ(s.SerializerIndex, row.serialized ? serializer : -1) << row.display;
        // The two numberings drift apart: OrbitCamera is strategy 2 but serializer 0, and
        // TrackedTransform is strategy 19 but serializer 16, as the interpolation row before it
        // takes no serializer. The link is checked in both directions here.
        if (row.serialized) {
            const auto& d = c.Serializers()[static_cast<size_t>(serializer++)];
            EXPECT_EQ(d.SerializationStrategyIndex, static_cast<int>(i));
            EXPECT_EQ(d.VariantHash, s.Hash) << row.display;
        }
    }
    EXPECT_EQ(c.InputPairCount(), 1u);
    // The input type is looked up by its own hash and must lead to the buffer type in the next
    // row.
    EXPECT_EQ(c.InputBufferOf(c.Strategies()[0].ComponentType.StableHash), c.Strategies()[1].ComponentType.StableHash);
}

// Builds the collection without creating a world: first the strategies and serializers, then the
// default variant rules. The tests below can thus query it or build layouts from it without
// stepping systems.
bm::GhostComponentSerializerCollection RegisteredCollection() {
    bm::GhostComponentSerializerCollection c;
    GhostComponentSerializerRegistrationSystem::Register(c, bm::GhostSerializerSystemState{});
    bm::GhostDefaultVariantSystemBase::RuleTable rules;
    DefaultVariantSystem::AddRules(rules);
    for (const auto& [type, rule] : rules) c.SetDefaultVariant(type, rule);
    return c;
}

// Lookups in the collection go by this hash of the described type name, so it must be made in the
// same way as the hash stored at registration or a query finds nothing.
template <typename T>
uint64_t TypeHash() {
    return bm::GhostHashBytes(bm::Describe<T>().Name);
}

TEST(WireGhostRegistration, TwentyStrategiesSeventeenSerializersOnePairingAndFourRules) {
    const bm::GhostComponentSerializerCollection c = RegisteredCollection();
    ExpectRegistered(c);
    EXPECT_EQ(c.DefaultVariants().size(), 4u);

    // The variants are what the character's platform components replicate with.
    const auto* body = c.SelectSerializer(TypeHash<bm::CharacterBody>(), true);
    // The pointer is Null when no serializer is chosen for the type, so it is asserted before
    // being read.
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->VariantHash, CharacterBodyDefaultVariantSerializer::VariantHash);
    EXPECT_EQ(c.SelectSerializer(TypeHash<bm::TrackedTransform>(), false)->VariantHash,
              TrackedTransform_DefaultVariantGhostComponentSerializer::VariantHash);
    // The interpolation component has a strategy and a rule but nothing to send, and exists only
    // where the character is predicted; the local transform never replicates, root or child.
    const uint64_t interpolation = CharacterInterpolationTypeHash();
    ASSERT_NE(c.SelectStrategy(interpolation, true), nullptr);
    // Finding a strategy does not mean that there is something to send, so the two lookups must be
    // told apart: here the first succeeds and the second returns Null.
    EXPECT_EQ(c.SelectSerializer(interpolation, true), nullptr);
    EXPECT_FALSE(c.ExistsOn(interpolation, true, GhostPrefabType::Server));
    EXPECT_FALSE(c.ExistsOn(interpolation, true, GhostPrefabType::InterpolatedClient));
    EXPECT_TRUE(c.ExistsOn(interpolation, true, GhostPrefabType::PredictedClient));
    EXPECT_EQ(c.SelectStrategy(TypeHash<bm::LocalTransform>(), true), nullptr);
    EXPECT_EQ(c.SelectStrategy(TypeHash<bm::LocalTransform>(), false), nullptr);
}

// Returns a reference to the world's own collection, not a copy, so the checks see what that
// world's systems registered.
class WireGhostWorldTest : public WireLoopbackTest {
protected:
    static bm::GhostComponentSerializerCollection& SerializersOf(bm::World& w) {
        return w.GetSingleton<bm::GhostCollectionData>().Store->Serializers();
    }
};

TEST_F(WireGhostWorldTest, EveryServerAndClientWorldRegistersTheSameAtCreation) {
    bm::World& s = bootstrap.CreateServerWorld("ServerWorld");
    bm::World& c = bootstrap.CreateClientWorld("ClientWorld");
    // No world has been stepped yet at this point, so the registration must already have happened
    // while the world was being created.
    for (bm::World* w : {&s, &c}) {
        SCOPED_TRACE(w->Name());
        ExpectRegistered(SerializersOf(*w));
        EXPECT_EQ(SerializersOf(*w).DefaultVariants().size(), 4u);
    }
    // Equal hashes show that server and client agree as a whole, beyond the columns that the table
    // compares.
    EXPECT_EQ(SerializersOf(s).Hash(), SerializersOf(c).Hash());

    auto* registration = s.GetExistingSystem<GhostComponentSerializerRegistrationSystem>();
    ASSERT_NE(registration, nullptr);
    // Two steps show that the registration system does not run again: it has switched itself off,
    // and the count is still 20 and not 40.
    s.Step(Step);
    s.Step(Step);
    EXPECT_FALSE(registration->Enabled);
    EXPECT_EQ(SerializersOf(s).Strategies().size(), 20u);
}

// ---- a replicated character crossing to clients ----------------------------------------------

// Stand-ins for the platform's replication records (server) and spawned-ghost map (client).
struct TestGhostMap : bm::GhostEntityMap {
    // Used when the server writes: an entity field is sent as the ghost id and spawn tick found
    // here.
    std::map<bm::Entity, bm::GhostReference> ghosts;
    // Used when a client reads. The key is the ghost id together with the serialized spawn tick,
    // so a reference with the right id but another tick finds nothing.
    std::map<std::pair<int32_t, uint32_t>, bm::Entity> spawned;
    bool TryGetGhost(bm::Entity e, bm::GhostReference& out) const override {
        const auto it = ghosts.find(e);
        // An entity that is not replicated is reported as not found, and the output is left
        // untouched.
        if (it == ghosts.end()) return false;
        out = it->second;
        return true;
    }
    bm::Entity FindSpawnedGhost(bm::GhostReference g) const override {
        const auto it = spawned.find({g.GhostId, g.SpawnTick});
        // An unknown ghost gives Null, which is what a field referring to something not spawned on
        // this client ends up holding.
        return it == spawned.end() ? bm::Entity::Null : it->second;
    }
};

// One instance's components, by template component order (a buffer: its first element).
struct Instance {
    std::vector<const void*> components;
    std::vector<uint32_t> bufferLengths;
    std::vector<uint8_t> enabled;
};

template <typename T>
bm::GhostTemplateComponent Part() {
    // Whether the component is a buffer or can be disabled is taken from the type itself, so a
    // template's description cannot disagree with the component it stands for.
    return {{bm::Describe<T>().Name, TypeHash<T>(), true, bm::IsBufferType<T>, bm::IsEnableableType<T>}, 0};
}

// Serves as the source on the server side and as the destination on the client side. Raw pointers
// to its members are handed out, so it must stay alive and in place while a capture or an apply
// runs.
struct CharacterFixture {
    Health health;
    PlayerScore score;
    AimAssist aim;
    PlayerFinisherState finisher;
    OwningPlayer owning;
    PlayerStateHolder state;
    ActiveWeapon active;
    bm::CharacterBody body;
    bm::TrackedTransform tracked;
    DelayedDespawn despawn;
    bm::LocalTransform local;

    BaseWeapon weapon;
    WeaponControl control;
    std::vector<RaycastWeaponVisualProjectileEvent> shots;

    PrefabProjectile projectile;
    ProjectileSpawnId spawnId;
};

// Runs the path without a connection: register templates, capture the components on the server,
// build one snapshot per client, decode it, and copy the records into fresh components. Both
// clients get the same world state, so differences between them come from the sending rules alone.
TEST(WireGhostCrossing, ACharacterWithItsWeaponAndProjectileCrossesIntact) {
    const bm::GhostComponentSerializerCollection serializers = RegisteredCollection();
    bm::GhostCollection collection;
    // Described by name and hash because no component type is at hand, so Part cannot be used.
    const bm::GhostTemplateComponent interpolation{{"CharacterInterpolation", CharacterInterpolationTypeHash()}, 0};
    // The position in this list becomes the component's index. The layout checks and the pointer
    // lists below depend on it: 10 is the local transform and 11 the interpolation component.
    const int character = collection.Register(
        {"Character",
         {Part<Health>(), Part<PlayerScore>(), Part<AimAssist>(), Part<PlayerFinisherState>(), Part<OwningPlayer>(),
          Part<PlayerStateHolder>(), Part<ActiveWeapon>(), Part<bm::CharacterBody>(), Part<bm::TrackedTransform>(),
          Part<DelayedDespawn>(), Part<bm::LocalTransform>(), interpolation}});
    const int weaponTemplate = collection.Register(
        {"Weapon", {Part<BaseWeapon>(), Part<WeaponControl>(), Part<RaycastWeaponVisualProjectileEvent>()}});
    const int projectileTemplate =
        collection.Register({"Projectile", {Part<PrefabProjectile>(), Part<ProjectileSpawnId>()}});
    // Layouts are computed here from the finished set of templates, so this comes after the last
    // Register and before the first Layout.
    collection.Build(serializers);

    // The local transform and the interpolation component have no place in any snapshot; the
    // interpolation component is not even on the server's template.
    const bm::GhostTemplateLayout& layout = collection.Layout(character);
    // Twelve components minus the two without a serializer leave ten entries.
    EXPECT_EQ(layout.Entries.size(), 10u);
    EXPECT_FALSE(layout.OnServer[11]);
    EXPECT_FALSE(layout.OnInterpolated[11]);
    EXPECT_TRUE(layout.OnPredicted[11]);
    // The local transform does exist on the server even though it has no snapshot entry; being
    // present and being sent are separate questions.
    EXPECT_TRUE(layout.OnServer[10]);

    // Server side: owner is network id 1; entities 1..3 are the ghosts, 9 a non-replicated one.
    const bm::Entity characterEntity{1, 1}, weaponEntity{2, 1}, projectileEntity{3, 1}, playerEntity{4, 1};
    CharacterFixture f;
    // Sent in hundredths: 50.125 is 5012.5 steps, which rounds to the even 5012 and arrives as
    // 50.12.
    f.health.CurrentHealth = 50.125f;
    f.health.HitDirection = {0, 0, -1};
    f.health.IsRecieveDamage = true;
    f.health.ShieldTimer = 2.0f;
    f.score.Kills = 3;
    f.score.KilledBy = "alice";
    f.score.KilledPlayer = "bob";
    f.score.playerRank = 2;
    f.aim.LockedTarget = bm::Entity{9, 1};  // not replicated: arrives as Null
    f.finisher.IsPlayerAttecker = true;
    f.finisher.AnimationIndex = 7;
    f.owning.Entity = playerEntity;  // replicated but not spawned on the clients: Null
    f.state.StateIndex = 5;
    f.state.playerAimPosition = {1, 2, 3};
    f.active.Entity = weaponEntity;
    f.active.WeaponIndex = 2;
    f.body.RelativeVelocity = {0.0625f, -0.0625f, 1.0f};
    f.body.IsGrounded = true;
    f.tracked.CurrentFixedRateTransform.pos = {10, 0, -4};
    f.tracked.CurrentFixedRateTransform.rot = glm::quat(0.5f, 0.5f, 0.5f, 0.5f);
    f.weapon.TotalShotsCount = 11;
    f.weapon.cameraRotation = {0, 0.7f, 0, 0.7f};
    f.weapon.IsFiring = true;
    f.control.ReloadPressed = true;
    // Three elements with different contents, the middle one nearly empty, so a wrong element size
    // or offset on the reading side would show in the third.
    f.shots = {{40, 1, {1, 2, 3}, {0, 1, 0}}, {41, 0, {}, {}}, {42, 2, {4, 5, 6}, {1, 0, 0}}};
    f.projectile.Velocity = {0, 5, 20};
    f.projectile.HasHit = 1;
    f.spawnId.WeaponEntity = weaponEntity;
    f.spawnId.SpawnId = 77;

    bm::GhostSnapshotServer server(collection);
    const bm::NetworkTick spawnTick(100);
    TestGhostMap serverMap;
    // Ids are given out in the order of these calls, starting at 1, and the capture and apply
    // calls below use the literal ids 1 to 4. The second argument makes network id 1 the owner of
    // each ghost.
    serverMap.ghosts[characterEntity] = server.Spawn(character, 1, spawnTick);
    serverMap.ghosts[weaponEntity] = server.Spawn(weaponTemplate, 1, spawnTick);
    serverMap.ghosts[projectileEntity] = server.Spawn(projectileTemplate, 1, spawnTick);
    serverMap.ghosts[playerEntity] = server.Spawn(projectileTemplate, 1, spawnTick);  // stands for a player
    server.AddConnection(1);
    server.AddConnection(2);

    // Picks the components in the order of the layout's entries, by their index in the template.
    // Components without an entry are never looked at, which is why the interpolation component
    // can be passed as a null pointer.
    auto capture = [&](int32_t ghost, int templ, const std::vector<const void*>& parts, uint32_t bufferLength,
                       uint8_t enabled) {
        std::vector<const void*> components;
        for (const auto& e : collection.Layout(templ).Entries) components.push_back(parts[static_cast<size_t>(e.ComponentIndex)]);
        // One length and one enabled byte are enough, since none of these templates has more than
        // one buffer or more than one component that sends its enabled state.
        const uint32_t lengths[] = {bufferLength};
        const uint8_t enabledBits[] = {enabled};
        // The map turns entity fields into ghost references while capturing, so the weapon and the
        // player had to be in it before the character, which refers to both, is captured.
        server.Capture(ghost, spawnTick, {components, lengths, enabledBits}, bm::GhostSerializerState{&serverMap});
    };
    capture(1, character,
            {&f.health, &f.score, &f.aim, &f.finisher, &f.owning, &f.state, &f.active, &f.body, &f.tracked, &f.despawn,
             &f.local, nullptr},
            0, 1);
    // A buffer is passed as a pointer to its first element, with the element count given
    // separately.
    capture(2, weaponTemplate, {&f.weapon, &f.control, f.shots.data()}, static_cast<uint32_t>(f.shots.size()), 0);
    capture(3, projectileTemplate, {&f.projectile, &f.spawnId}, 0, 0);
    capture(4, projectileTemplate, {&f.projectile, &f.spawnId}, 0, 0);

    struct Received {
        CharacterFixture f;
        bool despawnEnabled = false;
    };
    // Plays one client: builds the snapshot meant for that connection, decodes it with a new
    // client, and returns the resulting components. The network id is used on both ends, as writer
    // and reader must apply the same owner-dependent rules to agree on what the packet holds.
    auto receive = [&](int32_t networkId) {
        std::array<uint8_t, 1400> packet{};
        bm::DataStreamWriter writer(packet);
        EXPECT_TRUE(server.BuildSnapshot(networkId, spawnTick, {0, 0, 0}, packet.size(), writer));
        bm::GhostSnapshotClient client(collection, networkId);
        EXPECT_TRUE(client.Receive(writer.AsSpan()));
        TestGhostMap clientMap;  // the weapon (ghost 2) and the projectile are spawned; the player is not
        // The client's entities are numbered 20 and 30 where the server has 2 and 3, so a server
        // handle copied across without translation would be noticed.
        clientMap.spawned[{2, spawnTick.SerializedData()}] = bm::Entity{20, 1};
        clientMap.spawned[{3, spawnTick.SerializedData()}] = bm::Entity{30, 1};
        const bm::GhostSerializerState state{&clientMap};
        Received r;
        // Set before the records are applied, to show that applying them leaves a local field
        // alone.
        r.f.body.GroundingUp = {0, 1, 0};
        auto apply = [&](int32_t ghost, int templ, const std::vector<void*>& parts) {
            const auto* g = client.Find(ghost);
            EXPECT_NE(g, nullptr);
            // A missing ghost is recorded as a failure but not dereferenced; its components then
            // keep their defaults.
            if (!g) return;
            const std::vector<uint8_t>& blob = *g->Newest();
            const auto& l = collection.Layout(templ);
            for (const auto& e : l.Entries) {
                void* part = parts[static_cast<size_t>(e.ComponentIndex)];
                if (!e.IsBuffer) {
                    e.Serializer->Functions.CopyFromSnapshot(state, part, 0, 0, blob.data() + e.RecordOffset, nullptr);
                    // The enabled state lies in its own part of the blob, outside the component's
                    // record. DelayedDespawn is the one component here that has such an entry.
                    if (e.EnabledIndex >= 0)
                        r.despawnEnabled = blob[bm::GhostBlob::EnabledOffset(l) + static_cast<size_t>(e.EnabledIndex)] != 0;
                    continue;
                }
                // The elements start 4 bytes past the buffer's offset and follow each other at the
                // serializer's snapshot size, 32 bytes for this type, so element 2 lies 68 bytes
                // in.
                const size_t at = bm::GhostBlob::BufferOffset(l, blob, e.BufferIndex);
                const uint32_t n = bm::GhostBlob::BufferCount(l, blob, e.BufferIndex);
                // A client that was not sent the buffer reads a count of 0, so the owner of the
                // weapon ends up with an empty list.
                r.f.shots.resize(n);
                for (uint32_t k = 0; k < n; ++k)
                    e.Serializer->Functions.CopyFromSnapshot(state, &r.f.shots[k], 0, 0,
                                                             blob.data() + at + 4 + k * static_cast<size_t>(e.Serializer->SnapshotSize),
                                                             nullptr);
            }
        };
        apply(1, character,
              {&r.f.health, &r.f.score, &r.f.aim, &r.f.finisher, &r.f.owning, &r.f.state, &r.f.active, &r.f.body,
               &r.f.tracked, &r.f.despawn, &r.f.local, nullptr});
        // The buffer's place is null because its elements go into the shots list, which is resized
        // while reading.
        apply(2, weaponTemplate, {&r.f.weapon, &r.f.control, nullptr});
        apply(3, projectileTemplate, {&r.f.projectile, &r.f.spawnId});
        return r;
    };

    const Received owner = receive(1);  // predicts its ghosts
    const Received other = receive(2);  // interpolates them

    // These fields must come out the same for both clients, whether they predict or interpolate.
    // Fields that depend on the receiver are checked after the loop.
    for (const Received* r : {&owner, &other}) {
        const CharacterFixture& g = r->f;
        EXPECT_FLOAT_EQ(g.health.CurrentHealth, 50.12f);
        EXPECT_EQ(g.health.HitDirection, f.health.HitDirection);
        EXPECT_TRUE(g.health.IsRecieveDamage);
        EXPECT_EQ(g.health.ShieldTimer, 0.0f);  // local
        EXPECT_EQ(g.score.Kills, 3);
        EXPECT_EQ(g.score.KilledBy, "alice");
        EXPECT_EQ(g.score.KilledPlayer, "bob");
        EXPECT_EQ(g.score.playerRank, 2);
        // Null for a server-side reason: entity 9 has no ghost, so there was no reference to send.
        EXPECT_TRUE(g.aim.LockedTarget.IsNull());
        EXPECT_TRUE(g.finisher.IsPlayerAttecker);
        EXPECT_EQ(g.finisher.AnimationIndex, 7);
        // Null for a client-side reason: the player is a ghost on the server and its reference is
        // sent, but this client has no entity for it.
        EXPECT_TRUE(g.owning.Entity.IsNull());
        EXPECT_EQ(g.state.StateIndex, 5u);
        EXPECT_EQ(g.state.playerAimPosition, f.state.playerAimPosition);
        // Traced through both maps: server entity 2 becomes ghost 2 with tick 100, which the
        // client's map turns into its own entity 20.
        EXPECT_EQ(g.active.Entity, (bm::Entity{20, 1}));
        EXPECT_EQ(g.active.WeaponIndex, 2u);
        EXPECT_EQ(g.tracked.CurrentFixedRateTransform.pos, f.tracked.CurrentFixedRateTransform.pos);
        EXPECT_EQ(g.tracked.CurrentFixedRateTransform.rot, f.tracked.CurrentFixedRateTransform.rot);
        EXPECT_TRUE(r->despawnEnabled);
        EXPECT_EQ(g.weapon.TotalShotsCount, 11u);
        EXPECT_EQ(g.weapon.cameraRotation, f.weapon.cameraRotation);
        EXPECT_TRUE(g.weapon.IsFiring);
        EXPECT_TRUE(g.control.ReloadPressed);
        EXPECT_EQ(g.projectile.Velocity, f.projectile.Velocity);
        EXPECT_EQ(g.projectile.HasHit, 1);
    }
    // The body only to the client that predicts the character.
    EXPECT_EQ(owner.f.body.RelativeVelocity, bm::float3(62 * 0.001f, -62 * 0.001f, 1.0f));
    EXPECT_TRUE(owner.f.body.IsGrounded);
    EXPECT_EQ(owner.f.body.GroundingUp, bm::float3(0, 1, 0));
    // The default is left standing because the body is not sent to a client that interpolates the
    // character.
    EXPECT_EQ(other.f.body.RelativeVelocity, bm::float3(0, 0, 0));
    EXPECT_FALSE(other.f.body.IsGrounded);
    // The spawn id only to the owner; the shots to everyone but the owner, every element intact.
    EXPECT_EQ(owner.f.spawnId.SpawnId, 77u);
    EXPECT_EQ(owner.f.spawnId.WeaponEntity, (bm::Entity{20, 1}));
    // The weapon reference travels in the same component, so the client that does not own the
    // projectile gets neither.
    EXPECT_EQ(other.f.spawnId.SpawnId, 0u);
    EXPECT_TRUE(owner.f.shots.empty());
    ASSERT_EQ(other.f.shots.size(), 3u);
    EXPECT_EQ(other.f.shots[2].Tick, 42u);
    EXPECT_EQ(other.f.shots[2].DidHit, 2);  // a byte above 1 arrives unchanged
    EXPECT_EQ(other.f.shots[2].EndPoint, bm::float3(4, 5, 6));
    EXPECT_EQ(other.f.shots[0].HitNormal, bm::float3(0, 1, 0));
}

// The buffer's element count is capped on both ends: a count above the cap is malformed.
TEST(WireGhostCrossing, AVisualEventCountAboveTheCapIsRefused) {
    const bm::GhostComponentSerializerCollection serializers = RegisteredCollection();
    bm::GhostCollection collection;
    // With the buffer as the template's sole component, the hand-written packet below needs just
    // the mask bit, the count and the elements.
    collection.Register({"Weapon", {Part<RaycastWeaponVisualProjectileEvent>()}});
    collection.Build(serializers);
    const bm::GhostTemplateLayout& layout = collection.Layout(0);
    const std::vector<uint8_t> filter = bm::GhostSendFilter(layout, false, false);
    // The baseline is all zero, so an element whose mask bits are zero is valid as it stands and
    // adds no field data.
    const std::vector<uint8_t> zero = bm::ZeroGhostBlob(layout);
    const auto& model = bm::StreamCompressionModel::Default();

    // The limit itself and one above it. The packets are built in the same way and differ in the
    // count and the matching number of elements, so a different outcome comes from the limit.
    for (const uint32_t count : {uint32_t(RaycastWeaponVisualProjectileEventMaxElements),
                                 uint32_t(RaycastWeaponVisualProjectileEventMaxElements + 1)}) {
        std::vector<uint8_t> packet(64 * 1024);
        bm::DataStreamWriter writer(packet);
        writer.WriteRawBits(0, 1);  // no component mask bits
        writer.WritePackedUIntDelta(count, 0, model);
        // Four zero bits per element are its change mask, whose width is the 4 bits listed for
        // this serializer in the descriptor table. They say that nothing differs from the
        // baseline.
        for (uint32_t k = 0; k < count; ++k) writer.WriteRawBits(0, 4);
        bm::DataStreamReader reader(writer.AsSpan());
        std::vector<uint8_t> out;
        // The elements are all present even above the limit, so the refusal comes from the count
        // and not from running out of data.
        EXPECT_EQ(bm::ReadGhostData(reader, model, layout, filter, zero, out),
                  count <= uint32_t(RaycastWeaponVisualProjectileEventMaxElements))
            << count;
    }
}

}  // namespace
}  // namespace game
