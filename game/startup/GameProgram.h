// The wiring both programs share: content, bakers, behaviours and systems registered, the
// scene manager and frame loop made, the start-up worlds created and the resources scene loaded
// into the local world or the thin-client worlds.
#pragma once

#include "engine/content/BakerRegistry.h"
#include "engine/content/ContentLibrary.h"
#include "engine/ecs/SystemBase.h"
#include "engine/scene/BehaviourRegistry.h"
#include "engine/scene/EngineLoop.h"
#include "engine/scene/SceneManager.h"
#include "game/startup/NetCodeBootstrap.h"

#include <filesystem>
#include <memory>

namespace game {

// The systems every program runs (server and client worlds alike), before any presentation.
void RegisterSharedGameSystems(bm::SystemRegistry& registry);
// Every baker the game's content needs: resources, maps, players, match objects, weapons.
void RegisterGameBakers(bm::BakerRegistry& registry);

class GameProgram {
public:
    // The entity scene with GameResources, loaded into the start-up worlds.
    static constexpr const char* kResourcesScene = "scenes/GameResources";
    // The resource with the fixed servers of the local-host game mode.
    static constexpr const char* kDedicatedServerSettings = "DedicatedServerSettings";

    // The program's own presentation systems, registered after the shared ones; the dedicated
    // server passes none.
    using SystemRegistration = void (*)(bm::SystemRegistry& registry);
    // The program's own presentation content: bakers of client-only templates and behaviours.
    using ContentRegistration = void (*)(bm::BakerRegistry& bakers, bm::BehaviourRegistry& behaviours);

    explicit GameProgram(const std::filesystem::path& contentRoot, SystemRegistration presentationSystems = nullptr,
                         ContentRegistration presentationContent = nullptr);
    ~GameProgram();
    GameProgram(const GameProgram&) = delete;
    GameProgram& operator=(const GameProgram&) = delete;

    // Runs the bootstrap and loads the start scenes.
    void Start();

    // The run's bootstrap; set its play type and ports before Start().
    NetCodeBootstrap& Bootstrap() { return bootstrap_; }
    bm::SceneManager& Scenes() { return *scenes_; }
    bm::EngineLoop& Loop() { return *loop_; }
    const bm::ContentLibrary& Library() const { return library_; }

private:
    bm::ContentLibrary library_;
    bm::BakerRegistry bakers_;
    bm::BehaviourRegistry behaviours_;
    bm::SystemRegistry systems_;
    NetCodeBootstrap bootstrap_;
    std::unique_ptr<bm::SceneManager> scenes_;
    std::unique_ptr<bm::EngineLoop> loop_;
};

}  // namespace game
