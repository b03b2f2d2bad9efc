// The player, character and camera components against their snapshot records and the input
// command's wire order; and the character-local components, which must send nothing.
#include "game/common/tests/ReplicatedLayout.h"
#include "game/player/CharacterVisualEntityBuffer.h"
#include "game/player/CharacterWeaponVisualFeedback.h"
#include "game/player/MaterialEntityBuffer.h"
#include "game/player/PlayerAudioComponent.h"
#include "game/player/ReplicationRules.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"

#include <gtest/gtest.h>

namespace game {
namespace {

using wiretest::ExpectLocalOnly;
using wiretest::ExpectWireForm;
using wiretest::Local;
using wiretest::Wire;

// Holds the replicated player types against expected tables written out by hand, so that an
// unplanned change to a name, an order or a size shows up as a test failure. One test compares
// components with their snapshot records, one walks the input command's field descriptions, and
// one requires that the character-local components have nothing to send. The wiretest helpers do
// the comparing for the first and last, and the tables here state what is expected.
TEST(PlayerReplication, RecordsFollowTheWireTables) {
    // Fields are listed by name in record order, and the last of the three numbers equals the
    // count of listed fields in every row. Adding a replicated field therefore means changing both
    // the list and the numbers.
    const wiretest::WireCase cases[] = {
        Wire<OrbitCamera>("OrbitCamera", {{"TargetDistance"}, {"PitchAngle"}, {"PlanarForward"}, {"ForwardDirection"}},
                          {8, 32, 4}),
        Wire<AimAssist>("AimAssist", {{"LockedTarget"}}, {2, 8, 1}),
        Wire<OwningPlayer>("OwningPlayer", {{"Entity"}}, {2, 8, 1}),
        Wire<PlayerStateHolder>("PlayerStateHolder", {{"StateIndex"}, {"playerAimPosition"}, {"IsIdel"}}, {5, 20, 3}),
        Wire<ThirdPersonPlayer>("ThirdPersonPlayer",
                                {{"PlayerName"}, {"PlayerId"}, {"PlayerVisualIndex"}, {"ControlledCharacter"}, {"ControlledCamera"}},
                                {7, 148, 5}),
        Wire<bm::CharacterBody>("CharacterBody", {{"RelativeVelocity", 1000.0f}, {"IsGrounded"}}, {4, 16, 2},
                                {.SendMask = GhostSendMask::OnlyPredictedClients, .Variant = "CharacterBodyDefaultVariant"}),
        Wire<bm::TrackedTransform>("TrackedTransform",
                                   {{"CurrentFixedRateTransform.rot"}, {"CurrentFixedRateTransform.pos"}}, {7, 28, 2},
                                   {.Variant = "TrackedTransform_DefaultVariant"}),
    };
    for (const auto& c : cases) ExpectWireForm(c);
}

// The command's plain form is 21 values of 32 bits in declaration order: each 2-vector is two
// values, every press counter, flag and number one.
TEST(PlayerReplication, InputCommandFieldsAreTheWireValuesInOrder) {
    const std::vector<std::string> wireOrder = {
        "MoveInput",     "CameraLookInput", "CameraZoomInput", "JumpPressed",  "ClimbPressed",
        "IsClimbing",    "ShootPressed",    "ShootReleased",   "AimPressed",   "DashPressed",
        "SprintHeld",    "CrouchHeld",      "SlidePressed",    "DanceHeld",    "DanceIndex",
        "AttackPerformed", "ReloadPressed", "GrenadePressed",  "GrenadeReleased"};
    std::vector<std::string> declared;
    int values = 0;
    // The names come from the type description, so what is checked is the order in which the
    // fields are described there.
    for (const bm::FieldInfo& f : bm::Describe<ThirdPersonPlayerInputs>().Fields) {
        declared.emplace_back(f.Name);
        const int n = f.Kind == bm::FieldKind::Float2 ? 2 : 1;
        // Flags widen to 32 bits on the wire; everything else must already be one 32-bit value each.
        if (f.Kind != bm::FieldKind::Bool) {
            // A Float2 must take 4 * 2 = 8 bytes and any other field that is not a flag 4. A
            // number narrowed to 16 bits, or a field turned into an array, fails here under its
            // own name.
            EXPECT_EQ(f.Size * f.Count, 4u * uint32_t(n)) << f.Name;
        }
        values += n;
    }
    // The list is compared as a whole, so swapping two fields fails here even though the total
    // would still be 21.
    EXPECT_EQ(declared, wireOrder);
    // 19 names and 21 values mean that exactly two fields are 2-vectors: 17 + 2 * 2 = 21.
    EXPECT_EQ(values, 21);
    // Compares the whole rule set, so every rule other than IsInput must still have its default.
    EXPECT_EQ(GhostComponent<ThirdPersonPlayerInputs>::Rules, (GhostRules{.IsInput = true}));
}

// The opposite of the first test: no field table is given, because there must be no record. A
// component that starts to replicate has to move from this list to the wire cases above.
TEST(PlayerReplication, CharacterLocalComponentsSendNothing) {
    const wiretest::LocalCase cases[] = {
        Local<ThirdPersonCharacterComponent>("ThirdPersonCharacterComponent"),
        Local<ThirdPersonCharacterControl>("ThirdPersonCharacterControl"),
        Local<PlayerAudioComponent>("PlayerAudioComponent"),
        Local<CharacterVisualEntityBuffer>("CharacterVisualEntityBuffer"),
        Local<MaterialEntityBuffer>("MaterialEntityBuffer"),
        Local<CharacterWeaponVisualFeedback>("CharacterWeaponVisualFeedback"),
    };
    for (const auto& c : cases) ExpectLocalOnly(c);
}

}  // namespace
}  // namespace game
