// Behaviour state changes that reach the scene manager.
#include "engine/scene/Behaviour.h"

#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"

namespace bm {

SceneManager& Behaviour::Scenes() const { return object_->Manager(); }

float Behaviour::DeltaTime() const { return Scenes().DeltaTime(); }

double Behaviour::Time() const { return Scenes().Time(); }

void Behaviour::ReadFields(SceneFields&) {}

bool Behaviour::IsActiveAndEnabled() const {
    return object_ && enabled_ && !destroyed_ && !object_->IsDestroyed() && object_->ActiveInHierarchy();
}

void Behaviour::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Before it has woken (or while its object is still being built) the flag only takes effect
    // when it wakes.
    if (!object_ || !awoken_ || destroyed_ || !object_->GetScene()) return;
    if (enabled && !enableCalled_ && IsActiveAndEnabled()) {
        enableCalled_ = true;
        OnEnable();
    } else if (!enabled && enableCalled_) {
        enableCalled_ = false;
        OnDisable();
    }
}

}  // namespace bm
