// Base of every scene behaviour: per-object logic with lifecycle callbacks driven by the scene
// manager. Awake once when the object first becomes active; OnEnable/OnDisable as it becomes
// active-and-enabled or stops being so; Start once before its first Update; Update in frame step
// 3, LateUpdate in step 5; OnDestroy once when it goes (if it ever woke). Main thread only.
#pragma once

#include <string>

namespace bm {

class SceneFields;
class SceneManager;
class SceneObject;

class Behaviour {
public:
    Behaviour() = default;
    virtual ~Behaviour() = default;
    Behaviour(const Behaviour&) = delete;
    Behaviour& operator=(const Behaviour&) = delete;

    SceneObject& Object() const { return *object_; }
    SceneManager& Scenes() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, on an object that is active in the hierarchy, and not being destroyed.
    bool IsActiveAndEnabled() const;

    // The name the behaviour was registered under when it came from content; else empty.
    const std::string& TypeName() const { return typeName_; }

    // Engine time of the current frame and its step, as the frame loop set them.
    float DeltaTime() const;
    double Time() const;

protected:
    // Reads the behaviour's fields from content, after every object of the file exists and
    // before any of them wakes, so references to other objects resolve.
    virtual void ReadFields(SceneFields& fields);

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class SceneManager;
    friend class SceneObject;

    SceneObject* object_ = nullptr;
    std::string typeName_;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // OnEnable ran and OnDisable has not yet
    bool destroyed_ = false;
};

}  // namespace bm
