// Writes the 19 animator parameters of every driven character from its control, finisher state
// and health, before the animators evaluate. Runs in the server world (every owned character) and
// in client worlds (the own character), inside the predicted simulation.
#pragma once

#include "engine/animation/Animator.h"
#include "engine/core/FixedString.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "engine/math/Math.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "game/match/InputStateData.h"
#include "game/player/ExclusiveObjects.h"

#include <array>
#include <span>
#include <cstdint>
#include <vector>

namespace game {

struct ThirdPersonCharacterComponent;
struct ThirdPersonCharacterControl;
struct PlayerFinisherState;
struct Health;

class ThirdPersonPlayerAnimationSystem : public bm::SystemBase {
public:
    static constexpr size_t kParameterCount = 19;

    struct ParameterDescriptor {
        bm::FixedString512Bytes Name;
        uint32_t NameHash = 0;
    };

    static void Declare(bm::SystemDeclaration& d) { d.InGroup<bm::PredictedSimulationSystemGroup>(); }
    void OnCreate() override;
    void OnUpdate() override;

    // The locomotion speed parameter: the scaled move length while sprinting or standing still,
    // else a walk value from 1.7 (a light push) down to 1.0 (full stick).
    static float Speed(const bm::float3& moveVector, bool sprint, bool crouch, float sprintMultiplier,
                       float crouchMultiplier);
    // Writes the parameters of one character into `animator` and mirrors them into `mirror`.
    // Returns false, writing nothing, when the animator declares fewer than the 19 parameters.
    static bool WriteParameters(bm::Animator& animator, const ThirdPersonCharacterComponent& component,
                                const ThirdPersonCharacterControl& control, const PlayerFinisherState& finisher,
                                const Health& health, InputStateData& mirror);

    // Copies the record onto animators outside the entity world, by parameter name; an animator
    // without a parameter of that name keeps it.
    void ControlManagedAnimatorControllers(const InputStateData& data, std::span<bm::Animator* const> animators) const;

    const std::array<ParameterDescriptor, kParameterCount>& Descriptors() const { return descriptors_; }
    InputStateData inputStateData;

private:
    // One character's write: what it reads, and its own mirror with the fields it wrote (a bit
    // per parameter index).
    struct Item {
        bm::Animator* Animator = nullptr;
        const ThirdPersonCharacterComponent* Component = nullptr;
        const ThirdPersonCharacterControl* Control = nullptr;
        const PlayerFinisherState* Finisher = nullptr;
        const Health* HealthOf = nullptr;
        InputStateData Mirror;
        uint32_t Written = 0;
    };
    static bool Write(bm::Animator& animator, const ThirdPersonCharacterComponent& component,
                      const ThirdPersonCharacterControl& control, const PlayerFinisherState& finisher, const Health& health,
                      InputStateData& mirror, uint32_t& written);

    bm::EntityQuery characters_;
    std::array<ParameterDescriptor, kParameterCount> descriptors_{};
    std::vector<Item> items_;     // by place in query order, kept for its memory
    ExclusiveObjects claims_;  // are the items' animators all distinct
};

}  // namespace game
