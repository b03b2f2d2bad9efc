// Matrix helpers of the transform components and the parent-chain walk.
#include "engine/ecs/Transforms.h"

#include "engine/ecs/World.h"

#include <glm/gtc/matrix_transform.hpp>

namespace bm {

// Reads a rotation back from a world matrix, and works out an entity's world matrix on demand by
// climbing its Parent links. The axes are normalized first because quat_cast expects a pure
// rotation; they must not have zero length.
glm::quat LocalToWorld::Rotation() const {
    const glm::mat3 m(glm::normalize(glm::vec3(Value[0])), glm::normalize(glm::vec3(Value[1])), glm::normalize(glm::vec3(Value[2])));
    return glm::quat_cast(m);
}

glm::mat4 ComputeWorldTransformMatrix(World& world, Entity entity) {
    if (!world.Exists(entity)) return glm::mat4(1.0f);
    glm::mat4 m = world.HasComponent<LocalTransform>(entity) ? world.GetComponent<LocalTransform>(entity).ToMatrix()
                                                              : world.HasComponent<LocalToWorld>(entity) ? world.GetComponent<LocalToWorld>(entity).Value
                                                                                                          : glm::mat4(1.0f);
    // Only the starting entity's post matrix is applied; the climb does not read those of its
    // parents.
    if (world.HasComponent<PostTransformMatrix>(entity)) m = m * world.GetComponent<PostTransformMatrix>(entity).Value;
    Entity current = entity;
    // A broken hierarchy (a loop) must not hang the caller.
    for (int depth = 0; depth < 256 && world.HasComponent<Parent>(current) && world.HasComponent<LocalTransform>(current); ++depth) {
        const Entity parent = world.GetComponent<Parent>(current).Value;
        if (!world.Exists(parent)) break;
        // A LocalToWorld is already in world space, so the climb ends here instead of going on to
        // higher parents.
        if (!world.HasComponent<LocalTransform>(parent)) {
            if (world.HasComponent<LocalToWorld>(parent)) m = world.GetComponent<LocalToWorld>(parent).Value * m;
            break;
        }
        // Parents multiply from the left: local x 2 under a parent at 10 gives 12, and under a
        // grandparent at 100 gives 112.
        m = world.GetComponent<LocalTransform>(parent).ToMatrix() * m;
        current = parent;
    }
    return m;
}

}  // namespace bm
