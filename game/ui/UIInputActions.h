// The menus' and screens' controls as a typed wrapper over the "UIInputActions" asset of
// content/input: maps "Player" and "UI", their callbacks interfaces and five control schemes.
// Escape is bound to both UI Cancel and UI ToggleMenu: Cancel performs when the key goes down and
// ToggleMenu (a Tap) when it comes back up, so back navigation always runs before the menu toggle.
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

// One method per action of the "Player" map, in asset order.
class IPlayerActions {
public:
    virtual ~IPlayerActions() = default;
    virtual void OnMove(const bm::InputActionContext& context) = 0;
    virtual void OnLook(const bm::InputActionContext& context) = 0;
    virtual void OnFire(const bm::InputActionContext& context) = 0;
};

// One method per action of the "UI" map, in asset order.
class IUIActions {
public:
    virtual ~IUIActions() = default;
    virtual void OnNavigate(const bm::InputActionContext& context) = 0;
    virtual void OnSubmit(const bm::InputActionContext& context) = 0;
    virtual void OnCancel(const bm::InputActionContext& context) = 0;
    virtual void OnPoint(const bm::InputActionContext& context) = 0;
    virtual void OnClick(const bm::InputActionContext& context) = 0;
    virtual void OnScrollWheel(const bm::InputActionContext& context) = 0;
    virtual void OnMiddleClick(const bm::InputActionContext& context) = 0;
    virtual void OnRightClick(const bm::InputActionContext& context) = 0;
    virtual void OnTrackedDevicePosition(const bm::InputActionContext& context) = 0;
    virtual void OnTrackedDeviceOrientation(const bm::InputActionContext& context) = 0;
    virtual void OnSwitchPanel(const bm::InputActionContext& context) = 0;
    virtual void OnToggleMenu(const bm::InputActionContext& context) = 0;
    virtual void OnToggleLeaderBoard(const bm::InputActionContext& context) = 0;
    virtual void OnToggleMap(const bm::InputActionContext& context) = 0;
    virtual void OnDance(const bm::InputActionContext& context) = 0;
    virtual void OnWeaponSwitch(const bm::InputActionContext& context) = 0;
    virtual void OnMissionsToggle(const bm::InputActionContext& context) = 0;
};

class UIInputActions;

// The accessor of the "Player" map; holds only the wrapper.
struct PlayerActions {
    UIInputActions* m_Wrapper = nullptr;

    bm::InputAction& Move() const;
    bm::InputAction& Look() const;
    bm::InputAction& Fire() const;

    bm::InputActionMap& Get() const;
    operator bm::InputActionMap&() const { return Get(); }
    void Enable() const { Get().Enable(); }
    void Disable() const { Get().Disable(); }
    bool Enabled() const { return Get().Enabled(); }

    // Ignores null and already registered receivers.
    void AddCallbacks(IPlayerActions* instance) const;
    void UnregisterCallbacks(IPlayerActions* instance) const;
    void RemoveCallbacks(IPlayerActions* instance) const;
    // Leaves `instance` the only registered receiver.
    void SetCallbacks(IPlayerActions* instance) const;
};

// The accessor of the "UI" map; holds only the wrapper.
struct UIActions {
    UIInputActions* m_Wrapper = nullptr;

    bm::InputAction& Navigate() const;
    bm::InputAction& Submit() const;
    bm::InputAction& Cancel() const;
    bm::InputAction& Point() const;
    bm::InputAction& Click() const;
    bm::InputAction& ScrollWheel() const;
    bm::InputAction& MiddleClick() const;
    bm::InputAction& RightClick() const;
    bm::InputAction& TrackedDevicePosition() const;
    bm::InputAction& TrackedDeviceOrientation() const;
    bm::InputAction& SwitchPanel() const;
    bm::InputAction& ToggleMenu() const;
    bm::InputAction& ToggleLeaderBoard() const;
    bm::InputAction& ToggleMap() const;
    bm::InputAction& Dance() const;
    bm::InputAction& WeaponSwitch() const;
    bm::InputAction& MissionsToggle() const;

    bm::InputActionMap& Get() const;
    operator bm::InputActionMap&() const { return Get(); }
    void Enable() const { Get().Enable(); }
    void Disable() const { Get().Disable(); }
    bool Enabled() const { return Get().Enabled(); }

    // Ignores null and already registered receivers.
    void AddCallbacks(IUIActions* instance) const;
    void UnregisterCallbacks(IUIActions* instance) const;
    void RemoveCallbacks(IUIActions* instance) const;
    // Leaves `instance` the only registered receiver.
    void SetCallbacks(IUIActions* instance) const;
};

class UIInputActions : public bm::InputActionsWrapper {
public:
    static constexpr const char* kAssetName = "UIInputActions";

    // Reads content/input/UIInputActions.json from the program's content folder.
    explicit UIInputActions(bm::InputSystem& system);
    // From the asset's JSON text. A missing map or action throws bm::InputActionError naming it.
    UIInputActions(bm::InputSystem& system, std::string_view jsonText);
    ~UIInputActions();

    // Destroys the asset; nothing else of the wrapper may be used afterwards.
    void Dispose();


    PlayerActions Player() { return PlayerActions{this}; }
    UIActions UI() { return UIActions{this}; }

    const bm::InputControlScheme& KeyboardMouseScheme();
    const bm::InputControlScheme& GamepadScheme();
    const bm::InputControlScheme& TouchScheme();
    const bm::InputControlScheme& JoystickScheme();
    const bm::InputControlScheme& XRScheme();

private:
    friend struct PlayerActions;
    friend struct UIActions;

    const bm::InputControlScheme& Scheme(int& cachedIndex, const char* name);

    bm::InputActionMap* m_Player = nullptr;
    std::unique_ptr<bm::InputActionCallbacks<IPlayerActions>> m_PlayerActionsCallbackInterfaces;
    bm::InputAction* m_Player_Move = nullptr;
    bm::InputAction* m_Player_Look = nullptr;
    bm::InputAction* m_Player_Fire = nullptr;
    bm::InputActionMap* m_UI = nullptr;
    std::unique_ptr<bm::InputActionCallbacks<IUIActions>> m_UIActionsCallbackInterfaces;
    bm::InputAction* m_UI_Navigate = nullptr;
    bm::InputAction* m_UI_Submit = nullptr;
    bm::InputAction* m_UI_Cancel = nullptr;
    bm::InputAction* m_UI_Point = nullptr;
    bm::InputAction* m_UI_Click = nullptr;
    bm::InputAction* m_UI_ScrollWheel = nullptr;
    bm::InputAction* m_UI_MiddleClick = nullptr;
    bm::InputAction* m_UI_RightClick = nullptr;
    bm::InputAction* m_UI_TrackedDevicePosition = nullptr;
    bm::InputAction* m_UI_TrackedDeviceOrientation = nullptr;
    bm::InputAction* m_UI_SwitchPanel = nullptr;
    bm::InputAction* m_UI_ToggleMenu = nullptr;
    bm::InputAction* m_UI_ToggleLeaderBoard = nullptr;
    bm::InputAction* m_UI_ToggleMap = nullptr;
    bm::InputAction* m_UI_Dance = nullptr;
    bm::InputAction* m_UI_WeaponSwitch = nullptr;
    bm::InputAction* m_UI_MissionsToggle = nullptr;
    int m_KeyboardMouseSchemeIndex = -1;
    int m_GamepadSchemeIndex = -1;
    int m_TouchSchemeIndex = -1;
    int m_JoystickSchemeIndex = -1;
    int m_XRSchemeIndex = -1;
};

}  // namespace game
