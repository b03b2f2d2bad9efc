// Finishing moves on the server: an attack next to a facing character pairs the two as attacker
// and victim, places them face to face at the variant's spacing and credits the kill at once; an
// attack that finds nobody becomes the hook attack.
#pragma once

#include "engine/core/Random.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "game/player/CharacterGrid.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace game {

class PlayerFinisherSystem : public bm::SystemBase {
public:
    static constexpr float m_AttackRange = 2.0f;  // metres
    // Cosine of the cone around the facing in which a target counts (about 25.8 degrees).
    static constexpr float kFacingDot = 0.9f;
    static constexpr int kAnimationCount = 11;

    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Server); }
    void OnCreate() override;
    void OnUpdate() override;

    // Leaves the nearest character within range and inside the facing cone in closestTargetEntity
    // (Null when none), the first in query order among equally near ones.
    void CheckPlayersInRange(const glm::vec3& localPlayerPosition, const glm::quat& localPlayerRotation);
    // Distance from the attacker to where the victim stands, by finisher variant.
    static float GetAnimationDistanceBasedOnIndex(int animationIndex);

    bm::Entity closestTargetEntity;

private:
    void Pair(bm::Entity attacker, bm::Entity victim);
    void RefreshTargets();
    void FindTarget(const glm::vec3& localPlayerPosition, const glm::quat& localPlayerRotation);
    void ReleaseVictimsOfGoneAttackers();

    bm::EntityQuery m_TargetQuery;
    bm::EntityQuery passQuery_;
    // Every character where it stood when last gathered; an update gathers them once and again
    // only after a pairing moved someone.
    CharacterGrid targets_{4.0f};
    bool targetsFresh_ = false;
    std::vector<bm::Entity> targetEntities_;
    std::vector<glm::vec3> targetPositions_;
    std::vector<int> nearby_;
    // Characters whose attack was refused in the last update: a press held through a refusal is
    // reported once, not every update it stays refused.
    std::unordered_set<bm::Entity> refusedLastUpdate_;
    // The running finishers, by victim: its attacker. A victim is held only by a living attacker;
    // one whose attacker died or left mid-move is let go rather than held until its clip ends.
    std::unordered_map<bm::Entity, bm::Entity> attackerOfVictim_;
    bm::Random random_{0xF1415E5u};
};

}  // namespace game
