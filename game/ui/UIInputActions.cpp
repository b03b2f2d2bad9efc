// The UI action wrapper: name lookups at construction and the callbacks registries.
#include "game/ui/UIInputActions.h"

#include "engine/core/Resources.h"
#include "engine/input/InputActionsContent.h"

namespace game {

// Binds the names in an input asset to typed members once, at construction, so that later access
// is a pointer dereference instead of a search. This constructor loads the text and delegates to
// the other, which parses it, resolves maps and actions and builds one callback registry per map.
// PlayerActions and UIActions hold just a pointer back to the wrapper and forward to its members,
// so they work only until the wrapper is disposed or destroyed. The asset owns the maps and
// actions; the wrapper borrows them.
UIInputActions::UIInputActions(bm::InputSystem& system)
    : UIInputActions(system, bm::ReadInputActionsText(bm::Resources::Default().ContentRoot(), kAssetName)) {}

// The asset must be handed to the base first, since each lookup below goes through asset_. A
// failed lookup throws, so a constructed wrapper has no null map or action, and the accessors rely
// on that when they dereference without a check.
UIInputActions::UIInputActions(bm::InputSystem& system, std::string_view jsonText)
    : bm::InputActionsWrapper(std::make_unique<bm::InputActionAsset>(system, jsonText)) {
    // Passing true makes a missing name throw instead of yielding null. A map must be resolved
    // before its own actions, and the strings must match the asset's names.
    m_Player = asset_->FindActionMap("Player", true);
    m_Player_Move = m_Player->FindAction("Move", true);
    m_Player_Look = m_Player->FindAction("Look", true);
    m_Player_Fire = m_Player->FindAction("Fire", true);
    m_UI = asset_->FindActionMap("UI", true);
    m_UI_Navigate = m_UI->FindAction("Navigate", true);
    m_UI_Submit = m_UI->FindAction("Submit", true);
    m_UI_Cancel = m_UI->FindAction("Cancel", true);
    m_UI_Point = m_UI->FindAction("Point", true);
    m_UI_Click = m_UI->FindAction("Click", true);
    m_UI_ScrollWheel = m_UI->FindAction("ScrollWheel", true);
    m_UI_MiddleClick = m_UI->FindAction("MiddleClick", true);
    m_UI_RightClick = m_UI->FindAction("RightClick", true);
    m_UI_TrackedDevicePosition = m_UI->FindAction("TrackedDevicePosition", true);
    m_UI_TrackedDeviceOrientation = m_UI->FindAction("TrackedDeviceOrientation", true);
    m_UI_SwitchPanel = m_UI->FindAction("SwitchPanel", true);
    m_UI_ToggleMenu = m_UI->FindAction("ToggleMenu", true);
    m_UI_ToggleLeaderBoard = m_UI->FindAction("ToggleLeaderBoard", true);
    m_UI_ToggleMap = m_UI->FindAction("ToggleMap", true);
    m_UI_Dance = m_UI->FindAction("Dance", true);
    m_UI_WeaponSwitch = m_UI->FindAction("WeaponSwitch", true);
    m_UI_MissionsToggle = m_UI->FindAction("MissionsToggle", true);
    // Built after the lookups because the slots copy the action pointers as they are now; built
    // earlier they would hold null. An action without a slot stays reachable through its accessor,
    // but receivers wouldn't hear of it.
    m_PlayerActionsCallbackInterfaces = std::make_unique<bm::InputActionCallbacks<IPlayerActions>>(
        std::vector<bm::InputActionCallbacks<IPlayerActions>::Slot>{
            {m_Player_Move, &IPlayerActions::OnMove},
            {m_Player_Look, &IPlayerActions::OnLook},
            {m_Player_Fire, &IPlayerActions::OnFire},
        });
    // The interface methods share one signature, so the compiler can't catch an action paired with
    // the wrong method. A new action needs a member, a lookup, an interface method, a slot here
    // and an accessor.
    m_UIActionsCallbackInterfaces = std::make_unique<bm::InputActionCallbacks<IUIActions>>(
        std::vector<bm::InputActionCallbacks<IUIActions>::Slot>{
            {m_UI_Navigate, &IUIActions::OnNavigate},
            {m_UI_Submit, &IUIActions::OnSubmit},
            {m_UI_Cancel, &IUIActions::OnCancel},
            {m_UI_Point, &IUIActions::OnPoint},
            {m_UI_Click, &IUIActions::OnClick},
            {m_UI_ScrollWheel, &IUIActions::OnScrollWheel},
            {m_UI_MiddleClick, &IUIActions::OnMiddleClick},
            {m_UI_RightClick, &IUIActions::OnRightClick},
            {m_UI_TrackedDevicePosition, &IUIActions::OnTrackedDevicePosition},
            {m_UI_TrackedDeviceOrientation, &IUIActions::OnTrackedDeviceOrientation},
            {m_UI_SwitchPanel, &IUIActions::OnSwitchPanel},
            {m_UI_ToggleMenu, &IUIActions::OnToggleMenu},
            {m_UI_ToggleLeaderBoard, &IUIActions::OnToggleLeaderBoard},
            {m_UI_ToggleMap, &IUIActions::OnToggleMap},
            {m_UI_Dance, &IUIActions::OnDance},
            {m_UI_WeaponSwitch, &IUIActions::OnWeaponSwitch},
            {m_UI_MissionsToggle, &IUIActions::OnMissionsToggle},
        });
}

UIInputActions::~UIInputActions() {
    Dispose();
}

void UIInputActions::Dispose() {
    // An empty asset_ marks a wrapper already disposed, which lets the destructor run after an
    // explicit Dispose.
    if (!asset_) return;
    // Receivers are dropped while the actions still exist; after the reset the registries' slots
    // would point at destroyed actions.
    m_PlayerActionsCallbackInterfaces->Set(nullptr);
    m_UIActionsCallbackInterfaces->Set(nullptr);
    // The map and action members keep their old addresses, so testing them for null doesn't reveal
    // a disposed wrapper.
    asset_.reset();
}

// Each scheme passes its own index field by reference, so a successful search happens once: if the
// name is found at 2, the field becomes 2 and later calls go straight to that entry. A result of
// -1 looks the same as "not searched yet", so the next call searches again.
const bm::InputControlScheme& UIInputActions::Scheme(int& cachedIndex, const char* name) {
    if (cachedIndex == -1) cachedIndex = asset_->FindControlSchemeIndex(name);
    if (cachedIndex < 0) throw bm::InputActionError(std::string("Cannot find control scheme '") + name + "'");
    return asset_->ControlSchemes()[cachedIndex];
}

// Schemes are looked up on first request, unlike maps and actions, so an asset lacking one still
// constructs and throws only when that scheme is asked for.
const bm::InputControlScheme& UIInputActions::KeyboardMouseScheme() {
    return Scheme(m_KeyboardMouseSchemeIndex, "Keyboard&Mouse");
}

const bm::InputControlScheme& UIInputActions::GamepadScheme() {
    return Scheme(m_GamepadSchemeIndex, "Gamepad");
}

const bm::InputControlScheme& UIInputActions::TouchScheme() {
    return Scheme(m_TouchSchemeIndex, "Touch");
}

const bm::InputControlScheme& UIInputActions::JoystickScheme() {
    return Scheme(m_JoystickSchemeIndex, "Joystick");
}

const bm::InputControlScheme& UIInputActions::XRScheme() {
    return Scheme(m_XRSchemeIndex, "XR");
}

// A default-constructed PlayerActions has a null m_Wrapper; obtain one from
// UIInputActions::Player() before calling any accessor.
bm::InputAction& PlayerActions::Move() const {
    return *m_Wrapper->m_Player_Move;
}
bm::InputAction& PlayerActions::Look() const {
    return *m_Wrapper->m_Player_Look;
}
bm::InputAction& PlayerActions::Fire() const {
    return *m_Wrapper->m_Player_Fire;
}

// Enable, Disable, Enabled and the map conversion all go through here, so they act on the "Player"
// map and not on "UI".
bm::InputActionMap& PlayerActions::Get() const {
    return *m_Wrapper->m_Player;
}

// Adds to the receivers already registered. Ownership isn't passed with the bare pointer, so a
// receiver should be taken out before it is destroyed.
void PlayerActions::AddCallbacks(IPlayerActions* instance) const {
    m_Wrapper->m_PlayerActionsCallbackInterfaces->Add(instance);
}

void PlayerActions::UnregisterCallbacks(IPlayerActions* instance) const {
    m_Wrapper->m_PlayerActionsCallbackInterfaces->Unregister(instance);
}

void PlayerActions::RemoveCallbacks(IPlayerActions* instance) const {
    m_Wrapper->m_PlayerActionsCallbackInterfaces->Remove(instance);
}

// Replaces all receivers of this map; null leaves none, which is how Dispose uses it.
void PlayerActions::SetCallbacks(IPlayerActions* instance) const {
    m_Wrapper->m_PlayerActionsCallbackInterfaces->Set(instance);
}

// This and the accessors below return the asset's own action, not a copy, so changes made through
// the reference are seen by every user of this wrapper.
bm::InputAction& UIActions::Navigate() const {
    return *m_Wrapper->m_UI_Navigate;
}
bm::InputAction& UIActions::Submit() const {
    return *m_Wrapper->m_UI_Submit;
}
bm::InputAction& UIActions::Cancel() const {
    return *m_Wrapper->m_UI_Cancel;
}
bm::InputAction& UIActions::Point() const {
    return *m_Wrapper->m_UI_Point;
}
bm::InputAction& UIActions::Click() const {
    return *m_Wrapper->m_UI_Click;
}
bm::InputAction& UIActions::ScrollWheel() const {
    return *m_Wrapper->m_UI_ScrollWheel;
}
bm::InputAction& UIActions::MiddleClick() const {
    return *m_Wrapper->m_UI_MiddleClick;
}
bm::InputAction& UIActions::RightClick() const {
    return *m_Wrapper->m_UI_RightClick;
}
bm::InputAction& UIActions::TrackedDevicePosition() const {
    return *m_Wrapper->m_UI_TrackedDevicePosition;
}
bm::InputAction& UIActions::TrackedDeviceOrientation() const {
    return *m_Wrapper->m_UI_TrackedDeviceOrientation;
}
bm::InputAction& UIActions::SwitchPanel() const {
    return *m_Wrapper->m_UI_SwitchPanel;
}
bm::InputAction& UIActions::ToggleMenu() const {
    return *m_Wrapper->m_UI_ToggleMenu;
}
bm::InputAction& UIActions::ToggleLeaderBoard() const {
    return *m_Wrapper->m_UI_ToggleLeaderBoard;
}
bm::InputAction& UIActions::ToggleMap() const {
    return *m_Wrapper->m_UI_ToggleMap;
}
bm::InputAction& UIActions::Dance() const {
    return *m_Wrapper->m_UI_Dance;
}
bm::InputAction& UIActions::WeaponSwitch() const {
    return *m_Wrapper->m_UI_WeaponSwitch;
}
bm::InputAction& UIActions::MissionsToggle() const {
    return *m_Wrapper->m_UI_MissionsToggle;
}

// The counterpart of PlayerActions::Get: enabling or disabling through it leaves the "Player" map
// as it was.
bm::InputActionMap& UIActions::Get() const {
    return *m_Wrapper->m_UI;
}

// A receiver has to implement all seventeen methods of IUIActions, even for actions it ignores,
// because they are pure virtual.
void UIActions::AddCallbacks(IUIActions* instance) const {
    m_Wrapper->m_UIActionsCallbackInterfaces->Add(instance);
}

void UIActions::UnregisterCallbacks(IUIActions* instance) const {
    m_Wrapper->m_UIActionsCallbackInterfaces->Unregister(instance);
}

void UIActions::RemoveCallbacks(IUIActions* instance) const {
    m_Wrapper->m_UIActionsCallbackInterfaces->Remove(instance);
}

// Drops the receivers other screens added to this wrapper; use AddCallbacks where several must
// listen at once.
void UIActions::SetCallbacks(IUIActions* instance) const {
    m_Wrapper->m_UIActionsCallbackInterfaces->Set(instance);
}

}  // namespace game
