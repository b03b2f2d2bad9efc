// Thin-client worlds draw and simulate nothing: they connect, send input and follow the match.
// The groups and systems that only serve drawing, prediction or effects there (world transforms,
// the predicted and fixed-step simulation, effects, ghost placement, input comparison) are
// switched off once, so that a load generator running many thin clients in one process spends
// its frames on the network.
#pragma once

#include "engine/ecs/SystemBase.h"

namespace game {

class ThinClientHeadlessSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::ThinClient); }
    void OnUpdate() override;
};

}  // namespace game
