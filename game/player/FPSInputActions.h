// The gameplay controls of a match as a typed wrapper over the "FPSInputActions" asset of
// content/input: one map "DefaultMap" of sixteen actions, its callbacks interface and its scheme.
#pragma once

#include "engine/input/InputActionAsset.h"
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

class FPSInputActions {
public:
    static constexpr const char* kAssetName = "FPSInputActions";

    // Reads content/input/FPSInputActions.json from the program's content folder.
    explicit FPSInputActions(bm::InputSystem& system);
    // From the asset's JSON text. A missing map or action throws bm::InputActionError naming it.
    FPSInputActions(bm::InputSystem& system, std::string_view jsonText);
    ~FPSInputActions();
    FPSInputActions(const FPSInputActions&) = delete;
    FPSInputActions& operator=(const FPSInputActions&) = delete;

    // Destroys the asset; nothing else of the wrapper may be used afterwards.
    void Dispose();

    bm::InputActionAsset& asset() const { return *asset_; }
    const std::optional<std::string>& BindingMask() const { return asset_->BindingMask(); }
    void SetBindingMask(std::optional<std::string> mask) { asset_->SetBindingMask(std::move(mask)); }
    const std::optional<std::vector<bm::InputDeviceId>>& Devices() const { return asset_->Devices(); }
    void SetDevices(std::optional<std::vector<bm::InputDeviceId>> devices) {
        asset_->SetDevices(std::move(devices));
    }
    const std::vector<bm::InputControlScheme>& ControlSchemes() const { return asset_->ControlSchemes(); }
    std::vector<const bm::InputBinding*> Bindings() const { return asset_->Bindings(); }
    bool Contains(const bm::InputAction* action) const { return asset_->Contains(action); }
    std::vector<bm::InputAction*> Actions() const { return asset_->Actions(); }
    bm::InputAction* FindAction(std::string_view nameOrId, bool throwIfNotFound = false) const {
        return asset_->FindAction(nameOrId, throwIfNotFound);
    }
    int FindBinding(const bm::InputBinding& mask, bm::InputAction*& action) const {
        return asset_->FindBinding(mask, action);
    }
    void Enable() { asset_->Enable(); }
    void Disable() { asset_->Disable(); }

    DefaultMapActions DefaultMap() { return DefaultMapActions{this}; }
    const bm::InputControlScheme& AppleMicroGamepadScheme();

private:
    friend struct DefaultMapActions;

    std::unique_ptr<bm::InputActionAsset> asset_;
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
