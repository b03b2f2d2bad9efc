// Status of an asynchronous scene load or unload. It completes at the scene-operation point of a
// frame (step 3, after the main-thread task continuations and before behaviour updates).
#pragma once

#include <string>

namespace bm {

class SceneLoadOperation {
public:
    explicit SceneLoadOperation(std::string sceneName) : sceneName_(std::move(sceneName)) {}

    const std::string& SceneName() const { return sceneName_; }
    bool IsDone() const { return done_; }
    // 0 while queued, 1 once done (successfully or not).
    float Progress() const { return done_ ? 1.0f : 0.0f; }
    bool Succeeded() const { return done_ && error_.empty(); }
    // Why it failed (the first content error, or the missing scene); empty on success.
    const std::string& Error() const { return error_; }
    // The loaded scene's handle (SceneManager::FindScene); -1 for unloads and failures.
    int SceneHandle() const { return sceneHandle_; }

private:
    friend class SceneManager;

    void Complete(int handle) {
        done_ = true;
        sceneHandle_ = handle;
    }
    void Fail(std::string error) {
        done_ = true;
        error_ = error.empty() ? "failed" : std::move(error);
    }

    std::string sceneName_;
    bool done_ = false;
    std::string error_;
    int sceneHandle_ = -1;
};

}  // namespace bm
