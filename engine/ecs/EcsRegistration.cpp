// Registration of the engine's own component types and systems.
#include "engine/ecs/EcsRegistration.h"

#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/TransformSystemGroup.h"
#include "engine/ecs/ParentSystem.h"
#include "engine/ecs/LocalToWorldSystem.h"
#include "engine/ecs/Transforms.h"

namespace bm {

// Hands the engine's transform systems to a registry and registers its component types, each
// through its own call.
void RegisterEcsSystems(SystemRegistry& registry) {
    registry.Add<TransformSystemGroup>().Add<ParentSystem>().Add<LocalToWorldSystem>();
}

void RegisterEcsComponents() {
    // Types also register on first use, so this order holds only if the call comes before any such
    // use.
    RegisterComponents<Prefab, Disabled, LinkedEntityGroup, CleanupEntity, LocalTransform, Parent, Child, PostTransformMatrix,
                       LocalToWorld, TransformOverride, PresentationOnlyTransform>();
}

}  // namespace bm
