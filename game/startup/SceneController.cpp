// Game scenes and loading the game scene.
#include "game/startup/SceneController.h"

#include "engine/core/Log.h"
#include "engine/scene/SceneManager.h"

#include <algorithm>

namespace game {

namespace {
// Keeps one scene manager pointer for the whole program, not owned here, and uses it to recognise
// and load the game scene. SetSceneManager has to run before either: until then IsGameScene
// answers false and LoadGame only logs a warning.
bm::SceneManager* sceneManager = nullptr;
}

const std::vector<std::string>& SceneController::GameScenes() {
    static const std::vector<std::string> scenes{"BrackmoorOnline", "ThinClientTest"};
    return scenes;
}

void SceneController::SetSceneManager(bm::SceneManager* scenes) { sceneManager = scenes; }
bm::SceneManager* SceneController::Scenes() { return sceneManager; }

bool SceneController::IsGameScene() {
    if (sceneManager == nullptr) return false;
    // A copy, because the path is cut off below: in "scenes/BrackmoorOnline" the slash is at index
    // 6, so substr(7) leaves "BrackmoorOnline". A name without a slash is compared whole.
    std::string name = sceneManager->ActiveSceneName();
    // Content scenes are named by path ("scenes/BrackmoorOnline"); the last part is the scene.
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
    const auto& scenes = GameScenes();
    return std::find(scenes.begin(), scenes.end(), name) != scenes.end();
}

void SceneController::LoadGame() {
    if (sceneManager == nullptr) {
        bm::Log::Warning("[SceneController] No scene manager; the game scene is not loaded");
        return;
    }
    sceneManager->LoadSceneAsync(kGameSceneContent, bm::LoadSceneMode::Single);
}

}  // namespace game
