// Scene loading, object lifecycle and the per-frame behaviour steps.
#include "engine/scene/SceneManager.h"

#include "engine/core/Log.h"

#include <algorithm>

namespace bm {

namespace {

// Pre-order over a subtree; `enter` decides whether to go below an object.
template <typename Visit, typename Enter>
void Walk(SceneObject& root, Visit&& visit, Enter&& enter) {
    // An explicit stack replaces recursion. Children are pushed last to first so that the first is
    // popped next: a root with children A and B is visited as root, A, A's subtree, B. An object
    // is visited before `enter` is asked, so one that is not entered has still been visited
    // itself.
    std::vector<SceneObject*> stack{&root};
    while (!stack.empty()) {
        SceneObject* object = stack.back();
        stack.pop_back();
        visit(*object);
        if (!enter(*object)) continue;
        for (size_t i = object->ChildCount(); i-- > 0;) stack.push_back(&object->Child(i));
    }
}

}  // namespace

// A behaviour built from content, waiting for its fields.
struct SceneManager::Staged {
    // All three pointers are borrowed, the first two from the tree being built and the component
    // from the document, so an entry is good only while Build runs.
    Behaviour* behaviour;
    SceneObject* object;
    const ContentComponent* component;
};

// The survivor scene takes handle 0 and stays out of scenes_; nextHandle_ starts at 1, so no
// opened scene shares its handle.
SceneManager::SceneManager(const ContentLibrary& library, const BehaviourRegistry& registry)
    : library_(library), registry_(registry), survivors_(new Scene(std::string(kSurvivorSceneName), 0)) {}

SceneManager::~SceneManager() {
    shuttingDown_ = true;
    // Operations still queued are dropped without being completed; a caller that holds one keeps
    // seeing IsDone() as false.
    pending_.clear();
    while (!scenes_.empty()) CloseScene(*scenes_.back());
    CloseSceneContents(*survivors_);
    survivors_.reset();
}

// ---- scenes ----

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    // Nothing is looked up yet, so a bad name shows only once ProcessSceneOperations runs. The
    // caller and the queue share the operation, which stays valid if either lets go.
    auto operation = std::make_shared<SceneLoadOperation>(std::string(name));
    pending_.push_back(PendingOperation{operation, std::string(name), mode, false});
    return operation;
}

std::shared_ptr<SceneLoadOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
    auto operation = std::make_shared<SceneLoadOperation>(std::string(name));
    // The mode is only a filler here; CompleteUnload does not read it.
    pending_.push_back(PendingOperation{operation, std::string(name), LoadSceneMode::Additive, true});
    return operation;
}

Scene& SceneManager::CreateScene(std::string name) {
    scenes_.push_back(std::unique_ptr<Scene>(new Scene(std::move(name), nextHandle_++)));
    Scene& scene = *scenes_.back();
    // Only the first scene becomes active by itself; later ones need SetActiveScene or a single
    // load.
    if (!active_) active_ = &scene;
    return scene;
}

std::string SceneManager::ActiveSceneName() const { return active_ ? active_->Name() : std::string(); }

bool SceneManager::SetActiveScene(Scene& scene) {
    for (const auto& open : scenes_) {
        if (open.get() != &scene) continue;
        active_ = &scene;
        return true;
    }
    return false;
}

std::vector<Scene*> SceneManager::Scenes() const {
    std::vector<Scene*> result;
    for (const auto& scene : scenes_) result.push_back(scene.get());
    return result;
}

Scene* SceneManager::GetScene(std::string_view name) const {
    for (const auto& scene : scenes_) {
        if (scene->Name() == name) return scene.get();
    }
    return nullptr;
}

Scene* SceneManager::FindScene(int handle) const {
    for (const auto& scene : scenes_) {
        if (scene->Handle() == handle) return scene.get();
    }
    // Unlike GetScene, a lookup by handle also reaches the survivor scene.
    return survivors_ && survivors_->Handle() == handle ? survivors_.get() : nullptr;
}

void SceneManager::ProcessSceneOperations() {
    // Operations queued by the callbacks of this step wait for the next frame.
    auto batch = std::move(pending_);
    // A moved-from container has no guaranteed content, so it is emptied explicitly before
    // callbacks queue into it. The batch is local, which keeps the `pending` references valid
    // meanwhile.
    pending_.clear();
    for (auto& pending : batch) {
        if (pending.unload) {
            CompleteUnload(pending);
        } else {
            CompleteLoad(pending);
        }
    }
}

