// The gameplay controls of a match as a typed wrapper over the "FPSInputActions" asset of
// content/input: one map "DefaultMap" of sixteen actions, its callbacks interface and its scheme.
#pragma once

#include "engine/input/InputActionAsset.h"
#include "engine/input/InputActionsWrapper.h"
#include "engine/input/InputActionCallbacks.h"
#include "engine/input/InputSystem.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

// One method per action, in asset order; each receives started, performed and canceled.
class IDefaultMapActions {
public:
    virtual ~IDefaultMapActions() = default;
    virtual void OnMove(const bm::InputActionContext& context) = 0;
    virtual void OnLookDelta(const bm::InputActionContext& context) = 0;
    virtual void OnLookConst(const bm::InputActionContext& context) = 0;
    virtual void OnScroll(const bm::InputActionContext& context) = 0;
    virtual void OnJump(const bm::InputActionContext& context) = 0;
    virtual void OnCrouch(const bm::InputActionContext& context) = 0;
    virtual void OnSprint(const bm::InputActionContext& context) = 0;
    virtual void OnShoot(const bm::InputActionContext& context) = 0;
    virtual void OnAim(const bm::InputActionContext& context) = 0;
    virtual void OnSpectatorVertical(const bm::InputActionContext& context) = 0;
    virtual void OnDance(const bm::InputActionContext& context) = 0;
    virtual void OnFinisher(const bm::InputActionContext& context) = 0;
    virtual void OnGrenade(const bm::InputActionContext& context) = 0;
    virtual void OnReload(const bm::InputActionContext& context) = 0;
    virtual void OnToggleMenu(const bm::InputActionContext& context) = 0;
    virtual void OnToggleLeaderBoard(const bm::InputActionContext& context) = 0;
};

class FPSInputActions;

// The accessor of the "DefaultMap" map; holds only the wrapper.
struct DefaultMapActions {
    FPSInputActions* m_Wrapper = nullptr;

    bm::InputAction& Move() const;
    bm::InputAction& LookDelta() const;
    bm::InputAction& LookConst() const;
    bm::InputAction& Scroll() const;
    bm::InputAction& Jump() const;
    bm::InputAction& Crouch() const;
    bm::InputAction& Sprint() const;
    bm::InputAction& Shoot() const;
    bm::InputAction& Aim() const;
    bm::InputAction& SpectatorVertical() const;
    bm::InputAction& Dance() const;
    bm::InputAction& Finisher() const;
    bm::InputAction& Grenade() const;
    bm::InputAction& Reload() const;
    bm::InputAction& ToggleMenu() const;
    bm::InputAction& ToggleLeaderBoard() const;

    bm::InputActionMap& Get() const;
    operator bm::InputActionMap&() const { return Get(); }
    void Enable() const { Get().Enable(); }
    void Disable() const { Get().Disable(); }
    bool Enabled() const { return Get().Enabled(); }

    // Ignores null and already registered receivers.
    void AddCallbacks(IDefaultMapActions* instance) const;
    void UnregisterCallbacks(IDefaultMapActions* instance) const;
    void RemoveCallbacks(IDefaultMapActions* instance) const;
    // Leaves `instance` the only registered receiver.
    void SetCallbacks(IDefaultMapActions* instance) const;
};

class FPSInputActions : public bm::InputActionsWrapper {
public:
    static constexpr const char* kAssetName = "FPSInputActions";

    // Reads content/input/FPSInputActions.json from the program's content folder.
    explicit FPSInputActions(bm::InputSystem& system);
    // From the asset's JSON text. A missing map or action throws bm::InputActionError naming it.
    FPSInputActions(bm::InputSystem& system, std::string_view jsonText);
    ~FPSInputActions();

    // Destroys the asset; nothing else of the wrapper may be used afterwards.
    void Dispose();


    DefaultMapActions DefaultMap() { return DefaultMapActions{this}; }
    const bm::InputControlScheme& AppleMicroGamepadScheme();

private:
    friend struct DefaultMapActions;

    bm::InputActionMap* m_DefaultMap = nullptr;
    std::unique_ptr<bm::InputActionCallbacks<IDefaultMapActions>> m_DefaultMapActionsCallbackInterfaces;
    bm::InputAction* m_DefaultMap_Move = nullptr;
    bm::InputAction* m_DefaultMap_LookDelta = nullptr;
    bm::InputAction* m_DefaultMap_LookConst = nullptr;
    bm::InputAction* m_DefaultMap_Scroll = nullptr;
    bm::InputAction* m_DefaultMap_Jump = nullptr;
    bm::InputAction* m_DefaultMap_Crouch = nullptr;
    bm::InputAction* m_DefaultMap_Sprint = nullptr;
    bm::InputAction* m_DefaultMap_Shoot = nullptr;
    bm::InputAction* m_DefaultMap_Aim = nullptr;
    bm::InputAction* m_DefaultMap_SpectatorVertical = nullptr;
    bm::InputAction* m_DefaultMap_Dance = nullptr;
    bm::InputAction* m_DefaultMap_Finisher = nullptr;
    bm::InputAction* m_DefaultMap_Grenade = nullptr;
    bm::InputAction* m_DefaultMap_Reload = nullptr;
    bm::InputAction* m_DefaultMap_ToggleMenu = nullptr;
    bm::InputAction* m_DefaultMap_ToggleLeaderBoard = nullptr;
    int m_AppleMicroGamepadSchemeIndex = -1;
};

}  // namespace game
