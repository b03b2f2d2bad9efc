// Owns the open scenes and their objects and drives the behaviour lifecycle: scene loads and
// unloads (single or additive, completed at a defined point of the frame), objects surviving
// scene loads, deferred destruction, lookups by name and type, and the per-frame callbacks that
// the frame loop calls in order. Main thread only.
#pragma once

#include "engine/content/ContentLibrary.h"
#include "engine/scene/BehaviourRegistry.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneLoadOperation.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/StaticEvent.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

enum class LoadSceneMode {
    Single,    // closes every open scene first (objects marked to survive stay)
    Additive,  // opens beside the others; the active scene stays
};

class SceneManager {
public:
    // Name of the scene that holds the objects marked to survive scene loads.
    static constexpr std::string_view kSurvivorSceneName = "DontDestroyOnLoad";

    // `library` and `registry` must outlive the manager.
    SceneManager(const ContentLibrary& library, const BehaviourRegistry& registry);
    // Destroys every object, survivors included, with their OnDisable/OnDestroy callbacks.
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    const ContentLibrary& Library() const { return library_; }

    // ---- scenes ----
    // Queues a load of the content scene `name`; it completes at the next scene-operation point.
    // A scene that fails to load (missing, malformed, unknown behaviour type) changes nothing:
    // the operation reports the error, which is also logged.
    std::shared_ptr<SceneLoadOperation> LoadSceneAsync(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    // Queues the unload of the first open scene of that name.
    std::shared_ptr<SceneLoadOperation> UnloadSceneAsync(std::string_view name);
    // A new empty scene, opened additively at once (for objects made by code).
    Scene& CreateScene(std::string name);

    Scene* ActiveScene() const { return active_; }
    // Empty when no scene is active.
    std::string ActiveSceneName() const;
    bool SetActiveScene(Scene& scene);
    // Open scenes in the order they were opened; the survivor scene is not among them.
    std::vector<Scene*> Scenes() const;
    Scene* GetScene(std::string_view name) const;
    Scene* FindScene(int handle) const;
    Scene& SurvivorScene() { return *survivors_; }

    // Raised after a scene has been built and its objects have woken.
    StaticEvent<Scene&, LoadSceneMode>& SceneLoaded() { return sceneLoaded_; }

    // ---- objects ----
    // A new object under `parent`, or a root of the active scene (one is made if none is open).
    SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
    // Builds a copy of a content template under `parent` (or as a root of the active scene) and
    // wakes it. nullptr, with the error logged, when the template's content is faulty.
    SceneObject* Instantiate(const SceneTemplate& objectTemplate, SceneObject* parent = nullptr);
    // Marks the object and its descendants for destruction; they go at the next clean-up point
    // (after the update step and after the late-update step) with OnDisable and OnDestroy.
    void Destroy(SceneObject& object);
    // Moves the object's root into the survivor scene, which single loads do not close.
    void DontDestroyOnLoad(SceneObject& object);

    // By name ("Point2", the first in scene order) or by path from a root ("Root/Spawns/Point2").
    SceneObject* FindObject(std::string_view nameOrPath, bool includeInactive = false) const;
    template <typename T>
    T* FindBehaviour(bool includeInactive = false) const {
        T* found = nullptr;
        ForEachObject(includeInactive, [&](SceneObject& object) {
            if (!found) found = object.GetBehaviour<T>();
            return found == nullptr;
        });
        return found;
    }
    template <typename T>
    std::vector<T*> FindBehaviours(bool includeInactive = false) const {
        std::vector<T*> found;
        ForEachObject(includeInactive, [&](SceneObject& object) {
            for (T* behaviour : object.GetBehaviours<T>()) found.push_back(behaviour);
            return true;
        });
        return found;
    }

    // ---- frame steps, called by the frame loop in this order ----
    void SetFrameTime(double time, float deltaTime);
    double Time() const { return time_; }
    float DeltaTime() const { return deltaTime_; }
    // Completes the queued loads and unloads, oldest first.
    void ProcessSceneOperations();
    // Start for behaviours that have not started, then Update, then the clean-up point.
    void Update();
    // LateUpdate, then the clean-up point.
    void LateUpdate();
    // Removes the objects marked for destruction.
    void FlushDestroyed();

private:
    friend class SceneObject;
    friend class Behaviour;

    struct PendingOperation {
        std::shared_ptr<SceneLoadOperation> operation;
        std::string name;
        LoadSceneMode mode = LoadSceneMode::Single;
        bool unload = false;
    };
    struct Staged;

    std::unique_ptr<SceneObject> NewObject(std::string name);
    bool Build(const ContentDocument& document, const std::vector<const ContentObject*>& roots,
               std::vector<std::unique_ptr<SceneObject>>& out, ContentDiagnostics& diagnostics);
    void CompleteLoad(PendingOperation& pending);
    void CompleteUnload(PendingOperation& pending);
    void AddRoot(Scene& scene, std::unique_ptr<SceneObject> root);
    void CloseScene(Scene& scene);
    void CloseSceneContents(Scene& scene);

    // Lifecycle helpers; each works on a snapshot so callbacks may change the hierarchy.
    void WakeTree(SceneObject& object);
    void WakeBehaviour(Behaviour& behaviour);
    void DisableTree(SceneObject& object);
    void DestroyTree(SceneObject& object);
    void MarkDestroyed(SceneObject& root);
    std::unique_ptr<SceneObject> Detach(SceneObject& object);
    void Forget(SceneObject& object);
    std::vector<Behaviour*> CollectBehaviours(bool includeInactive) const;

    template <typename F>
    void ForEachObject(bool includeInactive, F&& visit) const;

    const ContentLibrary& library_;
    const BehaviourRegistry& registry_;
    std::vector<std::unique_ptr<Scene>> scenes_;
    std::unique_ptr<Scene> survivors_;
    Scene* active_ = nullptr;
    int nextHandle_ = 1;
    std::deque<PendingOperation> pending_;
    std::vector<SceneObject*> pendingDestroy_;
    StaticEvent<Scene&, LoadSceneMode> sceneLoaded_;
    double time_ = 0.0;
    float deltaTime_ = 0.0f;
    bool shuttingDown_ = false;
};

template <typename F>
void SceneManager::ForEachObject(bool includeInactive, F&& visit) const {
    // Pre-order over every open scene, survivors last; `visit` returns false to stop.
    std::vector<SceneObject*> stack;
    auto walkScene = [&](const Scene& scene) {
        for (size_t i = scene.RootCount(); i-- > 0;) stack.push_back(&scene.Root(i));
        while (!stack.empty()) {
            SceneObject* object = stack.back();
            stack.pop_back();
            if (object->IsDestroyed() || (!includeInactive && !object->ActiveSelf())) continue;
            if (!visit(*object)) return false;
            for (size_t i = object->ChildCount(); i-- > 0;) stack.push_back(&object->Child(i));
        }
        return true;
    };
    for (const auto& scene : scenes_) {
        if (!walkScene(*scene)) return;
    }
    walkScene(*survivors_);
}

}  // namespace bm
