// The screen effects driven frame by frame: the vignette's alpha pulse and its own material, and
// the shield's dissolve and switch traces with presses ignored while one plays.
#include "engine/content/ContentLibrary.h"
#include "engine/core/LogCapture.h"
#include "engine/input/InputDevices.h"
#include "engine/render/MaterialProperties.h"
#include "engine/scene/BehaviourRegistry.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/UIImage.h"
#include "game/world/client/ShieldDissolve.h"
#include "game/world/client/VignettePulse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace game {
namespace {

class ScreenEffectsTest : public testing::Test {
protected:
    ScreenEffectsTest() : library(std::filesystem::temp_directory_path()) {
        scenes = std::make_unique<bm::SceneManager>(library, registry);
        scenes->CreateScene("Effects");
    }
    void Frame(float deltaTime) {
        time += deltaTime;
        scenes->SetFrameTime(time, deltaTime);
        scenes->ProcessSceneOperations();
        scenes->Update();
        scenes->LateUpdate();
        devices.EndFrame();
    }

    bm::ContentLibrary library;
    bm::BehaviourRegistry registry;
    std::unique_ptr<bm::SceneManager> scenes;
    bm::InputDevices devices;
    double time = 0.0;
};

TEST_F(ScreenEffectsTest, VignetteAlphaRepeatsEveryTurnWithinItsBoundsOnAMaterialOfItsOwn) {
    bm::SceneObject& object = scenes->CreateObject("Vignette");
    bm::UIImage& image = object.AddBehaviour<bm::UIImage>();
    const std::shared_ptr<bm::Material> shared = image.material;
    shared->BaseColor = {0.2f, 0.3f, 0.4f, 1.0f};
    VignettePulse& pulse = object.AddBehaviour<VignettePulse>();
    pulse.pulseEffect = true;

    // 628 frames of 2π/628 s make one turn at pulseSpeed 1 (6.28 s).
    constexpr int kFramesPerTurn = 628;
    const float step = bm::math::TAU / kFramesPerTurn;
    std::vector<float> alphas;
    for (int i = 0; i < 2 * kFramesPerTurn; ++i) {
        Frame(step);
        alphas.push_back(image.material->BaseColor.a);
    }
    ASSERT_NE(image.material, shared);
    EXPECT_EQ(image.material, pulse.material);
    EXPECT_EQ(shared->BaseColor.a, 1.0f);  // other images keep the shared material as it was
    EXPECT_EQ(image.material->BaseColor.r, 0.2f);
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int i = 0; i < kFramesPerTurn; ++i) {
        EXPECT_NEAR(alphas[size_t(i)], alphas[size_t(i + kFramesPerTurn)], 1e-4f) << "frame " << i;
        lowest = std::min(lowest, alphas[size_t(i)]);
        highest = std::max(highest, alphas[size_t(i)]);
    }
    EXPECT_NEAR(lowest, 0.1f, 1e-4f);
    EXPECT_NEAR(highest, 0.9f, 1e-4f);
    EXPECT_NEAR(alphas[0], VignettePulse::Alpha(step, 0.1f, 0.9f), 1e-6f);  // one step on the first frame

    // Clearing the flag stops the pulse where it is; setting it again resumes from a fresh phase.
    pulse.pulseEffect = false;
    Frame(step);
    const float held = image.material->BaseColor.a;
    Frame(1.0f);
    EXPECT_EQ(image.material->BaseColor.a, held);
    EXPECT_FALSE(pulse.pulseCoroutine.has_value());
    pulse.pulseEffect = true;
    Frame(step);
    EXPECT_NEAR(image.material->BaseColor.a, VignettePulse::Alpha(step, 0.1f, 0.9f), 1e-6f);
}

