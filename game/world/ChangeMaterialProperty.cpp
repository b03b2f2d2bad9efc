// Day-night clock and server configuration polling.
#include "game/world/ChangeMaterialProperty.h"

#include "engine/core/Log.h"
#include "engine/core/Tasks.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/scene/SceneFields.h"

namespace game {

ChangeMaterialProperty* ChangeMaterialProperty::Instance = nullptr;

ChangeMaterialProperty::~ChangeMaterialProperty() {
    lifetime_.Cancel();
    if (Instance == this) Instance = nullptr;
}

void ChangeMaterialProperty::ReadFields(bm::SceneFields& fields) {
    m_DayNightCycleInfo.startTime = fields.Float("startTime", m_DayNightCycleInfo.startTime);
    m_DayNightCycleInfo.minuteDuration = fields.Float("minuteDuration", m_DayNightCycleInfo.minuteDuration);
}

void ChangeMaterialProperty::Awake() {
    if (Instance == nullptr) Instance = this;
}

void ChangeMaterialProperty::OnDestroy() {
    lifetime_.Cancel();
    if (Instance == this) Instance = nullptr;
}

void ChangeMaterialProperty::Update() {
    const bm::ClientServerBootstrap* bootstrap = bm::ClientServerBootstrap::Current();
    if (!bootstrap || bootstrap->RequestedPlayType != bm::ClientServerBootstrap::PlayType::Server) return;
    if (!startCycle) return;
    elapsedTime += DeltaTime();
    if (elapsedTime > 60.0f * m_DayNightCycleInfo.minuteDuration) elapsedTime = 0.0f;
}

void ChangeMaterialProperty::StartStopDayNightCycle(bool status) {
    if (status) elapsedTime = m_DayNightCycleInfo.startTime;
    startCycle = status;
}

void ChangeMaterialProperty::ResetDayNightCycle() { elapsedTime = 0.0f; }

void ChangeMaterialProperty::StartStopDayNightCycleOnServer(bool) { GetDayNightCycleInfo(); }

void ChangeMaterialProperty::GetDayNightCycleInfo() {
    const bm::CancellationToken alive = lifetime_.Token();
    CloudCodeUtils::GetDayNightCycleInfo([this, alive](std::optional<CloudCodeUtils::CloudCodeResponse_DayNightCycleInfo> info) {
        if (alive.IsCancelled()) return;
        if (!info) {
            bm::Log::Warning("Error getting version info, Setting defalut values");
            info = CloudCodeUtils::CloudCodeResponse_DayNightCycleInfo{kDefaultStartTime, kDefaultMinuteDuration};
        }
        m_DayNightCycleInfo = *info;
        elapsedTime = m_DayNightCycleInfo.startTime;
        startCycle = true;
        bm::Log::Info("Start Time : {0} || Minute Duration : {1}", m_DayNightCycleInfo.startTime,
                      m_DayNightCycleInfo.minuteDuration);
    });
}

void ChangeMaterialProperty::GetServerGameConfigData() {
    DataUpdated = false;
    const bm::CancellationToken alive = lifetime_.Token();
    CloudCodeUtils::GetServerGameConfig([this, alive](std::optional<CloudCodeUtils::CloudCodeResponse_ServerGameConfig> config) {
        if (alive.IsCancelled()) return;
        if (config) {
            m_GameConfigRef = std::move(*config);
            DataUpdated = true;
        }
        if (Instance != nullptr) {
            bm::Tasks::Default().Delay(kConfigPollMilliseconds, [this] { GetServerGameConfigData(); }, alive);
        }
    });
}

}  // namespace game
