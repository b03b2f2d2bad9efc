// Player state switching with its conflict rules.
#include "game/player/PlayerStateManager.h"

#include "engine/core/Log.h"

namespace game {

// Keeps one flag per state in activeStates, and SetState reports each write through OnStateChanged
// even when the flag already had that value. Seeding uses try_emplace, so running it again adds
// missing states without resetting those already on.
void PlayerStateManager::InitializeStates() {
    for (const PlayerState state : kAllPlayerStates) activeStates.try_emplace(state, false);
}

void PlayerStateManager::SetState(PlayerState state, bool isActive) {
    if (stateRules == nullptr) return;
    bm::Log::Info("[PlayerStateManager] Setting state: {0} to {1}", PlayerStateName(state), isActive ? "active" : "inactive");
    if (isActive) {
        for (const StateConflict& rule : stateRules->StateConflicts) {
            if (rule.State != state) continue;
            for (const PlayerState conflicting : rule.ConflictingStates) {
                bm::Log::Info("[PlayerStateManager] Disabling conflicting state: {0}", PlayerStateName(conflicting));
                // Conflicting states are cleared and announced before the requested one is stored,
                // so a listener calling IsStateActive here still gets the requested state's old
                // value.
                activeStates[conflicting] = false;
                OnStateChanged.Invoke(conflicting, false);
            }
        }
    }
    activeStates[state] = isActive;
    OnStateChanged.Invoke(state, isActive);
}

bool PlayerStateManager::IsStateActive(PlayerState state) const {
    const auto it = activeStates.find(state);
    return it != activeStates.end() && it->second;
}

}  // namespace game