bool SceneManager::Build(const ContentDocument& document, const std::vector<const ContentObject*>& roots,
                         std::vector<std::unique_ptr<SceneObject>>& out, ContentDiagnostics& diagnostics) {
    // Filled in pre-order, an object's components before those of its children, which is also the
    // order in which ReadFields is called.
    std::vector<Staged> staged;
    // Objects first, so that fields can refer to any object of the file.
    auto build = [&](auto& self, const ContentObject& source) -> std::unique_ptr<SceneObject> {
        // Building only fills in state; nothing wakes here. The callers wake the tree after it has
        // been placed in a scene or under a parent.
        auto object = NewObject(source.name);
        object->active_ = source.active;
        object->localPosition_ = source.transform.position;
        object->localRotation_ = source.transform.rotation;
        object->localScale_ = float3(source.transform.scale);
        for (const auto& component : source.components) {
            auto behaviour = registry_.Create(component.type);
            if (!behaviour) {
                // An unknown type is recorded and skipped rather than ending the build, so one
                // load can report several errors; the recorded error still makes the whole build
                // fail.
                diagnostics.Error({document.File(), source.path, "components[" + std::to_string(component.index) + "].type",
                                   "unknown behaviour type '" + component.type + "'"});
                continue;
            }
            behaviour->typeName_ = component.type;
            Behaviour* raw = behaviour.get();
            object->Attach(std::move(behaviour));
            staged.push_back(Staged{raw, object.get(), &component});
        }
        for (const auto& child : source.children) {
            auto built = self(self, child);
            built->parent_ = object.get();
            object->children_.push_back(std::move(built));
        }
        return object;
    };
    // References resolve only among the roots this call appends, not among entries already in
    // `out`.
    const size_t first = out.size();
    for (const ContentObject* root : roots) out.push_back(build(build, *root));

    // For "Root/Spawns/Point2" the slash is at 4: the root must be named "Root", and FindChild
    // gets "Spawns/Point2". Without a slash, substr(0, npos) is the whole path and the root itself
    // is the result.
    auto resolve = [&](std::string_view path) -> SceneObject* {
        const auto slash = path.find('/');
        for (size_t i = first; i < out.size(); ++i) {
            if (out[i]->Name() != path.substr(0, slash)) continue;
            return slash == std::string_view::npos ? out[i].get() : out[i]->FindChild(path.substr(slash + 1));
        }
        return nullptr;
    };
    for (const auto& entry : staged) {
        // Runs after the whole tree is linked, so Path() can name the object's full place in error
        // locations and a field may refer to an object that comes later in the file.
        SceneFields fields(entry.component->fields,
                           ContentLocation{document.File(), entry.object->Path(),
                                           "components[" + std::to_string(entry.component->index) + "]"},
                           diagnostics, resolve, library_);
        entry.behaviour->ReadFields(fields);
        fields.WarnUnread();
    }
    return !diagnostics.HasErrors();
}

void SceneManager::CompleteLoad(PendingOperation& pending) {
    ContentDiagnostics diagnostics;
    std::vector<std::unique_ptr<SceneObject>> roots;
    if (auto document = library_.Load(pending.name, diagnostics); document && !diagnostics.HasErrors()) {
        std::vector<const ContentObject*> sources;
        for (const auto& object : document->Objects()) sources.push_back(&object);
        // The result can be ignored because Build reports through the same diagnostics, which are
        // checked below. The sources point into `document`, which lives until this block ends.
        Build(*document, sources, roots, diagnostics);
    }
    diagnostics.Log("[Scene]");
    if (diagnostics.HasErrors()) {
        // Nothing of a faulty scene opens, and the open scenes stay as they were.
        roots.clear();
        Log::Error("[Scene] Scene '{0}' was not loaded", pending.name);
        pending.operation->Fail(diagnostics.Summary());
        return;
    }
    // Closing waits until the new content has been built without errors. The loop tests scenes_
    // afresh each time, so a scene opened by a destroy callback is closed as well.
    if (pending.mode == LoadSceneMode::Single) {
        while (!scenes_.empty()) CloseScene(*scenes_.front());
    }
    scenes_.push_back(std::unique_ptr<Scene>(new Scene(pending.name, nextHandle_++)));
    Scene& scene = *scenes_.back();
    if (pending.mode == LoadSceneMode::Single || !active_) active_ = &scene;
    std::vector<SceneObject*> added;
    for (auto& root : roots) {
        // The raw pointer is noted before ownership moves on. AddRoot may place the root in the
        // survivor scene, so scene.roots_ would not be a complete list of what was loaded.
        added.push_back(root.get());
        AddRoot(scene, std::move(root));
    }
    // Every object of the file exists before the first one wakes.
    std::vector<Behaviour*> waking;
    for (SceneObject* root : added) {
        // An inactive object's own behaviours are collected too, as Walk visits before it asks;
        // WakeBehaviour then turns them away.
        Walk(*root, [&](SceneObject& o) { for (auto& b : o.behaviours_) waking.push_back(b.get()); },
             [](SceneObject& o) { return o.active_; });
    }
    for (Behaviour* behaviour : waking) WakeBehaviour(*behaviour);
    // Completed after the Awake and OnEnable calls but before the event: woken behaviours still
    // see the operation as pending, while SceneLoaded handlers see it done with its handle.
    pending.operation->Complete(scene.Handle());
    sceneLoaded_.Invoke(scene, pending.mode);
}

