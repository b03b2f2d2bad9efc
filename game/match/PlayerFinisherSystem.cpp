// The finisher pass over every character with its attack input, the target search and the pairing.
#include "game/match/PlayerFinisherSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "game/player/Health.h"
#include "game/match/PlayerFinisherState.h"
#include "game/player/PlayerScore.h"
#include "game/player/OrbitCamera.h"
#include "game/player/OwningPlayer.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/weapons/ActiveWeapon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace game {

namespace {

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

// The rotation taking +Z along `forward` with +Y up; the identity along a vertical or zero
// direction, where no such rotation is defined.
glm::quat LookRotation(const glm::vec3& forward) {
    // Both length tests are negated so that a NaN length also ends in the identity. For forward
    // +X, z is (1,0,0), up × z gives x = (0,0,-1), and z × x gives y = (0,1,0). Swapping the
    // operands of either cross product would mirror the basis, and quat_cast needs a proper
    // rotation.
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const float length = glm::length(forward);
    if (!(length > 1e-6f)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    const glm::vec3 z = forward / length;
    const glm::vec3 xRaw = glm::cross(up, z);
    const float xLength = glm::length(xRaw);
    if (!(xLength > 1e-6f)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    const glm::vec3 x = xRaw / xLength;
    // Needs no normalizing, since z and x are already unit length and perpendicular.
    const glm::vec3 y = glm::cross(z, x);
    return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

// The owning player's name, and that player's entity when it has one.
std::pair<bm::FixedString64Bytes, bm::Entity> OwnerOf(bm::World& world, bm::Entity character) {
    // The chain stops at the first missing link and returns a default pair. Pair() tests the
    // entity for null before touching a camera, but uses the name either way, so an unowned
    // character is still scored.
    if (!world.HasComponent<OwningPlayer>(character)) return {};
    const bm::Entity player = world.GetComponent<OwningPlayer>(character).Entity;
    if (!world.HasComponent<ThirdPersonPlayer>(player)) return {};
    return {world.GetComponent<ThirdPersonPlayer>(player).PlayerName, player};
}

std::string FormatPosition(const glm::vec3& p) { return fmt::format("({0}, {1}, {2})", p.x, p.y, p.z); }

}  // namespace

void PlayerFinisherSystem::OnCreate() {
    bm::World& world = GetWorld();
    // Without a character matching this query the whole update is skipped, including the release
    // of victims whose attacker is gone.
    RequireForUpdate(world.CreateQuery(bm::QueryDesc().WithAll<ThirdPersonCharacterComponent, bm::GhostOwnerIsLocal>()));
    // Wider than the pass query: anyone with a transform can be a target, while only characters
    // carrying GhostOwnerIsLocal get to attack.
    m_TargetQuery = world.CreateQuery(bm::QueryDesc().WithAll<bm::LocalTransform, ThirdPersonCharacterComponent>());
    passQuery_ = world.CreateQuery(bm::QueryDesc()
                                       .WithAll<ThirdPersonCharacterComponent, ActiveWeapon, bm::GhostOwnerIsLocal>()
                                       .WithAllRW<ThirdPersonCharacterControl, Health, PlayerFinisherState, PlayerScore,
                                                  bm::LocalTransform>());
}

// Gap between attacker and victim for each animation, which Pair() multiplies by the attacker's
// forward direction. An index outside the table gives 1.0.
float PlayerFinisherSystem::GetAnimationDistanceBasedOnIndex(int animationIndex) {
    switch (animationIndex) {
        case 0: return 0.464f;
        case 1: return 1.185f;
        case 2: return 1.029f;
        case 3: return 1.649f;
        case 4: return 0.91f;
        case 5: return 0.841f;
        case 6: return 1.226f;
        case 7: return 0.942f;
        case 8: return 0.724f;
        case 9: return 1.28f;
        case 10: return 1.28f;
        default: return 1.0f;
    }
}

// Fills both lists in the same order, so one index names the same character in each, then builds
// the grid from them. The positions are a snapshot: a character moved afterwards is found at its
// old place until the next call.
void PlayerFinisherSystem::RefreshTargets() {
    targetEntities_.clear();
    targetPositions_.clear();
    m_TargetQuery.ForEach([&](bm::Entity e, const bm::LocalTransform& transform) {
        targetEntities_.push_back(e);
        targetPositions_.push_back(transform.Position);
    });
    targets_.Build(targetEntities_, targetPositions_);
    targetsFresh_ = true;
}

// Rebuilds the snapshot unconditionally, unlike the update pass, which reuses it while it is
// fresh. The result is left in closestTargetEntity.
void PlayerFinisherSystem::CheckPlayersInRange(const glm::vec3& localPlayerPosition, const glm::quat& localPlayerRotation) {
    RefreshTargets();
    FindTarget(localPlayerPosition, localPlayerRotation);
}

// Needs targets_ to be built already. Leaves the nearest character within range and inside the
// facing cone in closestTargetEntity, or null when none passes. Health, shield and finisher flags
// are not looked at here; the caller judges the one result.
void PlayerFinisherSystem::FindTarget(const glm::vec3& localPlayerPosition, const glm::quat& localPlayerRotation) {
    closestTargetEntity = bm::Entity::Null;
    nearby_.clear();
    // In no order first: a crowded cell holds far more characters than pass the range and the cone,
    // and only those few need sorting into list order for the log and the ties.
    targets_.GatherUnordered(localPlayerPosition, m_AttackRange, nearby_);

    const glm::vec3 forward = localPlayerRotation * glm::vec3(0.0f, 0.0f, 1.0f);
    constexpr float range = m_AttackRange * m_AttackRange;
    size_t passing = 0;
    for (const int i : nearby_) {
        const glm::vec3 d = targets_.At(i).Position - localPlayerPosition;
        const float s = d.x * d.x + d.y * d.y + d.z * d.z;
        // The searcher is in the grid too and is dropped by its zero distance, which also keeps
        // the division below from dividing by zero. Another character at exactly the same position
        // is dropped with it. A distance equal to the range still passes.
        if (s > range || s == 0.0f) continue;
        if (!(glm::dot(forward, d / std::sqrt(s)) > kFacingDot)) continue;
        // Compacts in place; the write index never overtakes the read position. With gathered
        // indices 7, 2, 5 where 2 fails, the list becomes 7, 5 and is then sorted to 5, 7.
        nearby_[passing++] = i;
    }
    nearby_.resize(passing);
    std::sort(nearby_.begin(), nearby_.end());
    float best = std::numeric_limits<float>::max();
    for (const int i : nearby_) {
        const CharacterGrid::Entry& target = targets_.At(i);
        const glm::vec3 d = target.Position - localPlayerPosition;
        const float s = d.x * d.x + d.y * d.y + d.z * d.z;
        bm::Log::Info("Players facing each other and in attack range: {0}, Position: {1}", target.Entity.Index,
                      FormatPosition(target.Position));
        // Strictly less, so the lowest list index wins a tie: squared distances 4, 1, 1 choose the
        // second character.
        if (s < best) {
            best = s;
            closestTargetEntity = target.Entity;
        }
    }
}

void PlayerFinisherSystem::OnUpdate() {
    bm::World& world = GetWorld();
    // Runs before the pass so that a victim freed here can already attack, or be chosen as a
    // target, in this same update.
    ReleaseVictimsOfGoneAttackers();
    std::unordered_set<bm::Entity> refused;
    targetsFresh_ = false;
    // Chunk by chunk: pairing writes other characters' values but never changes the world's
    // structure, so every character is still visited once, in query order, seeing what the
    // characters before it left.
    passQuery_.ForEach([&](const bm::Entity character, ThirdPersonCharacterControl& control, PlayerFinisherState& state) {
        if (control.IsAttackPerformed) {
            // This also settles two characters attacking each other in one update: the first
            // visited pairs, and the second is then found to be a victim and refused. The log line
            // appears only on the first of consecutive refused updates.
            if (state.IsPlayerVictim || state.IsPlayerAttecker || state.IsInFinisherState ||
                world.GetComponent<Health>(character).IsDead()) {
                refused.insert(character);
                if (!refusedLastUpdate_.contains(character)) bm::Log::Info("<color=red>Can not perform attack.</color>");
                return;
            }
            const bm::LocalTransform& transform = world.GetComponent<bm::LocalTransform>(character);
            // Rebuilt only on demand. With three attackers of whom just the first pairs, the grid
            // is built twice: for the first, and again for the second because a victim has moved;
            // the third reuses it.
            if (!targetsFresh_) RefreshTargets();
            FindTarget(transform.Position, transform.Rotation);
            // Nobody in reach turns the attack into a hook attack and consumes the input.
            if (closestTargetEntity.IsNull()) {
                state.HookAttack = true;
                control.IsAttackPerformed = false;
            } else {
                state.HookAttack = false;
                const bm::Entity target = closestTargetEntity;
                const Health targetHealth =
                    world.HasComponent<Health>(target) ? world.GetComponent<Health>(target) : Health{};
                bm::Log::Info("closestTargetEntity : {0} || {1} || IsDead : {2} || IsShieldActivated : {3}", target.Index,
                              "True", TrueFalse(targetHealth.IsDead()), TrueFalse(targetHealth.IsShieldActivated));
                // Only the closest character is considered: if it is dead or shielded, no farther
                // one is tried and no hook attack starts.
                if (!targetHealth.IsDead() && !targetHealth.IsShieldActivated) {
                    // Pair() takes the victim's finisher state for writing without checking, so
                    // its presence must be established here. A target already in a finisher is
                    // left to its current partner.
                    if (!world.HasComponent<PlayerFinisherState>(target) ||
                        world.GetComponent<PlayerFinisherState>(target).IsInFinisherState)
                        return;
                    Pair(character, target);
                    targetsFresh_ = false;  // the victim was moved
                }
            }
        }
        // After Pair() this already holds for the attacker, so its control flag is set in the same
        // update. A victim gets its own when the pass visits it.
        if (state.IsInFinisherState) {
            state.HookAttack = false;
            control.IsInFinisherState = true;
        }
    });
    refusedLastUpdate_ = std::move(refused);
}

// Walks the pairs recorded by Pair(). Finished ones are forgotten, running ones kept, and a victim
// whose attacker vanished or died is set free. The iterator advances only for kept entries,
// because erase already returns the next one.
void PlayerFinisherSystem::ReleaseVictimsOfGoneAttackers() {
    bm::World& world = GetWorld();
    // One lookup per component read: most running finishers are checked and kept every update.
    const bm::ComponentLookup<PlayerFinisherState> finishers = bm::GetComponentLookup<PlayerFinisherState>(world, true);
    const bm::ComponentLookup<Health> healths = bm::GetComponentLookup<Health>(world, true);
    for (auto it = attackerOfVictim_.begin(); it != attackerOfVictim_.end();) {
        const bm::Entity victim = it->first;
        const bm::Entity attacker = it->second;
        // Over: the victim's clip ended (it died), or it is gone itself.
        const PlayerFinisherState* victimState = finishers.TryGet(victim);
        const Health* victimHealth = healths.TryGet(victim);
        if (victimState == nullptr || !victimState->IsPlayerVictim || (victimHealth != nullptr && victimHealth->IsDead())) {
            it = attackerOfVictim_.erase(it);
            continue;
        }
        const Health* attackerHealth = healths.TryGet(attacker);
        // An attacker that exists but has no Health counts as present.
        const bool attackerGone = !world.Exists(attacker) || (attackerHealth != nullptr && attackerHealth->IsDead());
        if (!attackerGone) {
            ++it;
            continue;
        }
        PlayerFinisherState& state = world.GetComponentRW<PlayerFinisherState>(victim);
        state.IsInFinisherState = false;
        state.IsPlayerVictim = false;
        state.IsPlayerAttecker = false;
        // The update pass only ever sets this flag, so it has to be cleared along with the state.
        if (world.HasComponent<ThirdPersonCharacterControl>(victim))
            world.GetComponentRW<ThirdPersonCharacterControl>(victim).IsInFinisherState = false;
        // It lives on, so whoever kills it later is credited.
        if (world.HasComponent<Health>(victim)) world.GetComponentRW<Health>(victim).PlayerDataSent = false;
        bm::Log::Info("[Server] Finisher victim {0} released: its attacker is gone", victim.Index);
        it = attackerOfVictim_.erase(it);
    }
}

// Starts a finisher. The attacker must have finisher state, transform and score, which the pass
// query ensures; the victim must have finisher state. The victim takes no damage here:
// PlayerAnimationStateHandlerSystem zeroes its health when the tracked animation ends, guided by
// the flags set below.
void PlayerFinisherSystem::Pair(bm::Entity attacker, bm::Entity victim) {
    bm::World& world = GetWorld();
    PlayerFinisherState& attackerState = world.GetComponentRW<PlayerFinisherState>(attacker);
    PlayerFinisherState& victimState = world.GetComponentRW<PlayerFinisherState>(victim);
    attackerState.IsInFinisherState = true;
    victimState.IsInFinisherState = true;

    // Drawn once and used for the spacing and both animation indices, so the two clips and the gap
    // between them match.
    const int n = static_cast<int>(random_.NextUInt(static_cast<uint32_t>(kAnimationCount)));
    const float spacing = GetAnimationDistanceBasedOnIndex(n);
    bm::LocalTransform& attackerTransform = world.GetComponentRW<bm::LocalTransform>(attacker);
    const glm::vec3 f = attackerTransform.Rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    if (world.HasComponent<bm::LocalTransform>(victim)) {
        bm::LocalTransform& victimTransform = world.GetComponentRW<bm::LocalTransform>(victim);
        // An attacker at the origin facing +Z with animation 3 puts the victim at (0, 0, 1.649),
        // turned to face -Z.
        victimTransform.Position = attackerTransform.Position + f * spacing;
        victimTransform.Rotation = LookRotation(-f);
    }
    // Keeps the facing but removes any roll, matching how the victim was oriented.
    attackerTransform.Rotation = LookRotation(f);

    const auto [victimName, victimPlayer] = OwnerOf(world, victim);
    if (!victimPlayer.IsNull()) {
        const bm::Entity camera = world.GetComponent<ThirdPersonPlayer>(victimPlayer).ControlledCamera;
        // Turns the victim's camera to the direction its character now faces.
        if (world.HasComponent<OrbitCamera>(camera)) world.GetComponentRW<OrbitCamera>(camera).PlanarForward = -f;
    }
    const bm::FixedString64Bytes attackerName = OwnerOf(world, attacker).first;

    PlayerScore& score = world.GetComponentRW<PlayerScore>(attacker);
    score.KilledPlayer = victimName;
    score.KilledBy = attackerName;
    // Counted when the finisher starts, not when the victim dies.
    score.Kills += 1;
    score.Finishers += 1;
    if (world.HasComponent<PlayerScore>(victim)) world.GetComponentRW<PlayerScore>(victim).KilledBy = attackerName;
    // The kill is credited now; a hit landing on the victim during the finisher must not credit
    // it a second time.
    if (world.HasComponent<Health>(victim)) world.GetComponentRW<Health>(victim).PlayerDataSent = true;

    attackerState.IsPlayerAttecker = true;
    attackerState.IsPlayerVictim = false;
    attackerState.AnimationIndex = n;
    victimState.IsPlayerVictim = true;
    victimState.IsPlayerAttecker = false;
    victimState.AnimationIndex = n;
    // Keyed by victim, since a character is the victim of at most one finisher at a time; a
    // leftover entry for it is overwritten.
    attackerOfVictim_[victim] = attacker;
}

}  // namespace game
