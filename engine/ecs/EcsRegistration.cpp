// Registration of the engine's own component types and systems.
#include "engine/ecs/EcsRegistration.h"

#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/TransformSystems.h"

namespace bm {

void RegisterEcsSystems(SystemRegistry& registry) {
    registry.Add<TransformSystemGroup>().Add<ParentSystem>().Add<LocalToWorldSystem>();
}

void RegisterEcsComponents() {
    RegisterComponents<Prefab, Disabled, LinkedEntityGroup, CleanupEntity, LocalTransform, Parent, Child, PostTransformMatrix,
                       LocalToWorld, TransformOverride>();
}

}  // namespace bm