TEST_F(ScreenEffectsTest, VignetteWithoutAnImageRunsWithoutAMaterial) {
    VignettePulse& pulse = scenes->CreateObject("Bare").AddBehaviour<VignettePulse>();
    pulse.pulseEffect = true;
    Frame(0.1f);
    EXPECT_TRUE(pulse.pulseCoroutine.has_value());
    EXPECT_EQ(pulse.material, nullptr);
}

class ShieldDissolveTest : public ScreenEffectsTest {
protected:
    ShieldDissolveTest() {
        dissolveVfx = &scenes->CreateObject("DissolveVFX");
        switchVfx = &scenes->CreateObject("RightClickVFX");
        shield = &scenes->CreateObject("Shield").AddBehaviour<ShieldDissolve>();
        shield->shieldMaterial = &material;
        shield->dissolveVFX = dissolveVfx;
        shield->rightClickVFX = switchVfx;
        shield->SetPointer(&devices);
        devices.AttachMouse();
        Frame(kStep);  // Start: rest values, both effects hidden
    }
    float Get(bm::PropertyId id) const { return material.Defaults.GetFloat(id, -1.0f); }
    void Click(bm::MouseButton button) {
        devices.SetMouseButton(button, true);
        devices.SetMouseButton(button, false);  // pressed and released within the frame still counts
    }

    // Binary fractions keep the traces exact.
    static constexpr float kStep = 1.0f / 32.0f;
    bm::Material material;
    bm::SceneObject* dissolveVfx = nullptr;
    bm::SceneObject* switchVfx = nullptr;
    ShieldDissolve* shield = nullptr;
};

TEST_F(ShieldDissolveTest, DissolveHoldsTwoSecondsThenFadesBackAndIgnoresPresses) {
    EXPECT_EQ(Get(bm::MaterialProperty::Desolve), 0.0f);
    EXPECT_EQ(Get(bm::MaterialProperty::Fade), 5.0f);
    EXPECT_EQ(Get(bm::MaterialProperty::Size), 0.005f);
    EXPECT_EQ(Get(bm::MaterialProperty::Switch), 0.0f);
    EXPECT_FALSE(dissolveVfx->ActiveSelf());
    EXPECT_FALSE(switchVfx->ActiveSelf());

    Click(bm::MouseButton::Left);
    Click(bm::MouseButton::Right);  // the same frame: the primary press wins
    Frame(kStep);
    EXPECT_TRUE(shield->isDissolving);
    EXPECT_TRUE(dissolveVfx->ActiveSelf());
    EXPECT_EQ(Get(bm::MaterialProperty::Switch), 0.0f);

    // Held at 1 for 2 s (64 frames), presses of either button ignored meanwhile.
    for (int i = 0; i < 63; ++i) {
        if (i % 10 == 0) Click(i % 20 == 0 ? bm::MouseButton::Left : bm::MouseButton::Right);
        Frame(kStep);
        ASSERT_EQ(Get(bm::MaterialProperty::Desolve), 1.0f) << "frame " << i;
    }
    EXPECT_EQ(Get(bm::MaterialProperty::Switch), 0.0f);
    // Then lowered by the frame time each frame: 1 s at this step is 32 frames, the last writes 0.
    std::vector<float> trace;
    for (int i = 0; i < 33; ++i) {
        Frame(kStep);
        trace.push_back(Get(bm::MaterialProperty::Desolve));
    }
    for (size_t i = 0; i + 1 < trace.size(); ++i) EXPECT_EQ(trace[i], 1.0f - float(i + 1) * kStep) << "frame " << i;
    EXPECT_EQ(trace.back(), 0.0f);
    EXPECT_FALSE(shield->isDissolving);
    EXPECT_FALSE(dissolveVfx->ActiveSelf());

    Click(bm::MouseButton::Left);  // free again
    Frame(kStep);
    EXPECT_TRUE(shield->isDissolving);
}