void SceneManager::CompleteUnload(PendingOperation& pending) {
    // GetScene searches only scenes_, so the survivor scene cannot be unloaded by its name.
    Scene* scene = GetScene(pending.name);
    if (!scene) {
        Log::Warning("[Scene] No open scene named '{0}' to unload", pending.name);
        pending.operation->Fail("no open scene named '" + pending.name + "'");
        return;
    }
    CloseScene(*scene);
    pending.operation->Complete(-1);
}

void SceneManager::AddRoot(Scene& scene, std::unique_ptr<SceneObject> root) {
    // survivor_ may have been set while the root was still being built, before it had a scene to
    // move from; this is where that request takes effect.
    Scene& target = root->survivor_ ? *survivors_ : scene;
    root->parent_ = nullptr;
    root->scene_ = &target;
    target.roots_.push_back(std::move(root));
}

void SceneManager::CloseSceneContents(Scene& scene) {
    std::vector<SceneObject*> roots;
    for (const auto& root : scene.roots_) roots.push_back(root.get());
    // All roots are marked before the first callback runs, so a callback sees the whole scene as
    // going away and cannot wake or parent anything under it.
    for (SceneObject* root : roots) MarkDestroyed(*root);
    for (SceneObject* root : roots) DestroyTree(*root);
    scene.loaded_ = false;
    // Objects made by the destroy callbacks go with the scene; they never woke.
    scene.roots_.clear();
}

void SceneManager::CloseScene(Scene& scene) {
    CloseSceneContents(scene);
    // Searched for only after the callbacks, which may have opened scenes and so moved the entries
    // of scenes_.
    const auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](const auto& s) { return s.get() == &scene; });
    if (it == scenes_.end()) return;
    // Keeps the scene alive until the function returns, past its removal from the list. If it was
    // the active one, the oldest remaining scene takes over.
    auto closing = std::move(*it);
    scenes_.erase(it);
    if (active_ == &scene) active_ = scenes_.empty() ? nullptr : scenes_.front().get();
}

// ---- objects ----

std::unique_ptr<SceneObject> SceneManager::NewObject(std::string name) {
    return std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name)));
}

SceneObject& SceneManager::CreateObject(std::string name, SceneObject* parent) {
    auto object = NewObject(std::move(name));
    // Moving the unique_ptr passes on ownership but not the object's address, so this reference
    // stays valid for the return.
    SceneObject& ref = *object;
    // A parent outside any scene or already marked for destruction is refused, and the object
    // becomes a root of the active scene instead.
    if (parent && parent->GetScene() && !parent->destroyRequested_) {
        object->parent_ = parent;
        parent->children_.push_back(std::move(object));
    } else {
        if (parent) Log::Error("[Scene] '{0}' is not in an open scene; '{1}' is made a root", parent->Path(), ref.Name());
        Scene& scene = active_ ? *active_ : CreateScene("Untitled");
        AddRoot(scene, std::move(object));
    }
    return ref;
}

