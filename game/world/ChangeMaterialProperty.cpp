// Day-night clock, the client's light and sky, and the server's configuration polling.
#include "game/world/ChangeMaterialProperty.h"

#include "engine/core/Log.h"
#include "engine/core/Tasks.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "game/world/DayNightPhase.h"
#include "game/world/SceneLight.h"
#include "game/world/SkyMaterial.h"

namespace game {

// Keeps the day-night clock, elapsedTime, and turns it into a look for the scene. The clock starts
// from StartStopDayNightCycle or from the answer to GetDayNightCycleInfo, and Update then advances
// it along a server path that just counts or a client path that also moves the light and blends
// the sky. The client path needs a light, found at Start or on a scene load, and a material read
// from the scene fields. Configuration polling runs beside the clock and hands its result over
// through m_GameConfigRef and DataUpdated. Both online callbacks hold a token from lifetime_,
// which must be cancelled before the object goes.
ChangeMaterialProperty* ChangeMaterialProperty::Instance = nullptr;

// Repeats the cancel and the Instance reset of OnDestroy, so both also hold for an object
// destroyed without that call. The comparison keeps a duplicate behaviour from clearing the
// registration of the first one.
ChangeMaterialProperty::~ChangeMaterialProperty() {
    lifetime_.Cancel();
    if (Instance == this) Instance = nullptr;
}

void ChangeMaterialProperty::ReadFields(bm::SceneFields& fields) {
    // The current values serve as defaults, so a scene that leaves these fields out keeps 1620 and
    // 60.
    m_DayNightCycleInfo.startTime = fields.Float("startTime", m_DayNightCycleInfo.startTime);
    m_DayNightCycleInfo.minuteDuration = fields.Float("minuteDuration", m_DayNightCycleInfo.minuteDuration);
    if (fields.Has("material")) material = fields.BehaviourOf<SkyMaterial>("material");
}

void ChangeMaterialProperty::Awake() {
    if (Instance == nullptr) Instance = this;
}

void ChangeMaterialProperty::Start() {
    // The callback captures a bare this and checks no token, so OnDestroy has to unsubscribe it.
    sceneLoaded_ = Scenes().SceneLoaded().Subscribe([this](bm::Scene&, bm::LoadSceneMode) { FindDirectionalLight(); });
    // The light may sit in the scene that brought this behaviour, which has finished loading.
    if (Scenes().FindObject(kDirectionalLightName) != nullptr) FindDirectionalLight();
}

void ChangeMaterialProperty::FindDirectionalLight() {
    bm::SceneObject* const light = Scenes().FindObject(kDirectionalLightName);
    if (light == nullptr) {
        bm::Log::Error("Directional light not found in the loaded scene.");
        return;
    }
    directionLightRef = light->GetBehaviour<SceneLight>();
    // UpdateClient overwrites the light's colour as the cycle runs, so this copy is the day colour
    // that dawn rises to and dusk fades from.
    if (directionLightRef != nullptr) directionLightColor = directionLightRef->color;
    bm::Log::Info("Directional light reference found and assigned.");
}

void ChangeMaterialProperty::OnDestroy() {
    if (sceneLoaded_) Scenes().SceneLoaded().Unsubscribe(sceneLoaded_);
    sceneLoaded_ = {};
    lifetime_.Cancel();
    if (Instance == this) Instance = nullptr;
}

void ChangeMaterialProperty::Update() {
    const bm::ClientServerBootstrap* bootstrap = bm::ClientServerBootstrap::Current();
    // Without a bootstrap, or with a play type other than Server, the client path runs.
    if (bootstrap != nullptr && bootstrap->RequestedPlayType == bm::ClientServerBootstrap::PlayType::Server) {
        UpdateServer();
    } else {
        UpdateClient();
    }
}

void ChangeMaterialProperty::UpdateServer() {
    if (!startCycle) return;
    elapsedTime += DeltaTime();
    // The clock restarts at zero and drops the overshoot: with a minute duration of 60 the cycle
    // is 3600 seconds, and 3600.02 becomes 0, not 0.02.
    if (elapsedTime > DayNightPhase::CycleLength(m_DayNightCycleInfo.minuteDuration)) elapsedTime = 0.0f;
}

void ChangeMaterialProperty::UpdateClient() {
    // The clock advances only once both the light and the material are there. The material is
    // checked before startCycle, so its absence is logged even while the cycle is stopped.
    if (directionLightRef == nullptr) return;
    if (material == nullptr) {
        // Once per behaviour: the scene will not grow a material, and the log must stay readable.
        if (!materialMissingLogged_) bm::Log::Error("Material reference is missing.");
        materialMissingLogged_ = true;
        return;
    }
    if (!startCycle) return;
    elapsedTime += DeltaTime();
    // The light's present colour goes in as the fallback, because the phases between dawn and dusk
    // return it unchanged.
    const DayNightLook look = DayNightPhase::Evaluate(elapsedTime, m_DayNightCycleInfo.minuteDuration, directionLightColor,
                                                      directionLightRef->color);
    directionLightRef->color = look.LightColor;
    material->SetFloat(SkyMaterial::kBlendProperty, look.SkyBlend);
    directionLightRef->Object().SetLocalRotation(SunRotation(look.SunPitchDegrees));
    // Tested after the look is applied, so the reset sky blend is the last value written in this
    // update. Light colour and rotation follow at the next one.
    if (elapsedTime > DayNightPhase::CycleLength(m_DayNightCycleInfo.minuteDuration)) ResetDayNightCycle();
}

bm::quaternion ChangeMaterialProperty::SunRotation(float pitchDegrees) {
    return bm::quaternion::Euler(bm::math::radians(pitchDegrees), bm::math::radians(-30.0f), 0.0f);
}

// Starting always rewinds to startTime, even when the clock is already running. Stopping leaves
// elapsedTime and the current look as they are, but a later start does not resume from there.
void ChangeMaterialProperty::StartStopDayNightCycle(bool status) {
    if (status) elapsedTime = m_DayNightCycleInfo.startTime;
    startCycle = status;
}

// Leaves startCycle alone, so a running cycle goes straight on from zero.
void ChangeMaterialProperty::ResetDayNightCycle() {
    elapsedTime = 0.0f;
    if (material != nullptr) material->SetFloat(SkyMaterial::kBlendProperty, 0.0f);
}

void ChangeMaterialProperty::StartStopDayNightCycleOnServer(bool) { GetDayNightCycleInfo(); }

void ChangeMaterialProperty::GetDayNightCycleInfo() {
    const bm::CancellationToken alive = lifetime_.Token();
    CloudCodeUtils::GetDayNightCycleInfo([this, alive](std::optional<CloudCodeUtils::CloudCodeResponse_DayNightCycleInfo> info) {
        // Must come before any member is touched, since the answer can arrive after the behaviour
        // is gone.
        if (alive.IsCancelled()) return;
        // A failed request still starts the cycle, with start time 1620 and minute duration 60.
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
    // DataUpdated is left alone here: an answer the server loop has not consumed yet stays
    // pending; only the loop clears it, after copying the answer.
    const bm::CancellationToken alive = lifetime_.Token();
    CloudCodeUtils::GetServerGameConfig([this, alive](std::optional<CloudCodeUtils::CloudCodeResponse_ServerGameConfig> config) {
        if (alive.IsCancelled()) return;
        // A failed request leaves the last configuration and the DataUpdated flag untouched; a
        // newer answer replaces one that was not yet consumed.
        if (config) {
            m_GameConfigRef = std::move(*config);
            DataUpdated = true;
        }
        // The next request is scheduled from the answer to this one, so the 3 seconds count from
        // the answer and a slow reply delays the next poll. The chain ends once Instance is
        // cleared.
        if (Instance != nullptr) {
            bm::Tasks::Default().Delay(kConfigPollMilliseconds, [this] { GetServerGameConfigData(); }, alive);
        }
    });
}

}  // namespace game
