// The rate manager of fixed-step groups: a fixed step, as often as the world's clock needs.
#pragma once

#include "engine/ecs/IRateManager.h"

namespace bm {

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

}  // namespace bm
