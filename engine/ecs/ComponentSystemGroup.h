// A group of systems updated in an order sorted once from their declarations, with an optional
// rate manager that decides how many times the group runs in one world update.
#pragma once

#include "engine/ecs/IRateManager.h"
#include "engine/ecs/SystemBase.h"

#include <memory>
#include <string>
#include <vector>

namespace bm {

class ComponentSystemGroup : public SystemBase {
public:
    bool IsGroup() const override { return true; }
    void OnUpdate() override;

    void AddSystemToUpdateList(SystemBase& system);
    void RemoveSystemFromUpdateList(SystemBase& system);
    // The members in update order (sorted on first use after a change).
    const std::vector<SystemBase*>& Systems();
    void SortSystems();
    // Runs every member once, in order, without asking the rate manager.
    void UpdateAllSystems();

    void SetRateManager(std::unique_ptr<IRateManager> manager) { rateManager_ = std::move(manager); }
    IRateManager* RateManager() const { return rateManager_.get(); }
    // The last order problem found while sorting ("" when none): a cycle names its systems.
    const std::string& SortError() const { return sortError_; }

private:
    std::vector<SystemBase*> systems_;
    bool dirty_ = false;
    std::string sortError_;
    std::unique_ptr<IRateManager> rateManager_;
};

}  // namespace bm
