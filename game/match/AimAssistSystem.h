// Server aim assist: each living character locks onto the first other living character in range,
// inside its cone and visible from its camera in the lag-compensated world its player saw, and the
// camera's yaw is pulled a little toward the lock every update.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/ecs/Transforms.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/physics/PhysicsQueries.h"
#include "game/player/AimAssist.h"
#include "game/player/ExclusiveTargets.h"
#include "game/player/OrbitCamera.h"

#include <cstdint>
#include <vector>

namespace game {

class AimAssistSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Server); }
    void OnCreate() override;
    void OnUpdate() override;

    static constexpr int kCharactersPerRun = 2;

private:
    // One character's search: what it reads, and the lock and camera it leaves.
    struct Work {
        bm::Entity Character;
        bm::Entity Camera;
        bm::LocalToWorld CameraTransform;
        OrbitCamera CameraState;
        bm::LocalToWorld Self;
        AimAssist Assist;
        const bm::CollisionWorld* Rewound = nullptr;
        int Split = -1;  // its rewound world's split into moving bodies and scenery; -1 for none
        bool Served = false;   // alive, with its camera: searched this update
        bool HasDelay = false;  // its player's stream carries an interpolation delay
        uint32_t Delay = 0;
    };

    // A collision world as two views: the layers that may hold a candidate's body, and the
    // scenery-only layers, which never do while no candidate is static.
    struct SplitWorld {
        const bm::CollisionWorld* Source = nullptr;
        bm::CollisionWorld Moving;
        bm::CollisionWorld Scenery;
    };

    void CollectCandidates();
    int SplitOf(const bm::CollisionWorld* world);
    // The candidate's index in query order, -1 for an entity that is none.
    int CandidateIndex(bm::Entity entity) const;
    struct Sight;
    bool Prepare(Work& work, Sight& sight) const;
    float RayLength(const Sight& sight, size_t index) const;
    bool Qualifies(const Work& work, const Sight& sight, size_t index) const;
    void CandidatesMet(const Work& work, const Sight& sight, const std::vector<bm::RaycastHit>& hits, float tie,
                       std::vector<int>& met) const;
    void Lock(Work& work, const Sight& sight, int index) const;
    void Search(Work& work, std::vector<int>& met, std::vector<bm::RaycastHit>& hits) const;
    void SearchSplit(Work& work, const SplitWorld& split, std::vector<int>& met, std::vector<bm::RaycastHit>& hits,
                     std::vector<bm::RaycastHit>& scenery) const;

    uint32_t interpolationDelay_ = 0;  // the last delay a player's command stream carried
    bm::EntityQuery characters_;
    bm::EntityQuery _query;
    // The candidates of this update, in query order.
    std::vector<bm::Entity> candidateEntities_;
    std::vector<bm::float3> candidatePositions_;
    std::vector<uint8_t> candidateAlive_;
    std::vector<int32_t> chunkBases_;  // by chunk of the candidates' query: its first place in query order
    // By entity index: where that entity stood in the candidate list when it was last one. Never
    // cleared; an entry counts only when the list still holds that entity there.
    std::vector<int32_t> candidateAt_;
    bool staticCandidates_ = false;  // some candidate carries a static body
    std::vector<SplitWorld> splits_;  // the rewound worlds of this update, split
    std::vector<Work> work_;  // by place in query order
    ExclusiveTargets cameraClaims_;  // whether any camera serves two characters
};

}  // namespace game