SceneObject* SceneManager::Instantiate(const SceneTemplate& objectTemplate, SceneObject* parent) {
    if (!objectTemplate) {
        Log::Error("[Scene] Instantiate was given an empty template");
        return nullptr;
    }
    ContentDiagnostics diagnostics;
    std::vector<std::unique_ptr<SceneObject>> built;
    Build(*objectTemplate.document, {objectTemplate.root}, built, diagnostics);
    diagnostics.Log("[Scene]");
    if (diagnostics.HasErrors()) return nullptr;
    SceneObject* root = built.front().get();
    if (parent && parent->GetScene() && !parent->destroyRequested_) {
        root->parent_ = parent;
        parent->children_.push_back(std::move(built.front()));
    } else {
        AddRoot(active_ ? *active_ : CreateScene("Untitled"), std::move(built.front()));
    }
    // Under an inactive parent the copy is placed but stays asleep.
    if (root->ActiveInHierarchy()) WakeTree(*root);
    return root;
}

void SceneManager::Destroy(SceneObject& object) {
    // Marking covers descendants, so destroying a child after its parent ends here, and no object
    // is queued twice.
    if (object.destroyRequested_) return;
    MarkDestroyed(object);
    pendingDestroy_.push_back(&object);
}

void SceneManager::DontDestroyOnLoad(SceneObject& object) {
    SceneObject* root = object.Root();
    if (root->destroyRequested_) return;
    // Set before the scene check so that a root without a scene keeps the request for AddRoot.
    root->survivor_ = true;
    // A root still being built moves when its scene opens (AddRoot).
    if (!root->scene_ || root->scene_ == survivors_.get()) return;
    // Detach finds the owning list through scene_ and then clears it, so the new scene can be set
    // only afterwards.
    auto owned = Detach(*root);
    root->scene_ = survivors_.get();
    survivors_->roots_.push_back(std::move(owned));
}

SceneObject* SceneManager::FindObject(std::string_view nameOrPath, bool includeInactive) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        auto inScene = [&](const Scene& scene) -> SceneObject* {
            SceneObject* found = scene.Find(nameOrPath);
            // A match that is destroyed or inactive counts as none for this scene, and the search
            // goes on to the next one.
            if (!found || found->IsDestroyed() || (!includeInactive && !found->ActiveInHierarchy())) return nullptr;
            return found;
        };
        for (const auto& scene : scenes_) {
            if (auto* found = inScene(*scene)) return found;
        }
        return inScene(*survivors_);
    }
    SceneObject* found = nullptr;
    ForEachObject(includeInactive, [&](SceneObject& object) {
        if (object.Name() == nameOrPath) found = &object;
        return found == nullptr;
    });
    return found;
}

// ---- lifecycle ----

void SceneManager::MarkDestroyed(SceneObject& root) {
    Walk(root, [](SceneObject& o) { o.destroyRequested_ = true; }, [](SceneObject&) { return true; });
}

void SceneManager::WakeBehaviour(Behaviour& behaviour) {
    SceneObject& object = *behaviour.object_;
    // Declines quietly, so callers may pass a whole snapshot even if earlier callbacks have
    // switched off or destroyed some of its objects.
    if (behaviour.destroyed_ || object.destroyRequested_ || !object.ActiveInHierarchy()) return;
    if (!behaviour.awoken_) {
        // Both flags are set before their callback, so a nested wake from inside it cannot run the
        // same callback again.
        behaviour.awoken_ = true;
        behaviour.Awake();
    }
    // Awake may have switched the object or the behaviour off.
    if (behaviour.enabled_ && !behaviour.enableCalled_ && behaviour.IsActiveAndEnabled()) {
        behaviour.enableCalled_ = true;
        behaviour.OnEnable();
    }
}

void SceneManager::WakeTree(SceneObject& object) {
    std::vector<Behaviour*> waking;
    Walk(object, [&](SceneObject& o) { for (auto& b : o.behaviours_) waking.push_back(b.get()); },
         [](SceneObject& o) { return o.active_; });
    for (Behaviour* behaviour : waking) WakeBehaviour(*behaviour);
}

void SceneManager::DisableTree(SceneObject& object) {
    std::vector<Behaviour*> disabling;
    // Selects by enableCalled_ and not by active state, so each OnDisable answers an earlier
    // OnEnable. The flag is tested again below because an earlier callback in this loop may have
    // cleared it.
    Walk(object, [&](SceneObject& o) {
        for (auto& b : o.behaviours_) {
            if (b->enableCalled_) disabling.push_back(b.get());
        }
    }, [](SceneObject&) { return true; });
    for (Behaviour* behaviour : disabling) {
        if (!behaviour->enableCalled_) continue;
        behaviour->enableCalled_ = false;
        behaviour->OnDisable();
    }
}

