// Scene object hierarchy, transforms and activation.
#include "engine/scene/SceneObject.h"

#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace bm {

// Objects form a tree in which each parent owns its children and each child points back at its
// parent. Path, scene, world transform and activity are worked out from those links on every call,
// so no cached value needs refreshing after a move. The scene is read from the root alone, and an
// object whose root has none is still being built. SetParent and SetActive compare activity before
// and after the change and pass the difference to the SceneManager, while Attach wakes a behaviour
// only on an open, active object.
SceneObject::SceneObject(SceneManager& manager, std::string name) : manager_(&manager), name_(std::move(name)) {}

SceneObject::~SceneObject() { manager_->Forget(*this); }

std::string SceneObject::Path() const {
    std::string path = name_;
    for (const SceneObject* p = parent_; p; p = p->parent_) path = p->name_ + "/" + path;
    return path;
}

SceneObject* SceneObject::Root() {
    SceneObject* root = this;
    while (root->parent_) root = root->parent_;
    return root;
}

Scene* SceneObject::GetScene() const {
    const SceneObject* root = this;
    while (root->parent_) root = root->parent_;
    return root->scene_;
}

float4x4 SceneObject::LocalMatrix() const { return math::TRS(localPosition_, localRotation_, localScale_); }

float4x4 SceneObject::LocalToWorld() const {
    // The parent's matrix goes on the left, so the local transform applies first. With an
    // unrotated parent at (10,0,0) scaled by 2, a child at (0,0,1) lands at (10,0,2).
    return parent_ ? math::mul(parent_->LocalToWorld(), LocalMatrix()) : LocalMatrix();
}

float3 SceneObject::WorldPosition() const { return math::translation(LocalToWorld()); }

quaternion SceneObject::WorldRotation() const {
    return parent_ ? math::mul(parent_->WorldRotation(), localRotation_) : localRotation_;
}

SceneObject* SceneObject::FindChild(std::string_view path) const {
    const auto slash = path.find('/');
    const auto head = path.substr(0, slash);
    for (const auto& child : children_) {
        if (child->name_ != head) continue;
        if (slash == std::string_view::npos) return child.get();
        // The search commits to the first child whose name matches; a later sibling of the same
        // name is not tried.
        return child->FindChild(path.substr(slash + 1));
    }
    return nullptr;
}

bool SceneObject::IsAncestorOf(const SceneObject& other) const {
    for (const SceneObject* p = other.parent_; p; p = p->parent_) {
        if (p == this) return true;
    }
    return false;
}

bool SceneObject::SetParent(SceneObject* parent) {
    // IsAncestorOf starts at the other object's parent, so the object itself needs its own test. A
    // cycle would make every walk up the parents endless.
    if (parent == this || (parent && IsAncestorOf(*parent))) {
        Log::Error("[Scene] '{0}' cannot become a child of itself or of its own descendant", Path());
        return false;
    }
    if (destroyRequested_ || (parent && parent->destroyRequested_)) {
        Log::Error("[Scene] '{0}' cannot be moved: it or its new parent is being destroyed", Path());
        return false;
    }
    Scene* targetScene = parent ? parent->GetScene() : GetScene();
    if (!GetScene() || !targetScene || (parent && parent->manager_ != manager_)) {
        Log::Error("[Scene] '{0}' can only be moved between objects of open scenes", Path());
        return false;
    }
    if (parent == parent_ && (parent || scene_ == targetScene)) return true;
    // Activity depends on the parents, so it has to be read before Detach changes them.
    const bool wasActive = ActiveInHierarchy();
    auto self = manager_->Detach(*this);
    if (parent) {
        parent_ = parent;
        parent->children_.push_back(std::move(self));
    } else {
        scene_ = targetScene;
        targetScene->roots_.push_back(std::move(self));
    }
    const bool nowActive = ActiveInHierarchy();
    if (wasActive && !nowActive) manager_->DisableTree(*this);
    if (!wasActive && nowActive) manager_->WakeTree(*this);
    return true;
}

bool SceneObject::ActiveInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_) {
        if (!o->active_) return false;
    }
    return true;
}

void SceneObject::SetActive(bool active) {
    if (active_ == active) return;
    const bool wasActive = ActiveInHierarchy();
    active_ = active;
    // Objects still being built wake (or not) when their scene opens.
    if (!GetScene() || destroyRequested_) return;
    const bool nowActive = ActiveInHierarchy();
    if (wasActive && !nowActive) manager_->DisableTree(*this);
    if (!wasActive && nowActive) manager_->WakeTree(*this);
}

void SceneObject::Attach(std::unique_ptr<Behaviour> behaviour) {
    // The reference is taken first because the move empties the pointer. The behaviour is in the
    // list before it wakes, so its Awake can already find it through GetBehaviour.
    Behaviour& ref = *behaviour;
    ref.object_ = this;
    behaviours_.push_back(std::move(behaviour));
    if (GetScene() && ActiveInHierarchy() && !destroyRequested_) manager_->WakeBehaviour(ref);
}

}  // namespace bm
