// The managed game resources behaviour.
#include "game/common/GameResourcesManaged.h"

#include "engine/scene/SceneFields.h"

namespace game {

// Publishes the most recently enabled behaviour through one static pointer, which is null before
// that.
GameResourcesManaged* GameResourcesManaged::Instance = nullptr;

GameResourcesManaged::~GameResourcesManaged() {
    // Clears the pointer only if it is still this object's, so destroying an older instance leaves
    // a newer one published.
    if (Instance == this) Instance = nullptr;
}

void GameResourcesManaged::ReadFields(bm::SceneFields& fields) {
    NameTagPrefab = fields.Object("NameTagPrefab");
    PoolParentTransform = fields.Object("PoolParentTransform");
    if (const auto* clips = fields.Raw("animationClips"); clips && clips->is_array()) {
        for (const auto& clip : *clips) {
            // Entries that aren't strings are dropped and later ones move up: ["a", 3, "b"] gives
            // two clips.
            if (clip.is_string()) animationClips.push_back(clip.get<std::string>());
        }
    }
}

void GameResourcesManaged::OnEnable() { Instance = this; }

void GameResourcesManaged::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

}  // namespace game
