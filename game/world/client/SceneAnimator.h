// The animator of an ambient scene object: named float parameters, a playback speed and
// triggers, forwarded to an engine animator when the object's model has one, and the animation
// events of its last evaluation for the scripts that wait on them.
#pragma once

#include "engine/scene/Behaviour.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bm {
class Animator;
}

namespace game {

class SceneAnimator : public bm::Behaviour {
public:
    // Null for a model without a controller: parameters and triggers are then only recorded.
    std::shared_ptr<bm::Animator> animator;
    float speed = 1.0f;

    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    // Our controllers have no trigger type: a trigger is a bool parameter the state machine's
    // transition reads, raised here.
    void SetTrigger(std::string_view name);
    const std::vector<std::string>& Triggers() const { return triggers_; }

    bool HasController() const { return animator != nullptr; }
    // Name hashes of the events the last evaluation emitted.
    const std::vector<uint32_t>& Events() const { return events_; }

protected:
    void Update() override;

private:
    std::map<std::string, float, std::less<>> floats_;
    std::vector<std::string> triggers_;
    std::vector<uint32_t> events_;
    uint64_t frame_ = 0;
};

}  // namespace game
