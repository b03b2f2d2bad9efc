// The bridge from the menus to the worlds: menu events become request entities in the local world
// for world management, weapon changes are throttled, the server switch is sequenced, and the menu
// state of world management is passed back to the menu handler.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/SystemBase.h"
#include "engine/scene/StaticEvent.h"
#include "game/common/Map.h"
#include "game/match/GameManagementSystem.h"
#include "game/player/FPSInputActions.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace game {

class GameUISystem : public bm::SystemBase {
public:
    static constexpr float WeaponChangeCooldownDuration = 1.0f;

    // Name and id of the signed-in player, as the services know them.
    using PlayerIdentity = std::function<std::pair<std::string, std::string>()>;

    static void Declare(bm::SystemDeclaration& d);
    void OnCreate() override;
    // Creates InputActions, enabled with its map, once an input system is given.
    void OnStartRunning() override;
    void OnUpdate() override;
    void OnDestroy() override;

    // Attaches the four handlers to the menu handler's events (once; a second call does nothing).
    void SetUIReferences();

    void JoinButtonPressed(const std::string& port, const std::string& ip, bool isSpectator, int characterIndex, Map map);
    void DisconnectButtonPressed();
    void OnWeaponChange(int index);
    // Started without waiting: disconnects now and finds the next server later.
    void OnSwitchServer();
    void HandleMenuStateChanges(const GameManagementSystem::Singleton& singleton);

    float weaponChangeCooldown = 0.0f;
    // The program's input system (the platform's devices); none in a headless run.
    bm::InputSystem* Input = nullptr;
    // The system's own instance of the gameplay actions.
    std::unique_ptr<FPSInputActions> InputActions;
    // Where the player's name and id come from; the services' session unless replaced (tests).
    PlayerIdentity SignedInPlayer;

private:
    // One per event: subscription ids are counted per event.
    bm::EventSubscription joinSubscription_;
    bm::EventSubscription disconnectSubscription_;
    bm::EventSubscription serverSwitchSubscription_;
    bm::EventSubscription weaponChangeSubscription_;
};

}  // namespace game
