// The map's day-night behaviour: keeps the cycle clock and, on a dedicated server, polls the
// server's game configuration every 3 seconds for the server game loop. The first instance to
// wake is the instance; later ones do not replace it. (The client's light and sky come with the
// gameplay world.)
#pragma once

#include "engine/core/CancellationSource.h"
#include "engine/core/CancellationToken.h"
#include "engine/scene/Behaviour.h"
#include "game/online/CloudCodeUtils.h"

namespace game {

class ChangeMaterialProperty : public bm::Behaviour {
public:
    static constexpr double kConfigPollMilliseconds = 3000.0;
    static constexpr float kDefaultStartTime = 1620.0f;
    static constexpr float kDefaultMinuteDuration = 60.0f;

    static ChangeMaterialProperty* Instance;

    ~ChangeMaterialProperty() override;

    void StartStopDayNightCycle(bool status);
    void ResetDayNightCycle();
    // Starts the server's clock from the server-side script's start time; the argument is unused.
    void StartStopDayNightCycleOnServer(bool status);
    void GetDayNightCycleInfo();
    // Fetches the server configuration now and again every 3 seconds while the instance lives.
    void GetServerGameConfigData();

    float elapsedTime = 0.0f;
    bool startCycle = false;
    CloudCodeUtils::CloudCodeResponse_DayNightCycleInfo m_DayNightCycleInfo{kDefaultStartTime, kDefaultMinuteDuration};
    bool DataUpdated = false;
    CloudCodeUtils::CloudCodeResponse_ServerGameConfig m_GameConfigRef;

protected:
    void ReadFields(bm::SceneFields& fields) override;
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    // Cancelled when the behaviour goes, so no answer or poll reaches a dead object.
    bm::CancellationSource lifetime_;
};

}  // namespace game
