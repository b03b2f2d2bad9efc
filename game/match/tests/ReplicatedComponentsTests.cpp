// The match-flow components' replicated fields against their snapshot records: field order,
// quantization, record size and change-mask bits, and the sending rules.
#include "game/common/tests/ReplicatedLayout.h"
#include "game/match/ReplicationRules.h"

#include <gtest/gtest.h>

namespace game {
namespace {

using wiretest::ExpectWireForm;
using wiretest::Wire;

TEST(MatchReplication, RecordsFollowTheWireTables) {
    const wiretest::WireCase cases[] = {
        Wire<Health>("Health",
                     {{"CurrentHealth", 100.0f}, {"HitDirection"}, {"IsHealing"}, {"IsRecieveDamage"}, {"IsShieldActivated"}},
                     {7, 28, 5}),
        Wire<DelayedDespawn>("DelayedDespawn", {}, {0, 0, 0}, {.ReplicatesEnabledState = true}),
        Wire<PlayerScore>("PlayerScore",
                          {{"Kills"}, {"Finishers"}, {"GrenadeKills"}, {"KilledPlayer"}, {"KilledBy"}, {"playerRank"}},
                          {6, 144, 6}),
        Wire<PlayerFinisherState>(
            "PlayerFinisherState",
            {{"IsPlayerVictim"}, {"IsPlayerAttecker"}, {"AnimationIndex"}, {"IsInFinisherState"}, {"HookAttack"}},
            {5, 20, 5}),
    };
    for (const auto& c : cases) ExpectWireForm(c);
}

}  // namespace
}  // namespace game
