// Menu events to request entities, the weapon-change cool-down and the server-switch sequence.
#include "game/match/GameUISystem.h"

#include "engine/core/Log.h"
#include "engine/core/Tasks.h"
#include "engine/ecs/InitializationSystemGroup.h"
#include "engine/net/Endpoint.h"
#include "engine/services/ServicesClient.h"
#include "game/online/AuthenticationUtils.h"
#include "game/online/MatchMakingConnector.h"
#include "game/ui/MenuUIHandler.h"

#include <charconv>

namespace game {

namespace {

// Accepts a string only if all of it is a decimal number that fits 16 bits. "7777" gives 7777;
// "77a" stops before the end, "65536" is out of range, and " 7777" fails because from_chars skips
// no blanks.
std::optional<uint16_t> ParsePort(const std::string& text) {
    uint16_t port = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, port);
    if (error != std::errc() || at != end || text.empty()) return std::nullopt;
    return port;
}

// Reads the session anew on each call, so a sign-in after startup counts at the next join. Without
// a session both strings are empty.
std::pair<std::string, std::string> ServicesPlayer() {
    const auto session = bm::ServicesClient::Default().Session();
    if (!session) return {};
    return {session->playerName, session->playerId};
}

}  // namespace

void GameUISystem::Declare(bm::SystemDeclaration& d) {
    // Running ahead of GameManagementSystem, this system reads the MenuState from before that
    // system's update, so a change made there reaches the menu one update later.
    d.InGroup<bm::InitializationSystemGroup>().UpdateBefore<GameManagementSystem>().RunsIn(bm::WorldFlags::Local);
}

void GameUISystem::OnCreate() {
    // A source assigned before creation is kept; the services' session is only the default.
    if (!SignedInPlayer) SignedInPlayer = ServicesPlayer;
    // OnUpdate reads this singleton unconditionally, so it must not run before one exists. The
    // cool-down stands still for that time too.
    RequireForUpdate<GameManagementSystem::Singleton>();
}

void GameUISystem::OnStartRunning() {
    // The system can start running more than once; the actions made the first time are kept.
    if (InputActions || Input == nullptr) return;
    InputActions = std::make_unique<FPSInputActions>(*Input);
    InputActions->Enable();
    InputActions->DefaultMap().Enable();
}

void GameUISystem::OnDestroy() {
    // The handlers point at this system: a disposed world must not be called back.
    MenuUIHandler::OnJoinButtonCliecked.Unsubscribe(joinSubscription_);
    // Each subscription must go back to the event that issued it, since the same id may belong to
    // another handler on a different event.
    MenuUIHandler::OnDisconnectButtonCliecked.Unsubscribe(disconnectSubscription_);
    MenuUIHandler::OnServerSwitch.Unsubscribe(serverSwitchSubscription_);
    MenuUIHandler::OnWeaponChange.Unsubscribe(weaponChangeSubscription_);
    joinSubscription_ = disconnectSubscription_ = serverSwitchSubscription_ = weaponChangeSubscription_ = {};
}

void GameUISystem::SetUIReferences() {
    // One subscription stands for all four: they are made together here and cleared together in
    // OnDestroy.
    if (joinSubscription_) return;
    joinSubscription_ = MenuUIHandler::OnJoinButtonCliecked.Subscribe(
        [this](std::string port, std::string ip, bool spectator, int index, Map map) {
            JoinButtonPressed(port, ip, spectator, index, map);
        });
    disconnectSubscription_ = MenuUIHandler::OnDisconnectButtonCliecked.Subscribe([this] { DisconnectButtonPressed(); });
    serverSwitchSubscription_ = MenuUIHandler::OnServerSwitch.Subscribe([this] { OnSwitchServer(); });
    weaponChangeSubscription_ = MenuUIHandler::OnWeaponChange.Subscribe([this](int index) { OnWeaponChange(index); });
}

void GameUISystem::OnUpdate() {
    // May end slightly below zero, which counts as over. At 0.25 s per update, a cool-down of 1.0
    // is gone after four updates.
    if (weaponChangeCooldown > 0.0f) weaponChangeCooldown -= Time().DeltaTime;
    HandleMenuStateChanges(GetWorld().GetSingleton<GameManagementSystem::Singleton>());
}

