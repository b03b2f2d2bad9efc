// The window's event pump, close requests, fullscreen and vsync switches.
#include "engine/render/Window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace bm {
namespace {

// Opens small real windows and checks how they handle events, mode switches, driver choice and a
// bad size. Each test creates its own window, and the first three skip when the machine can't
// provide one. State changes are followed by PumpEvents before they are checked, since SDL
// delivers them through its event queue.
TEST(Window, PumpHandsEveryEventOnAndNotesCloseRequests) {
    WindowSettings settings;
    settings.Width = 320;
    settings.Height = 200;
    const auto window = Window::Create(settings);
    if (!window) GTEST_SKIP() << "no window or GL 3.3 context on this machine";
    window->PumpEvents();  // what the system queued at creation

    SDL_Event user{};
    user.type = SDL_USEREVENT;
    user.user.code = 42;
    // SDL_PushEvent returns 1 when the event was queued; 0 means a filter dropped it and a
    // negative value an error.
    ASSERT_EQ(SDL_PushEvent(&user), 1);
    std::vector<int32_t> codes;
    // The system may queue events of its own at any time, so the callback keeps just the user
    // events.
    window->PumpEvents([&codes](const SDL_Event& e) {
        if (e.type == SDL_USEREVENT) codes.push_back(e.user.code);
    });
    EXPECT_EQ(codes, std::vector<int32_t>{42});
    EXPECT_FALSE(window->CloseRequested());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    // Pumped without a callback: the close request must be noted even when nobody listens.
    window->PumpEvents();
    EXPECT_TRUE(window->CloseRequested());
}

TEST(Window, SwitchesFullscreenAndVsyncAndKeepsAFrameSize) {
    WindowSettings settings;
    settings.Width = 320;
    settings.Height = 200;
    settings.Vsync = false;
    const auto window = Window::Create(settings);
    if (!window) GTEST_SKIP() << "no window or GL 3.3 context on this machine";
    EXPECT_FALSE(window->IsFullscreen());
    window->ToggleFullscreen();
    window->PumpEvents();
    EXPECT_TRUE(window->IsFullscreen());
    const WindowSize full = window->BeginFrame();
    EXPECT_GT(full.Width, 0);
    EXPECT_GT(full.Height, 0);
    window->EndFrame();
    window->ToggleFullscreen();
    window->PumpEvents();
    EXPECT_FALSE(window->IsFullscreen());
    // A driver may refuse swap intervals (Xvfb does); the flag then keeps its last accepted value.
    const bool before = window->Vsync();
    // Asking for the opposite of the current value makes an accepted change visible in the flag.
    if (window->SetVsync(!before)) {
        EXPECT_EQ(window->Vsync(), !before);
    } else {
        EXPECT_EQ(window->Vsync(), before);
    }
}

// Machines without a display server still get a context, through SDL's offscreen driver.
TEST(Window, OffscreenDriverNeedsNoDisplay) {
    const char* display = std::getenv("DISPLAY");
    // The text is copied because the pointer from getenv may become invalid once the environment
    // changes.
    const std::optional<std::string> savedDisplay = display ? std::optional<std::string>(display) : std::nullopt;
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    WindowSettings settings;
    settings.Width = 64;
    settings.Height = 48;
    auto window = Window::Create(settings);
    const std::string driver = window ? window->VideoDriver() : "";
    const WindowSize size = window ? window->BeginFrame() : WindowSize{};
    window.reset();
    unsetenv("SDL_VIDEODRIVER");
    // The environment is restored before the skip and the checks. GTEST_SKIP returns from the test
    // at once, and later tests in this process would otherwise find no display.
    if (savedDisplay) setenv("DISPLAY", savedDisplay->c_str(), 1);
    if (driver.empty()) GTEST_SKIP() << "SDL was built without the offscreen driver or EGL is missing";
    EXPECT_EQ(driver, "offscreen");
    EXPECT_EQ(size.Width, 64);
    EXPECT_EQ(size.Height, 48);
}

TEST(Window, RefusesAnUnusableSize) {
    WindowSettings settings;
    // One side of zero is enough for Create to return null; the height keeps its default.
    settings.Width = 0;
    EXPECT_EQ(Window::Create(settings), nullptr);
}

}  // namespace
}  // namespace bm
