// An object of a scene: a name, a transform relative to its parent, an active flag, behaviours and
// children. Objects are created and destroyed through the SceneManager; destruction is deferred
// to the frame's next clean-up point so callbacks never see an object vanish under them.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Behaviour.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace bm {

class Scene;
class SceneManager;

class SceneObject {
public:
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // "Root/Spawns/Point2" from the root of its scene.
    std::string Path() const;

    SceneManager& Manager() const { return *manager_; }
    // The scene the object's root belongs to; nullptr while an object is still being built.
    Scene* GetScene() const;

    // ---- transform (relative to the parent) ----
    const float3& LocalPosition() const { return localPosition_; }
    const quaternion& LocalRotation() const { return localRotation_; }
    const float3& LocalScale() const { return localScale_; }
    void SetLocalPosition(const float3& position) { localPosition_ = position; }
    void SetLocalRotation(const quaternion& rotation) { localRotation_ = rotation; }
    void SetLocalScale(const float3& scale) { localScale_ = scale; }
    float4x4 LocalMatrix() const;
    float4x4 LocalToWorld() const;
    float3 WorldPosition() const;
    quaternion WorldRotation() const;

    // ---- hierarchy ----
    SceneObject* Parent() const { return parent_; }
    SceneObject* Root();
    size_t ChildCount() const { return children_.size(); }
    SceneObject& Child(size_t index) const { return *children_.at(index); }
    // A child by name, or a descendant by relative path ("Spawns/Point2").
    SceneObject* FindChild(std::string_view path) const;
    // Moves the object under `parent` (nullptr: a root of the parent's scene, or of its own),
    // keeping its local transform. Refused (false, logged) when `parent` is the object itself or
    // one of its descendants, or is being destroyed.
    bool SetParent(SceneObject* parent);

    // ---- activity ----
    bool ActiveSelf() const { return active_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);
    bool IsDestroyed() const { return destroyRequested_; }

    // ---- behaviours ----
    // Adds a behaviour. On an object that is already awake and active it wakes at once (Awake,
    // OnEnable); Start follows before its first Update.
    template <typename T, typename... Args>
    T& AddBehaviour(Args&&... args) {
        static_assert(std::is_base_of_v<Behaviour, T>);
        auto behaviour = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *behaviour;
        Attach(std::move(behaviour));
        return ref;
    }

    template <typename T>
    T* GetBehaviour() const {
        for (const auto& behaviour : behaviours_) {
            if (auto* typed = dynamic_cast<T*>(behaviour.get()); typed && !behaviour->destroyed_) return typed;
        }
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetBehaviours() const {
        std::vector<T*> result;
        for (const auto& behaviour : behaviours_) {
            if (auto* typed = dynamic_cast<T*>(behaviour.get()); typed && !behaviour->destroyed_) result.push_back(typed);
        }
        return result;
    }
    // Depth-first over the object and its descendants.
    template <typename T>
    T* GetBehaviourInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) return nullptr;
        if (auto* own = GetBehaviour<T>()) return own;
        for (const auto& child : children_) {
            if (auto* found = child->GetBehaviourInChildren<T>(includeInactive)) return found;
        }
        return nullptr;
    }
    size_t BehaviourCount() const { return behaviours_.size(); }
    Behaviour& BehaviourAt(size_t index) const { return *behaviours_.at(index); }

private:
    friend class SceneManager;
    friend class Scene;
    friend class Behaviour;

    explicit SceneObject(SceneManager& manager, std::string name);

    void Attach(std::unique_ptr<Behaviour> behaviour);
    bool IsAncestorOf(const SceneObject& other) const;

    SceneManager* manager_;
    std::string name_;
    float3 localPosition_{0.0f};
    quaternion localRotation_ = quaternion::identity();
    float3 localScale_{1.0f};
    bool active_ = true;
    bool destroyRequested_ = false;
    bool survivor_ = false;
    SceneObject* parent_ = nullptr;
    Scene* scene_ = nullptr;  // set on roots only
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Behaviour>> behaviours_;
};

}  // namespace bm
