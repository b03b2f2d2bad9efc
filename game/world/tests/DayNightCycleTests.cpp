// The day-night cycle: the phase table, the client's light and sky over a run of frames (the
// end-of-cycle crossing, a bad minute duration), the missing-material message, and the server
// configuration answer that waits for the server loop.
#include "engine/content/ContentLibrary.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Tasks.h"
#include "engine/scene/BehaviourRegistry.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "game/world/ChangeMaterialProperty.h"
#include "game/world/DayNightPhase.h"
#include "game/world/SceneLight.h"
#include "game/world/SkyMaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

namespace game {
namespace {

// Checks the day-night cycle at two levels. A table test calls the pure phase function directly,
// and the fixture tests run a small real scene where the component drives a light and a sky
// material frame by frame. In the scene tests the first frame runs the component's start step,
// StartStopDayNightCycle then sets the clock from m_DayNightCycleInfo, and later frames advance
// it. This colour serves both as the light's initial colour and as the expected day colour.
const bm::float4 kDay{1.0f, 0.9f, 0.8f, 1.0f};
const bm::float4 kBlack{0.0f, 0.0f, 0.0f, 1.0f};
// Passed to Evaluate as the light's current colour. It differs from day and black in red, green
// and blue, so a row expecting it proves that the phase leaves the colour alone.
const bm::float4 kSomeColor{0.3f, 0.2f, 0.1f, 1.0f};

void ExpectColor(const bm::float4& actual, const bm::float4& expected) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "channel " << i;
}

TEST(DayNightPhaseTest, EveryPhaseGivesItsColourPitchAndBlend) {
    struct Case {
        const char* name;
        float t;
        float minuteDuration;
        bm::float4 color;
        float pitch;
        float blend;
    };
    // Except past the end, the blend is (pitch + 90) / 360: at 1620 s, (76.5 + 90) / 360 = 0.4625.
    // The pitch climbs 0.15 degrees per second up to 600 s, 0.075 up to 3000 s, then 0.15 again,
    // so 1620 s gives (1620 - 600) * 0.075 = 76.5. With a 6 s minute, 162 s is the same 27th
    // minute and gives the same look.
    const Case cases[] = {
        {"defaults open in the day", 1620.0f, 60.0f, kSomeColor, 76.5f, 0.4625f},
        {"night at zero", 0.0f, 60.0f, kBlack, -90.0f, 0.0f},
        {"half through dawn", 150.0f, 60.0f, bm::math::lerp(kBlack, kDay, 0.5f), -67.5f, 0.0625f},
        {"morning start", 300.0f, 60.0f, kSomeColor, -45.0f, 0.125f},
        {"day start", 600.0f, 60.0f, kSomeColor, 0.0f, 0.25f},
        {"evening start", 3000.0f, 60.0f, kSomeColor, 180.0f, 0.75f},
        {"half through dusk", 3450.0f, 60.0f, bm::math::lerp(kDay, kBlack, 0.5f), 247.5f, 0.9375f},
        {"past the end", 3600.0f, 60.0f, kSomeColor, 0.0f, 0.0f},
        {"a shorter minute scales every phase", 162.0f, 6.0f, kSomeColor, 76.5f, 0.4625f},
        {"zero minute falls back to 60", 1620.0f, 0.0f, kSomeColor, 76.5f, 0.4625f},
        {"negative minute falls back to 60", 1620.0f, -5.0f, kSomeColor, 76.5f, 0.4625f},
        {"NaN minute falls back to 60", 1620.0f, std::numeric_limits<float>::quiet_NaN(), kSomeColor, 76.5f, 0.4625f},
        {"infinite minute falls back to 60", 1620.0f, std::numeric_limits<float>::infinity(), kSomeColor, 76.5f, 0.4625f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DayNightLook look = DayNightPhase::Evaluate(c.t, c.minuteDuration, kDay, kSomeColor);
        ExpectColor(look.LightColor, c.color);
        EXPECT_NEAR(look.SunPitchDegrees, c.pitch, 1e-3f);
        EXPECT_NEAR(look.SkyBlend, c.blend, 1e-5f);
    }
}

class DayNightCycleTest : public testing::Test {
protected:
    // The light gets its colour before any frame runs, because the cycle copies that colour as its
    // day colour when it starts.
    DayNightCycleTest() : library(std::filesystem::temp_directory_path()) {
        scenes = std::make_unique<bm::SceneManager>(library, registry);
        scenes->CreateScene("Map");
        light = &scenes->CreateObject(ChangeMaterialProperty::kDirectionalLightName).AddBehaviour<SceneLight>();
        light->color = kDay;
        sky = &scenes->CreateObject("Sky").AddBehaviour<SkyMaterial>();
        cycle = &scenes->CreateObject("DayNightCycle").AddBehaviour<ChangeMaterialProperty>();
    }
    // Instance is static and would otherwise still point at this test's component after the scene
    // is gone. The body runs before the members are destroyed.
    ~DayNightCycleTest() override { ChangeMaterialProperty::Instance = nullptr; }

    // The time is set before the scene updates so that the components see this frame's delta. A
    // delta of 0 applies the current clock without advancing it, which lets a test check the look
    // at an exact second.
    void Frame(float deltaTime) {
        time += deltaTime;
        scenes->SetFrameTime(time, deltaTime);
        scenes->ProcessSceneOperations();
        scenes->Update();
        scenes->LateUpdate();
    }
    float Pitch() const { return bm::math::degrees(bm::math::ToEuler(light->Object().LocalRotation()).x); }

    bm::ContentLibrary library;
    bm::BehaviourRegistry registry;
    // Declared after the library and the registry it is built from, so it is destroyed before
    // them.
    std::unique_ptr<bm::SceneManager> scenes;
    SceneLight* light = nullptr;
    SkyMaterial* sky = nullptr;
    ChangeMaterialProperty* cycle = nullptr;
    double time = 0.0;
};

TEST_F(DayNightCycleTest, ClientTurnsTheLightAndBlendsTheSkyThenStartsANewDawnAfterTheEnd) {
    cycle->material = sky;
    Frame(0.0f);  // Start finds the light and keeps its colour as the day colour
    ASSERT_EQ(cycle->directionLightRef, light);
    ExpectColor(cycle->directionLightColor, kDay);

    cycle->m_DayNightCycleInfo = {1620.0f, 60.0f};
    cycle->StartStopDayNightCycle(true);
    Frame(0.0f);
    EXPECT_NEAR(sky->GetFloat(SkyMaterial::kBlendProperty), 0.4625f, 1e-5f);
    EXPECT_NEAR(Pitch(), 76.5f, 1e-2f);

    // One frame past 60·D: pitch 0 and blend 0 on that frame, the clock back at 0.
    cycle->elapsedTime = 3599.5f;
    Frame(1.0f);
    EXPECT_NEAR(Pitch(), 0.0f, 1e-3f);
    EXPECT_EQ(sky->GetFloat(SkyMaterial::kBlendProperty), 0.0f);
    EXPECT_EQ(cycle->elapsedTime, 0.0f);
    Frame(0.0f);
    EXPECT_NEAR(Pitch(), -90.0f, 1e-2f);
    ExpectColor(light->color, kBlack);

    // A server clock of 0 in a join acceptance starts at full night; a bad minute divides safely.
    cycle->m_DayNightCycleInfo = {0.0f, 0.0f};
    cycle->StartStopDayNightCycle(true);
    Frame(0.0f);
    ExpectColor(light->color, kBlack);
    EXPECT_TRUE(std::isfinite(sky->GetFloat(SkyMaterial::kBlendProperty)));
    EXPECT_EQ(sky->GetFloat(SkyMaterial::kBlendProperty), 0.0f);
}

TEST_F(DayNightCycleTest, StoppedCycleMovesNothingAndAMissingMaterialIsReportedOnce) {
    const bm::LogCapture log;
    Frame(0.0f);
    cycle->StartStopDayNightCycle(true);
    const bm::quaternion before = light->Object().LocalRotation();
    // Five frames with the cycle running would give five messages if the report were made each
    // frame. The clock must also stand still, not just the light.
    for (int i = 0; i < 5; ++i) Frame(0.1f);
    EXPECT_EQ(log.Count("Material reference is missing."), 1u);
    EXPECT_EQ(light->Object().LocalRotation().value, before.value);
    EXPECT_EQ(cycle->elapsedTime, cycle->m_DayNightCycleInfo.startTime);

    // With the material now present, only the stop can explain a clock that does not move.
    cycle->material = sky;
    cycle->StartStopDayNightCycle(false);
    Frame(1.0f);
    EXPECT_EQ(cycle->elapsedTime, cycle->m_DayNightCycleInfo.startTime);
}

TEST_F(DayNightCycleTest, WithoutADirectionalLightTheErrorIsLoggedAndNothingMoves) {
    const bm::LogCapture log;
    // The light is destroyed and flushed before the first frame, so the cycle's start finds none.
    // The fixture's light pointer must not be used from here on.
    scenes->Destroy(light->Object());
    scenes->FlushDestroyed();
    // The material is set so that the missing light is the only thing holding the cycle back.
    cycle->material = sky;
    Frame(0.0f);  // starts without a light to find
    cycle->StartStopDayNightCycle(true);
    scenes->CreateScene("Other");  // a load notification with no light anywhere
    scenes->SceneLoaded().Invoke(*scenes->GetScene("Other"), bm::LoadSceneMode::Additive);
    Frame(1.0f);
    EXPECT_TRUE(log.Contains("Directional light not found in the loaded scene."));
    EXPECT_EQ(cycle->directionLightRef, nullptr);
    EXPECT_EQ(cycle->elapsedTime, cycle->m_DayNightCycleInfo.startTime);
}

TEST_F(DayNightCycleTest, AnUnconsumedConfigurationWaitsThroughTheNextRequest) {
    // The flag and the count stand for a configuration that has arrived but not been consumed. No
    // frame runs in this test, so nothing else gets a chance to consume it.
    cycle->DataUpdated = true;
    cycle->m_GameConfigRef.maxBotCount = 3;
    cycle->GetServerGameConfigData();  // not signed in: the answer is empty
    // Draining repeatedly gives an answer that takes several task hops time to arrive. Even then
    // it must not clear the flag or overwrite the stored count.
    for (int i = 0; i < 20; ++i) bm::Tasks::Default().Drain();
    EXPECT_TRUE(cycle->DataUpdated);
    EXPECT_EQ(cycle->m_GameConfigRef.maxBotCount, 3);
}

}  // namespace
}  // namespace game
