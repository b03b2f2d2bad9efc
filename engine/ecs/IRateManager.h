// The hook that decides how many times a system group runs in one world update.
#pragma once

namespace bm {

class ComponentSystemGroup;

// Called before each pass of its group; the group runs once per `true`. It may push a step time
// on the world while it returns true and must pop it before it returns false.
class IRateManager {
public:
    virtual ~IRateManager() = default;
    virtual bool ShouldGroupUpdate(ComponentSystemGroup& group) = 0;
};

}  // namespace bm
