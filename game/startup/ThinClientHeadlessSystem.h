// Thin-client worlds draw nothing: the transform group, which only keeps world matrices and
// child lists current for drawing, is switched off there once, so a load generator running many
// thin clients in one process spends its frames on the network.
#pragma once

#include "engine/ecs/SystemBase.h"

namespace game {

class ThinClientHeadlessSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::ThinClient); }
    void OnUpdate() override;
};

}  // namespace game
