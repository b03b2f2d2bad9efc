// Opening the history's slot of each simulated server tick.
#include "engine/net/LagCompensationHistorySystem.h"

#include "engine/net/NetworkTime.h"

namespace bm {

// Owns the server's rewind history, publishes a raw pointer to it in a singleton entity, and opens
// one slot per update for the current server tick.
void LagCompensationHistorySystem::OnCreate() {
    RequireForUpdate<NetworkTime>();
    history_ = std::make_unique<LagCompensationHistory>();
    GetWorld().AddComponent(GetWorld().CreateEntity(), LagCompensationHistoryData{history_.get()});
}

void LagCompensationHistorySystem::OnUpdate() {
    const NetworkTick tick = GetWorld().GetSingleton<NetworkTime>().ServerTick;
    if (tick.IsValid()) history_->BeginTick(tick);
}

void LagCompensationHistorySystem::OnDestroy() {
    LagCompensationHistoryData data;
    // Clears the published pointer first, since the next line frees the history it points to.
    if (GetWorld().TryGetSingleton(data)) GetWorld().SetSingleton(LagCompensationHistoryData{});
    history_.reset();
}

}  // namespace bm