TEST_F(ShieldDissolveTest, SwitchBlendsForATenthThenShowsItsEffectAndRestores) {
    Click(bm::MouseButton::Right);
    Frame(kStep);
    struct Value {
        float size, fade, desolve;
    };
    // b = elapsed / 0.1 at 0, 1/32, 2/32 and 3/32 s.
    std::vector<Value> trace{{Get(bm::MaterialProperty::Size), Get(bm::MaterialProperty::Fade), Get(bm::MaterialProperty::Desolve)}};
    EXPECT_EQ(Get(bm::MaterialProperty::Switch), 1.0f);
    for (int i = 0; i < 3; ++i) {
        Frame(kStep);
        trace.push_back({Get(bm::MaterialProperty::Size), Get(bm::MaterialProperty::Fade), Get(bm::MaterialProperty::Desolve)});
    }
    for (size_t i = 0; i < trace.size(); ++i) {
        const float b = float(i) * kStep / 0.1f;
        EXPECT_NEAR(trace[i].size, 0.005f + (0.1f - 0.005f) * b, 1e-6f) << "frame " << i;
        EXPECT_NEAR(trace[i].fade, 5.0f + (2.0f - 5.0f) * b, 1e-6f) << "frame " << i;
        EXPECT_NEAR(trace[i].desolve, 1.0f - b, 1e-6f) << "frame " << i;
    }
    Frame(kStep);  // the blend is over: dissolve 0, size and fade back at rest, the switch still on
    EXPECT_EQ(Get(bm::MaterialProperty::Desolve), 0.0f);
    EXPECT_EQ(Get(bm::MaterialProperty::Size), 0.005f);
    EXPECT_EQ(Get(bm::MaterialProperty::Fade), 5.0f);
    EXPECT_EQ(Get(bm::MaterialProperty::Switch), 1.0f);
    EXPECT_FALSE(switchVfx->ActiveSelf());

    // A 0.1 s pause (4 frames), then the effect object for rightClickVFXDuration (1 s, 32 frames).
    int shownFrames = 0;
    for (int i = 0; i < 60 && shield->isDissolving; ++i) {
        Click(bm::MouseButton::Left);  // ignored throughout
        Frame(kStep);
        if (switchVfx->ActiveSelf()) ++shownFrames;
        EXPECT_FALSE(dissolveVfx->ActiveSelf());
    }
    EXPECT_FALSE(shield->isDissolving);
    EXPECT_EQ(shownFrames, 32);  // from the pause's last frame through the 31 after; hidden on the 32nd
    EXPECT_FALSE(switchVfx->ActiveSelf());
    EXPECT_EQ(Get(bm::MaterialProperty::Switch), 0.0f);
    EXPECT_EQ(Get(bm::MaterialProperty::Desolve), 0.0f);
}

TEST(ShieldDissolveSetupTest, MissingPiecesAreReportedAndTheSwitchStillFinishes) {
    bm::ContentLibrary library(std::filesystem::temp_directory_path());
    bm::BehaviourRegistry registry;
    bm::SceneManager scenes(library, registry);
    scenes.CreateScene("Effects");
    bm::InputDevices devices;
    devices.AttachMouse();
    ShieldDissolve& shield = scenes.CreateObject("Shield").AddBehaviour<ShieldDissolve>();
    shield.SetPointer(&devices);
    const bm::LogCapture log;
    double time = 0.0;
    const auto frame = [&] {
        time += 0.05;
        scenes.SetFrameTime(time, 0.05f);
        scenes.Update();
        devices.EndFrame();
    };
    frame();
    EXPECT_TRUE(log.Contains("Shield material not assigned."));
    EXPECT_TRUE(log.Contains("Dissolve VFX not assigned."));
    EXPECT_TRUE(log.Contains("Right-click VFX not assigned."));
    devices.SetMouseButton(bm::MouseButton::Right, true);
    frame();
    EXPECT_TRUE(shield.isDissolving);
    for (int i = 0; i < 10; ++i) frame();  // blend and pause; no effect object to show
    EXPECT_FALSE(shield.isDissolving);
}

}  // namespace
}  // namespace game
