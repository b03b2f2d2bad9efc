// The map's day-night behaviour: keeps the cycle clock; on a client it turns the scene's
// directional light and blends the sky, on a dedicated server it polls the server's game
// configuration every 3 seconds for the server game loop. The first instance to wake is the
// instance; later ones do not replace it.
#pragma once

#include "engine/core/CancellationSource.h"
#include "engine/core/CancellationToken.h"
#include "engine/math/Math.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/StaticEvent.h"
#include "game/online/CloudCodeUtils.h"

namespace game {

class SceneLight;
class SkyMaterial;

class ChangeMaterialProperty : public bm::Behaviour {
public:
    static constexpr double kConfigPollMilliseconds = 3000.0;
    static constexpr float kDefaultStartTime = 1620.0f;
    static constexpr float kDefaultMinuteDuration = 60.0f;
    static constexpr const char* kDirectionalLightName = "Directional Light";

    static ChangeMaterialProperty* Instance;

    ~ChangeMaterialProperty() override;

    void StartStopDayNightCycle(bool status);
    void ResetDayNightCycle();
    // Starts the server's clock from the server-side script's start time; the argument is unused.
    void StartStopDayNightCycleOnServer(bool status);
    void GetDayNightCycleInfo();
    // Fetches the server configuration now and again every 3 seconds while the instance lives.
    void GetServerGameConfigData();

    // The light's rotation for a sun pitch: Euler angles (pitch, -30, 0) in degrees.
    static bm::quaternion SunRotation(float pitchDegrees);

    SceneLight* directionLightRef = nullptr;
    bm::float4 directionLightColor{1.0f};
    SkyMaterial* material = nullptr;
    float elapsedTime = 0.0f;
    bool startCycle = false;
    CloudCodeUtils::CloudCodeResponse_DayNightCycleInfo m_DayNightCycleInfo{kDefaultStartTime, kDefaultMinuteDuration};
    bool DataUpdated = false;
    CloudCodeUtils::CloudCodeResponse_ServerGameConfig m_GameConfigRef;

protected:
    void ReadFields(bm::SceneFields& fields) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void FindDirectionalLight();
    void UpdateServer();
    void UpdateClient();

    bm::EventSubscription sceneLoaded_;
    bool materialMissingLogged_ = false;
    // Cancelled when the behaviour goes, so no answer or poll reaches a dead object.
    bm::CancellationSource lifetime_;
};

}  // namespace game
