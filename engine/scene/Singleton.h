// Base for scene-wide behaviours reached through one static instance per type. The instance is
// set when the behaviour wakes; the last one of a type to wake is the instance, and a wake that
// replaces a live instance is logged. The instance is cleared when that behaviour goes, so it
// never points at a destroyed object. Derived types with their own Awake call this one first.
#pragma once

#include "engine/core/Log.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/SceneObject.h"

namespace bm {

template <typename T>
class Singleton : public Behaviour {
public:
    static T* Instance() { return static_cast<T*>(instance_); }
    // Tests and start-up code may set or clear it directly.
    static void SetInstance(T* instance) { instance_ = instance; }

    ~Singleton() override {
        if (instance_ == this) instance_ = nullptr;
    }

protected:
    void Awake() override {
        if (instance_ && instance_ != this) {
            Log::Warning("[Singleton] '{0}' wakes while '{1}' holds the instance of its type; '{0}' becomes the instance",
                         Object().Path(), instance_->Object().Path());
        }
        instance_ = this;
    }

    void OnDestroy() override {
        if (instance_ == this) instance_ = nullptr;
    }

private:
    static inline Singleton* instance_ = nullptr;
};

}  // namespace bm
