// The program's window and its OpenGL 3.3 core context (SDL2): resizing, fullscreen, vsync, the
// event pump and the frame bracket. Falls back to SDL's offscreen driver when no display answers.
#pragma once

#include <functional>
#include <memory>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace bm {

struct WindowSettings {
    std::string Title = "Brackmoor";
    int Width = 1280;
    int Height = 720;
    bool Resizable = true;
    bool Fullscreen = false;
    bool Vsync = true;
    bool Hidden = false;
};

struct WindowSize {
    int Width = 0;
    int Height = 0;
};

class Window {
public:
    using EventHandler = std::function<void(const SDL_Event&)>;

    // Null, with the reason logged, when no video driver gives a window with a GL 3.3 core context.
    static std::unique_ptr<Window> Create(const WindowSettings& settings);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Drains SDL's queue: notes close requests and size changes, then hands every event on.
    void PumpEvents(const EventHandler& handler = {});
    bool CloseRequested() const { return closeRequested_; }

    void SetFullscreen(bool fullscreen);
    void ToggleFullscreen() { SetFullscreen(!fullscreen_); }
    bool IsFullscreen() const { return fullscreen_; }
    // False when the driver refuses the swap interval; the previous one stays.
    bool SetVsync(bool enabled);
    bool Vsync() const { return vsync_; }

    // Makes the context current and returns the size to render at, in pixels.
    WindowSize BeginFrame();
    // Presents the frame.
    void EndFrame();

    WindowSize DrawableSize() const;
    const std::string& VideoDriver() const { return videoDriver_; }
    SDL_Window* Handle() const { return window_; }

private:
    Window() = default;

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool closeRequested_ = false;
    bool fullscreen_ = false;
    bool vsync_ = false;
    std::string videoDriver_;
};

}  // namespace bm
