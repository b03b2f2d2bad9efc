// The client side of a weapon swap: a request from the menus becomes the request call to the
// server once connected; the server's confirmation takes the replaced weapon (and any dead entry)
// out of the own character's linked group and tells the HUD. The old weapon stays in the group
// until then, so a refused request leaves the equipped weapon where it belongs.
#pragma once

#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/SystemBase.h"

#include <utility>
#include <vector>

namespace game {

class ClientWeaponSwapSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Client); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    void SendRequests(bm::EntityCommandBuffer& ecb);
    void ApplyConfirmations(bm::EntityCommandBuffer& ecb);

    bm::EntityQuery requests_;
    bm::EntityQuery characters_;
    bm::EntityQuery confirmations_;
    // Per own character, the weapons it held when it asked; they leave its group on confirmation.
    std::vector<std::pair<bm::Entity, bm::Entity>> replaced_;
};

}  // namespace game
