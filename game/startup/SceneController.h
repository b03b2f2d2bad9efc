// The game's scene-object scenes: which ones are game scenes, and loading the game scene.
#pragma once

#include <string>
#include <vector>

namespace bm {
class SceneManager;
}

namespace game {

class SceneController {
public:
    static const std::vector<std::string>& GameScenes();
    // The content name of the game scene.
    static constexpr const char* kGameSceneContent = "scenes/BrackmoorOnline";

    // The program's scene manager; without one the game scene is not loaded (logged).
    static void SetSceneManager(bm::SceneManager* scenes);
    static bm::SceneManager* Scenes();

    static bool IsGameScene();
    static void LoadGame();
};

}  // namespace game
