// Program wiring shared by the game and the dedicated server.
#include "game/startup/GameProgram.h"

#include "engine/content/EntityScenes.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Tasks.h"
#include "engine/ecs/EcsRegistration.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/character/CharacterSystems.h"
#include "engine/net/NetSystems.h"
#include "game/match/CharacterAnimationRegistration.h"
#include "game/match/MatchRegistration.h"
#include "game/match/PlayerRegistration.h"
#include "game/match/WeaponsRegistration.h"
#include "game/startup/NetCodeBootstrap.h"
#include "game/startup/SceneController.h"
#include "game/startup/ServerConnectionUtils.h"
#include "game/startup/StartupRegistration.h"
#include "game/weapons/WeaponBakers.h"
#include "game/wire/WireFormatSystems.h"

namespace game {

// Fills the system, baker and behaviour registries, builds the scene manager and frame loop, then
// starts the worlds and loads the first scenes. The constructor only does the wiring; the
// bootstrap is run in Start, so its play type and ports can be set in between. Entity scenes,
// SceneController and the bootstrap receive plain pointers to members of GameProgram, and its
// destructor clears them again.
void RegisterSharedGameSystems(bm::SystemRegistry& registry) {
    bm::RegisterEcsSystems(registry);
    bm::RegisterNetSystems(registry);
    bm::RegisterContentSystems(registry);
    RegisterStartupSystems(registry);
    RegisterWireFormatSystems(registry);
    RegisterCharacterAnimationSystems(registry);
    RegisterMatchSystems(registry);
    bm::RegisterCharacterSystems(registry);
    RegisterPlayerSystems(registry);
    RegisterWeaponSystems(registry);
}

void RegisterGameBakers(bm::BakerRegistry& registry) {
    RegisterStartupBakers(registry);
    RegisterPlayerBakers(registry);
    RegisterMatchBakers(registry);
    RegisterWeaponBakers(registry);
}

GameProgram::GameProgram(const std::filesystem::path& contentRoot, SystemRegistration presentationSystems,
                         ContentRegistration presentationContent)
    : library_(contentRoot) {
    RegisterSharedGameSystems(systems_);
    if (presentationSystems != nullptr) presentationSystems(systems_);
    RegisterGameBakers(bakers_);
    RegisterStartupBehaviours(behaviours_);
    if (presentationContent != nullptr) presentationContent(bakers_, behaviours_);
    // The registries are full before their addresses are handed out, so nothing reached through
    // these pointers sees a half-filled one.
    bootstrap_.SetSystemRegistry(&systems_);
    bm::EntityScenes::SetDefaultContent(&library_, &bakers_);
    scenes_ = std::make_unique<bm::SceneManager>(library_, behaviours_);
    loop_ = std::make_unique<bm::EngineLoop>(scenes_.get(), &bm::Tasks::Default());
    SceneController::SetSceneManager(scenes_.get());
}

// The order matters: SceneController loses its pointer before the manager is destroyed, and the
// worlds go while the scene manager, content library and registries still exist. loop_ was built
// with the manager's address, so no frame may run after the reset.
GameProgram::~GameProgram() {
    SceneController::SetSceneManager(nullptr);
    bootstrap_.DisposeAllWorlds();
    scenes_.reset();
    bm::EntityScenes::SetDefaultContent(nullptr, nullptr);
    bootstrap_.SetSystemRegistry(nullptr);
}

void GameProgram::Start() {
    std::string whyNot;
    // One whyNot serves both the load and the parse, so the warning below names whichever failed.
    // Neither failure stops the start.
    if (const auto json = bm::Resources::Default().Load(kDedicatedServerSettings, &whyNot)) {
        bootstrap_.dedicatedServerSettings = DedicatedServerSettings::FromJson(*json, &whyNot);
    }
    if (!bootstrap_.dedicatedServerSettings)
        bm::Log::Warning("[GameProgram] No fixed-server settings '{0}': {1}", kDedicatedServerSettings, whyNot);
    bootstrap_.Initialize(ServerConnectionUtils::kLocalWorldName);
    // Initialize has to come first, because this loop reaches only worlds that already exist. A
    // world with another name and no ThinClient flag is passed over.
    for (bm::World* world : bm::World::All()) {
        if (world->Name() == ServerConnectionUtils::kLocalWorldName || bm::HasAny(world->Flags(), bm::WorldFlags::ThinClient))
            bm::EntityScenes::LoadSceneAsync(*world, kResourcesScene);
    }
    // The game scene holds the day-night behaviour; single loads keep the survivor objects.
    SceneController::LoadGame();
}

}  // namespace game
