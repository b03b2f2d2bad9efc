// The gameplay action wrapper: name lookups at construction and the callbacks registry.
#include "game/player/FPSInputActions.h"

#include "engine/core/Resources.h"
#include "engine/input/InputActionsContent.h"

namespace game {

// Looks the map and its sixteen actions up by name once, at construction, and keeps plain pointers
// into the asset, so later access is a pointer read instead of a search. This constructor only
// loads the JSON text and hands it to the other one, which does the lookups. DefaultMapActions
// carries just a wrapper pointer and reaches the actions and the callbacks registry through it.
// Dispose empties the registry and then destroys the asset, which leaves the kept pointers
// dangling.
FPSInputActions::FPSInputActions(bm::InputSystem& system)
    : FPSInputActions(system, bm::ReadInputActionsText(bm::Resources::Default().ContentRoot(), kAssetName)) {}

// The base takes the new asset first, because every lookup in the body goes through asset_. A
// failed lookup throws out of the constructor, so a finished wrapper has no null action and the
// accessors can dereference without a check.
FPSInputActions::FPSInputActions(bm::InputSystem& system, std::string_view jsonText)
    : bm::InputActionsWrapper(std::make_unique<bm::InputActionAsset>(system, jsonText)) {
    m_DefaultMap = asset_->FindActionMap("DefaultMap", true);
    m_DefaultMap_Move = m_DefaultMap->FindAction("Move", true);
    m_DefaultMap_LookDelta = m_DefaultMap->FindAction("LookDelta", true);
    m_DefaultMap_LookConst = m_DefaultMap->FindAction("LookConst", true);
    m_DefaultMap_Scroll = m_DefaultMap->FindAction("Scroll", true);
    m_DefaultMap_Jump = m_DefaultMap->FindAction("Jump", true);
    m_DefaultMap_Crouch = m_DefaultMap->FindAction("Crouch", true);
    m_DefaultMap_Sprint = m_DefaultMap->FindAction("Sprint", true);
    m_DefaultMap_Shoot = m_DefaultMap->FindAction("Shoot", true);
    m_DefaultMap_Aim = m_DefaultMap->FindAction("Aim", true);
    m_DefaultMap_SpectatorVertical = m_DefaultMap->FindAction("SpectatorVertical", true);
    m_DefaultMap_Dance = m_DefaultMap->FindAction("Dance", true);
    m_DefaultMap_Finisher = m_DefaultMap->FindAction("Finisher", true);
    m_DefaultMap_Grenade = m_DefaultMap->FindAction("Grenade", true);
    m_DefaultMap_Reload = m_DefaultMap->FindAction("Reload", true);
    m_DefaultMap_ToggleMenu = m_DefaultMap->FindAction("ToggleMenu", true);
    m_DefaultMap_ToggleLeaderBoard = m_DefaultMap->FindAction("ToggleLeaderBoard", true);
    using I = IDefaultMapActions;
    // Built after the lookups, since each slot copies the action pointer as it is now. A slot ties
    // one action to the interface method that receives it, so a new action needs a lookup above, a
    // slot here and an accessor below.
    m_DefaultMapActionsCallbackInterfaces =
        std::make_unique<bm::InputActionCallbacks<I>>(std::vector<bm::InputActionCallbacks<I>::Slot>{
            {m_DefaultMap_Move, &I::OnMove},
            {m_DefaultMap_LookDelta, &I::OnLookDelta},
            {m_DefaultMap_LookConst, &I::OnLookConst},
            {m_DefaultMap_Scroll, &I::OnScroll},
            {m_DefaultMap_Jump, &I::OnJump},
            {m_DefaultMap_Crouch, &I::OnCrouch},
            {m_DefaultMap_Sprint, &I::OnSprint},
            {m_DefaultMap_Shoot, &I::OnShoot},
            {m_DefaultMap_Aim, &I::OnAim},
            {m_DefaultMap_SpectatorVertical, &I::OnSpectatorVertical},
            {m_DefaultMap_Dance, &I::OnDance},
            {m_DefaultMap_Finisher, &I::OnFinisher},
            {m_DefaultMap_Grenade, &I::OnGrenade},
            {m_DefaultMap_Reload, &I::OnReload},
            {m_DefaultMap_ToggleMenu, &I::OnToggleMenu},
            {m_DefaultMap_ToggleLeaderBoard, &I::OnToggleLeaderBoard},
        });
}

FPSInputActions::~FPSInputActions() {
    // Does nothing more if the owner already called Dispose.
    Dispose();
}

void FPSInputActions::Dispose() {
    // An empty asset_ marks a wrapper already disposed, which makes a second call harmless.
    if (!asset_) return;
    // Must come before the reset: the registry's slots point at actions that go away with the
    // asset.
    m_DefaultMapActionsCallbackInterfaces->Set(nullptr);
    asset_.reset();
}

const bm::InputControlScheme& FPSInputActions::AppleMicroGamepadScheme() {
    // -1 stands for not looked up yet, so a found index, say 2, is reused by later calls. If the
    // search itself gives -1, nothing is remembered, and each call searches again and throws.
    if (m_AppleMicroGamepadSchemeIndex == -1)
        m_AppleMicroGamepadSchemeIndex = asset_->FindControlSchemeIndex("AppleMicroGamepad");
    if (m_AppleMicroGamepadSchemeIndex < 0)
        throw bm::InputActionError("Cannot find control scheme 'AppleMicroGamepad'");
    return asset_->ControlSchemes()[m_AppleMicroGamepadSchemeIndex];
}

// This and the accessors below need m_Wrapper set, as DefaultMap() does; a default-constructed
// DefaultMapActions holds null. The references they return last until the wrapper is disposed.
bm::InputAction& DefaultMapActions::Move() const {
    return *m_Wrapper->m_DefaultMap_Move;
}
bm::InputAction& DefaultMapActions::LookDelta() const {
    return *m_Wrapper->m_DefaultMap_LookDelta;
}
bm::InputAction& DefaultMapActions::LookConst() const {
    return *m_Wrapper->m_DefaultMap_LookConst;
}
bm::InputAction& DefaultMapActions::Scroll() const {
    return *m_Wrapper->m_DefaultMap_Scroll;
}
bm::InputAction& DefaultMapActions::Jump() const {
    return *m_Wrapper->m_DefaultMap_Jump;
}
bm::InputAction& DefaultMapActions::Crouch() const {
    return *m_Wrapper->m_DefaultMap_Crouch;
}
bm::InputAction& DefaultMapActions::Sprint() const {
    return *m_Wrapper->m_DefaultMap_Sprint;
}
bm::InputAction& DefaultMapActions::Shoot() const {
    return *m_Wrapper->m_DefaultMap_Shoot;
}
bm::InputAction& DefaultMapActions::Aim() const {
    return *m_Wrapper->m_DefaultMap_Aim;
}
bm::InputAction& DefaultMapActions::SpectatorVertical() const {
    return *m_Wrapper->m_DefaultMap_SpectatorVertical;
}
bm::InputAction& DefaultMapActions::Dance() const {
    return *m_Wrapper->m_DefaultMap_Dance;
}
bm::InputAction& DefaultMapActions::Finisher() const {
    return *m_Wrapper->m_DefaultMap_Finisher;
}
bm::InputAction& DefaultMapActions::Grenade() const {
    return *m_Wrapper->m_DefaultMap_Grenade;
}
bm::InputAction& DefaultMapActions::Reload() const {
    return *m_Wrapper->m_DefaultMap_Reload;
}
bm::InputAction& DefaultMapActions::ToggleMenu() const {
    return *m_Wrapper->m_DefaultMap_ToggleMenu;
}
bm::InputAction& DefaultMapActions::ToggleLeaderBoard() const {
    return *m_Wrapper->m_DefaultMap_ToggleLeaderBoard;
}

// Enable, Disable, Enabled and the conversion to the map all go through here.
bm::InputActionMap& DefaultMapActions::Get() const {
    return *m_Wrapper->m_DefaultMap;
}

// The registry belongs to the wrapper, not to this accessor: a receiver added through one
// DefaultMap() result can be removed through another.
void DefaultMapActions::AddCallbacks(IDefaultMapActions* instance) const {
    m_Wrapper->m_DefaultMapActionsCallbackInterfaces->Add(instance);
}

void DefaultMapActions::UnregisterCallbacks(IDefaultMapActions* instance) const {
    m_Wrapper->m_DefaultMapActionsCallbackInterfaces->Unregister(instance);
}

void DefaultMapActions::RemoveCallbacks(IDefaultMapActions* instance) const {
    m_Wrapper->m_DefaultMapActionsCallbackInterfaces->Remove(instance);
}

// Dispose makes the same registry call with null to leave no receiver.
void DefaultMapActions::SetCallbacks(IDefaultMapActions* instance) const {
    m_Wrapper->m_DefaultMapActionsCallbackInterfaces->Set(instance);
}

}  // namespace game
