// A group of systems updated in an order sorted once from their declarations, with an optional
// rate manager that decides how many times the group runs in one world update.
#pragma once

#include "engine/ecs/SystemBase.h"

#include <memory>
#include <string>
#include <vector>

namespace bm {

class ComponentSystemGroup;

// Called before each pass of its group; the group runs once per `true`. It may push a step time
// on the world while it returns true and must pop it before it returns false.
class IRateManager {
public:
    virtual ~IRateManager() = default;
    virtual bool ShouldGroupUpdate(ComponentSystemGroup& group) = 0;
};

// Runs the group at a fixed step, as often as needed to catch up with the world's clock.
class FixedRateCatchUpManager : public IRateManager {
public:
    explicit FixedRateCatchUpManager(float stepLength) : stepLength_(stepLength) {}
    bool ShouldGroupUpdate(ComponentSystemGroup& group) override;
    float StepLength() const { return stepLength_; }
    void SetStepLength(float seconds) { stepLength_ = seconds; }

private:
    float stepLength_;
    double nextStep_ = 0.0;
    bool pushed_ = false;
    bool started_ = false;
};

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

// The three top-level groups a world updates, in this order.
class InitializationSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) { d.NoGroup().RunsIn(kWorldRoles); }
};
class SimulationSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) { d.NoGroup().RunsIn(kWorldRoles); }
};
// Only in local and client worlds.
class PresentationSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) { d.NoGroup().RunsIn(WorldFlags::Local | WorldFlags::Client); }
};

// Runs at the world's fixed-step length, catching up as needed, near the start of simulation.
class FixedStepSimulationSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d);
    void OnCreate() override;
    void OnUpdate() override;
};

}  // namespace bm