void SceneManager::DestroyTree(SceneObject& object) {
    std::vector<Behaviour*> behaviours;
    Walk(object, [&](SceneObject& o) { for (auto& b : o.behaviours_) behaviours.push_back(b.get()); },
         [](SceneObject&) { return true; });
    // Every OnDisable of the subtree comes before the first OnDestroy. A behaviour that never woke
    // gets neither callback. Nothing is freed here; that is left to the caller.
    for (Behaviour* behaviour : behaviours) {
        if (!behaviour->enableCalled_) continue;
        behaviour->enableCalled_ = false;
        behaviour->OnDisable();
    }
    for (Behaviour* behaviour : behaviours) {
        if (behaviour->destroyed_) continue;
        behaviour->destroyed_ = true;
        if (behaviour->awoken_) behaviour->OnDestroy();
    }
}

std::unique_ptr<SceneObject> SceneManager::Detach(SceneObject& object) {
    // The object must have a parent or a scene and be in that owner's list; neither is checked.
    // Ownership is moved out before the erase, which would otherwise delete the object.
    auto& owner = object.parent_ ? object.parent_->children_ : object.scene_->roots_;
    const auto it = std::find_if(owner.begin(), owner.end(), [&](const auto& o) { return o.get() == &object; });
    std::unique_ptr<SceneObject> owned = std::move(*it);
    owner.erase(it);
    object.parent_ = nullptr;
    object.scene_ = nullptr;
    return owned;
}

void SceneManager::Forget(SceneObject& object) { std::erase(pendingDestroy_, &object); }

void SceneManager::FlushDestroyed() {
    // OnDestroy may destroy further objects; those are handled in the next round.
    for (int round = 0; !pendingDestroy_.empty(); ++round) {
        if (round == 1000) {
            Log::Error("[Scene] Destroy callbacks keep destroying objects; the rest waits for the next frame");
            return;
        }
        auto batch = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        // An object goes with its marked ancestor; only the top-most ones are removed here.
        std::vector<SceneObject*> tops;
        for (SceneObject* object : batch) {
            bool underMarked = false;
            // Destroying a child and then its parent queues both; the child finds its marked
            // parent here and is left out, as the parent's tree already covers it.
            for (SceneObject* p = object->parent_; p && !underMarked; p = p->parent_) underMarked = p->destroyRequested_;
            if (!underMarked) tops.push_back(object);
        }
        // Callbacks run for the whole batch before anything is freed, so one object's OnDestroy
        // can still reach another object of the batch.
        for (SceneObject* object : tops) DestroyTree(*object);
        for (SceneObject* object : tops) {
            if (object->parent_ || object->scene_) Detach(*object).reset();
        }
    }
}

std::vector<Behaviour*> SceneManager::CollectBehaviours(bool includeInactive) const {
    std::vector<Behaviour*> result;
    ForEachObject(includeInactive, [&](SceneObject& object) {
        for (const auto& behaviour : object.behaviours_) result.push_back(behaviour.get());
        return true;
    });
    return result;
}

// ---- frame steps ----

void SceneManager::SetFrameTime(double time, float deltaTime) {
    time_ = time;
    deltaTime_ = deltaTime;
}

void SceneManager::Update() {
    // One snapshot serves both passes, so behaviours added by these callbacks wait until the next
    // frame for Start.
    const auto behaviours = CollectBehaviours(false);
    for (Behaviour* behaviour : behaviours) {
        if (behaviour->started_ || !behaviour->awoken_ || !behaviour->IsActiveAndEnabled()) continue;
        behaviour->started_ = true;
        behaviour->Start();
    }
    for (Behaviour* behaviour : behaviours) {
        // A behaviour enabled by another one's Start after its own turn has passed is active but
        // not started; it gets no Update until Start has run next frame.
        if (behaviour->started_ && behaviour->IsActiveAndEnabled()) behaviour->Update();
    }
    FlushDestroyed();
}

void SceneManager::LateUpdate() {
    // Collected anew, because the clean-up at the end of Update may have freed behaviours from
    // that step's snapshot.
    const auto behaviours = CollectBehaviours(false);
    for (Behaviour* behaviour : behaviours) {
        if (behaviour->started_ && behaviour->IsActiveAndEnabled()) behaviour->LateUpdate();
    }
    FlushDestroyed();
}

}  // namespace bm
