// Transform components: a local position, rotation and uniform scale relative to the parent (or
// the world), the parent link and child list, an extra matrix for non-uniform scale, and the
// computed world matrix. Y up, +Z forward, left-handed; quaternions stored x, y, z, w.
#pragma once

#include "engine/ecs/TypeRegistry.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace bm {

struct LocalTransform {
    glm::vec3 Position{0.0f};
    glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float Scale = 1.0f;

    static LocalTransform FromPosition(const glm::vec3& position) { return {position, glm::quat(1, 0, 0, 0), 1.0f}; }
    static LocalTransform FromPositionRotation(const glm::vec3& position, const glm::quat& rotation) {
        return {position, rotation, 1.0f};
    }
    static LocalTransform FromPositionRotationScale(const glm::vec3& position, const glm::quat& rotation, float scale) {
        return {position, rotation, scale};
    }
    // Inline: the transform systems take tens of thousands of these a frame.
    glm::mat4 ToMatrix() const {
        glm::mat4 m = glm::mat4_cast(Rotation);
        m[0] *= Scale;
        m[1] *= Scale;
        m[2] *= Scale;
        m[3] = glm::vec4(Position, 1.0f);
        return m;
    }
    glm::vec3 Forward() const { return Rotation * glm::vec3(0, 0, 1); }
    glm::vec3 Up() const { return Rotation * glm::vec3(0, 1, 0); }
    glm::vec3 Right() const { return Rotation * glm::vec3(1, 0, 0); }
    glm::vec3 TransformPoint(const glm::vec3& point) const { return Position + Rotation * (point * Scale); }
};
BM_COMPONENT(LocalTransform, BM_FIELD(Position), BM_FIELD(Rotation), BM_FIELD(Scale));

struct Parent {
    Entity Value;
};
BM_COMPONENT(Parent, BM_FIELD(Value));

// Kept up to date from the Parent components by the transform systems.
struct Child {
    Entity Value;
};
BM_BUFFER(Child, BM_FIELD(Value));

// Applied after LocalTransform on this entity only (its children do not inherit it).
struct PostTransformMatrix {
    glm::mat4 Value{1.0f};
};
BM_COMPONENT(PostTransformMatrix, BM_FIELD(Value));

struct LocalToWorld {
    glm::mat4 Value{1.0f};

    glm::vec3 Position() const { return glm::vec3(Value[3]); }
    glm::vec3 Right() const { return glm::vec3(Value[0]); }
    glm::vec3 Up() const { return glm::vec3(Value[1]); }
    glm::vec3 Forward() const { return glm::vec3(Value[2]); }
    glm::quat Rotation() const;
};
BM_COMPONENT(LocalToWorld, BM_FIELD(Value));

// An entity with this tag (or any type declared with bm::WriteGroup<LocalToWorld>()) has its
// LocalToWorld written by someone else; the transform systems leave it alone but its children
// still follow it.
struct TransformOverride {};
BM_COMPONENT_EX(TransformOverride, ::bm::WriteGroup<LocalToWorld>());

// The entity's world matrix feeds only what is drawn. A world that draws nothing (a server's)
// leaves it, and those of the entity's children, as they were when they came in.
struct PresentationOnlyTransform {};
BM_COMPONENT(PresentationOnlyTransform);

class World;
// The entity's current world matrix from its LocalTransform and those of its parents, without
// waiting for the transform systems.
glm::mat4 ComputeWorldTransformMatrix(World& world, Entity entity);

}  // namespace bm
