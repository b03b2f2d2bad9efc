// Rebuilds the Child buffers from Parent components; drops Parent links to entities that are gone.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TransformSystemGroup.h"

namespace bm {

class ParentSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) { d.InGroup<TransformSystemGroup>().OrderFirst().RunsIn(kWorldRoles); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    EntityQuery withParent_;
    EntityQuery withChildren_;
};

}  // namespace bm
