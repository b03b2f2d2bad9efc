// State handling of the characters this world drives: the server derives each one's replicated
// state word from its base-layer state and control flags; a client locks its own player's input
// while a finisher plays. Both set IK, the upper-body layer, the weapon socket and the weapon's
// visibility from the state word.
#pragma once

#include "engine/character/CharacterBody.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "game/match/PlayerAnimationStates.h"
#include "game/player/CharacterAnimationSystem.h"
#include "game/player/ExclusiveObjects.h"
#include "game/player/ExclusiveTargets.h"

#include <array>
#include <cstdint>
#include <vector>

namespace game {

class GameplayInputSwitch;
struct Health;
struct PlayerStateHolder;
struct ThirdPersonCharacterComponent;
struct ThirdPersonCharacterControl;

class ClientPlayerAnimationStateHandlerSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.UpdateAfter<CharacterAnimationSystem>().RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

    // Where a client switches its player's gameplay input; without one no input is switched.
    void SetInputSwitch(GameplayInputSwitch* inputSwitch) { inputSwitch_ = inputSwitch; }
    // True while input is off because this system switched it off.
    bool HoldsInputOff() const { return inputHeldOff_; }

    static constexpr int kCharactersPerJob = 32;

private:
    enum class InputRequest : uint8_t { None, On, Off };
    struct Item {
        bm::Entity Character;
        const ThirdPersonCharacterComponent* Component;
        const Health* HealthOf;
        bm::Entity Weapon;
        bm::Animator* Animator;
        PlayerStateHolder* Holder;
        ThirdPersonCharacterControl* Control;
    };
    struct Context {
        bool IsServer;
        bm::ComponentLookup<bm::CharacterBody> Bodies;
        PlayerAnimationStates::Lookups States;
    };

    void SwitchInput(bool enable);
    InputRequest Handle(const Context& context, const Item& item) const;

    bm::EntityQuery characters_;
    std::vector<Item> items_;                // this update's characters, kept for its memory
    ExclusiveObjects animators_;                 // are the items' animators all distinct
    ExclusiveTargets written_;                   // whether any weapon or socket is shared
    std::array<uint32_t, 5> m_StateNames{};
    GameplayInputSwitch* inputSwitch_ = nullptr;
    bool inputHeldOff_ = false;
};

}  // namespace game
