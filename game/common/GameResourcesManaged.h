// The presentation objects that entity worlds cannot hold: the name-tag template with the parent
// of its pool, and the animation clips. One enabled instance, reached through Instance.
#pragma once

#include "engine/scene/Behaviour.h"

#include <string>
#include <vector>

namespace bm {
class SceneObject;
}

namespace game {

class GameResourcesManaged : public bm::Behaviour {
public:
    static GameResourcesManaged* Instance;

    ~GameResourcesManaged() override;

    bm::SceneObject* NameTagPrefab = nullptr;
    bm::SceneObject* PoolParentTransform = nullptr;
    std::vector<std::string> animationClips;

protected:
    void ReadFields(bm::SceneFields& fields) override;
    void OnEnable() override;
    void OnDestroy() override;
};

}  // namespace game
