// SDL events through the SDL source into the gameplay map, under SDL's dummy video driver.
#include "engine/input/SdlInputSource.h"

#include "InputTestSupport.h"

#include <SDL.h>

#include <cstdlib>

namespace bm::testing {
namespace {

// Feeds SDL events to the source and reads the result from the actions of the gameplay asset.
// HandleEvent passes input into the system, and Frame() runs the update after which the actions
// show it, so values are read after a Frame(). Two tests build their events by hand, while the
// controller test lets SDL produce them and collects them with PumpSdl().
class SdlInputSourceTest : public ::testing::Test {
protected:
    // The driver variable must be set before SDL_Init, which reads it when it starts the video
    // subsystem.
    static void SetUpTestSuite() {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    SdlInputSourceTest() : source(system), asset(system, ReadContent("input/FPSInputActions.json")) {
        asset.Enable();
    }

    void Frame() { system.Update(time += 1.0 / 60.0); }
    void PumpSdl() {
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PollEvent(&event)) source.HandleEvent(event);
    }
    InputAction& Action(const char* name) { return *asset.FindAction(name, true); }

    // Members are built in this order and destroyed in reverse, so the system outlives the source
    // and the asset that were constructed with it.
    InputSystem system;
    SdlInputSource source;
    InputActionAsset asset;
    double time = 0.0;
};

TEST_F(SdlInputSourceTest, KeysByScancodeMouseMotionAndWheel) {
    ASSERT_TRUE(source.Initialized());
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_SPACE;
    EXPECT_TRUE(source.HandleEvent(event));
    // SDL_Event is a union, so it is cleared between kinds lest bytes of the key event be read as
    // motion fields.
    event = {};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = 20;
    event.motion.yrel = 10;  // SDL's y grows downward
    source.HandleEvent(event);
    event = {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = 1;
    event.wheel.preciseY = 1.0f;
    source.HandleEvent(event);
    Frame();
    EXPECT_TRUE(Action("Jump").IsPressed());
    // Motion is scaled by 0.05 and y is flipped: 20 * 0.05 = 1 and 10 * -0.05 = -0.5.
    EXPECT_EQ(Action("LookDelta").ReadValue<float2>(), float2(1.0f, -0.5f));
    EXPECT_FLOAT_EQ(Action("Scroll").ReadValue<float>(), -12.0f);

    event = {};
    event.type = SDL_WINDOWEVENT;
    EXPECT_FALSE(source.HandleEvent(event));
}

TEST_F(SdlInputSourceTest, FingersBecomeTouchesOfOneTouchscreen) {
    // SDL gives finger positions as fractions of the surface, so pixels need its size. The move of
    // 0.02 becomes 0.02 * 1000 = 20 across, and -0.02 in y becomes 0.02 * 500 = 10 upward.
    source.SetTouchSurfaceSize(float2(1000.0f, 500.0f));
    SDL_Event event{};
    event.type = SDL_FINGERDOWN;
    event.tfinger.touchId = 5;
    event.tfinger.fingerId = 1;
    event.tfinger.x = 0.5f;
    event.tfinger.y = 0.5f;
    source.HandleEvent(event);
    Frame();
    // The event is not cleared here: the touch and finger ids must stay the same for the motion to
    // continue this touch.
    event.type = SDL_FINGERMOTION;
    event.tfinger.x = 0.52f;
    event.tfinger.y = 0.48f;
    source.HandleEvent(event);
    Frame();
    ASSERT_EQ(system.Devices().TouchscreenStates().size(), 1u);
    const float2 delta = Action("LookDelta").ReadValue<float2>();
    EXPECT_NEAR(delta.x, 20.0f, 1e-3f);
    EXPECT_NEAR(delta.y, 10.0f, 1e-3f);
}

TEST_F(SdlInputSourceTest, AVirtualControllerComesAndGoesWithItsButtonsByPosition) {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    PumpSdl();
    ASSERT_EQ(system.Devices().Gamepads().size(), 1u);
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr);

    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed away
    // Virtual button and axis values turn into events only when SDL updates its joysticks, which
    // pumping does. Frame() then brings them to the actions.
    PumpSdl();
    Frame();
    EXPECT_TRUE(Action("Jump").IsPressed());
    EXPECT_TRUE(Action("Shoot").IsPressed());
    EXPECT_NEAR(Action("Move").ReadValue<float2>().y, 1.0f, 1e-4f);

    const InputDeviceId pad = system.Devices().Gamepads()[0].id;
    // Whether a virtual joystick can rumble depends on SDL, so the result is compared with SDL's
    // own answer.
    EXPECT_EQ(system.Rumble(pad, 0.5f, 0.5f, 0.1f), SDL_JoystickHasRumble(joystick) == SDL_TRUE);
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    // The removal arrives as an event, and the gamepad list changes as it is handled, without a
    // Frame().
    PumpSdl();
    EXPECT_TRUE(system.Devices().Gamepads().empty());
}

}  // namespace
}  // namespace bm::testing
