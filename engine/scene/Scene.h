// One loaded scene: a name (its content name, or the name it was created with) and its root
// objects. Owned by the SceneManager.
#pragma once

#include "engine/scene/SceneObject.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

class Scene {
public:
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name_; }
    // Unique for the life of the manager; two loads of one content name give two handles.
    int Handle() const { return handle_; }
    bool IsLoaded() const { return loaded_; }

    size_t RootCount() const { return roots_.size(); }
    SceneObject& Root(size_t index) const { return *roots_.at(index); }
    // An object by path from the scene's roots: "Root/Spawns/Point2".
    SceneObject* Find(std::string_view path) const;

private:
    friend class SceneManager;
    friend class SceneObject;

    Scene(std::string name, int handle) : name_(std::move(name)), handle_(handle) {}

    std::string name_;
    int handle_;
    bool loaded_ = true;
    std::vector<std::unique_ptr<SceneObject>> roots_;
};

}  // namespace bm