void GameUISystem::HandleMenuStateChanges(const GameManagementSystem::Singleton& singleton) {
    MenuUIHandler* menu = MenuUIHandler::Instance;
    // Headless programs run without menus.
    if (menu == nullptr) return;
    // The last shown state is kept on the menu handler, not here, so SetState runs only on a
    // change and a replaced handler is compared by its own value.
    if (menu->LastKnownMenuState == singleton.MenuState) return;
    menu->SetState(singleton.MenuState);
    menu->LastKnownMenuState = singleton.MenuState;
}

void GameUISystem::JoinButtonPressed(const std::string& port, const std::string& ip, bool isSpectator, int characterIndex,
                                     Map map) {
    bm::Log::Info("[JoinButtonPressed] Port : {0} | IP : {1} | Spectator : {2} | Character : {3} | Map : {4}", port, ip,
                  isSpectator, characterIndex, MapName(map));
    const std::optional<uint16_t> parsedPort = ParsePort(port);
    bm::Endpoint endpoint;
    // The port is tested first, as *parsedPort may be read only when it holds a value. On failure
    // no request entity is made.
    if (!parsedPort || !bm::Endpoint::TryParse(ip, *parsedPort, endpoint)) {
        bm::Log::Error("Unable to parse Join IP or Port fields");
        return;
    }
    // Pressing join before OnCreate has set a source yields an empty name and id instead of
    // calling an empty function, which would throw.
    const auto [name, id] = SignedInPlayer ? SignedInPlayer() : std::pair<std::string, std::string>{};
    GameManagementSystem::JoinRequest request;
    request.LocalPlayerName = bm::FixedString64Bytes(AuthenticationUtils::TrimHashNameStrings(name, false));
    request.LocalPlayerId = bm::FixedString64Bytes(id);
    request.EndPoint = endpoint;
    request.Spectator = isSpectator;
    request.LocalPlayerVisualIndex = characterIndex;
    request.mapName = static_cast<int32_t>(map);
    bm::World& world = GetWorld();
    world.AddComponent(world.CreateEntity(), request);
}

void GameUISystem::DisconnectButtonPressed() {
    bm::Log::Info("[Multipliplayer] Disconnecting player...");
    bm::World& world = GetWorld();
    world.AddComponent<GameManagementSystem::DisconnectRequest>(world.CreateEntity());
}

void GameUISystem::OnWeaponChange(int index) {
    if (weaponChangeCooldown > 0.0f) {
        bm::Log::Info("Weapon change is on cooldown. Please wait.");
        // No request follows a refused change, so the menu's switching flag is taken back here.
        if (MenuUIHandler::Instance) MenuUIHandler::Instance->isPlayerSwitchingGun = false;
        return;
    }
    bm::World& world = GetWorld();
    world.AddComponent(world.CreateEntity(), GameManagementSystem::WeaponSwapRequest{index});
    bm::Log::Info("Created Weapon Change Request To Switch To Weapon Index {0}", index);
    // Set only for an accepted change; presses refused meanwhile do not prolong the wait.
    weaponChangeCooldown = WeaponChangeCooldownDuration;
}

void GameUISystem::OnSwitchServer() {
    bm::Log::Info("[OnSwitchServer] [Multipliplayer] Disconnecting player from current server");
    bm::World& world = GetWorld();
    // The disconnect is requested before the connector is looked at, so the player leaves the
    // current server even when no connector exists.
    world.AddComponent<GameManagementSystem::DisconnectRequest>(world.CreateEntity());
    MatchMakingConnector* connector = MatchMakingConnector::Instance;
    if (connector == nullptr) {
        bm::Log::Warning("[OnSwitchServer] MatchMakingConnector is missing; no new server is looked for");
        return;
    }
    if (connector->playerInfoSettings.GameMode != GameMode::MatchMaker) {
        bm::Log::Info("[Localhost] Going for server switching after 5 seconds");
        // Copied by value because the callback runs five seconds later, when this system or the
        // connector may be gone.
        const Map target = connector->serverDetails.mapName;
        bm::Tasks::Default().Delay(5000, [target] {
            bm::Log::Info("[Localhost] Going for server switching: {0}", MapName(target));
        });
        return;
    }
    bm::Log::Info("[Multipliplayer] MatchMaking player for new server");
    connector->Matchmake(true);
}

}  // namespace game
