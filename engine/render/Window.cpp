// SDL2 window and GL context creation, with the offscreen driver as the headless fallback.
#include "engine/render/Window.h"

#include "engine/core/Log.h"

#define SDL_MAIN_HANDLED
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <vector>

namespace bm {

namespace {

// Opens an SDL window with an OpenGL context, then serves its events and frames. Window::Create
// goes through the video drivers and TryCreate attempts one of them, leaving both pointers null
// and the reason in error when it fails. A finished Window holds one reference on SDL's video
// subsystem, which its destructor gives back; a failed attempt gives its own back in Create. Each
// frame is drawn between BeginFrame, which makes the context current, and EndFrame.
bool TryCreate(const WindowSettings& settings, SDL_Window*& window, SDL_GLContext& context, std::string& error) {
    // The attributes must be set before SDL_CreateWindow, because the window's pixel format is
    // chosen there.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (settings.Resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (settings.Fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    flags |= settings.Hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    window = SDL_CreateWindow(settings.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, settings.Width,
                              settings.Height, flags);
    if (!window) {
        error = SDL_GetError();
        return false;
    }
    context = SDL_GL_CreateContext(window);
    if (!context) {
        error = SDL_GetError();
        SDL_DestroyWindow(window);
        window = nullptr;
        return false;
    }
    // epoxy reports ten times the major version plus the minor, so 3.3 is 33. It asks the current
    // context, which SDL_GL_CreateContext has just set.
    if (epoxy_gl_version() < 33) {
        error = "OpenGL 3.3 is not available";
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        window = nullptr;
        context = nullptr;
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<Window> Window::Create(const WindowSettings& settings) {
    if (settings.Width <= 0 || settings.Height <= 0) {
        Log::Error("[Render] Window size {0}x{1} is not usable", settings.Width, settings.Height);
        return nullptr;
    }
    // The driver the environment or SDL picks first; if that gives nothing and no driver was
    // forced, the offscreen one (EGL), which needs no display server.
    std::vector<const char*> drivers{nullptr};
    // A variable that is set but empty also counts as forced, since getenv then returns a non-null
    // pointer.
    if (!std::getenv("SDL_VIDEODRIVER")) drivers.push_back("offscreen");
    std::string error;
    for (const char* driver : drivers) {
        // SDL reads the hint while the video subsystem starts, so it has to be set before the call
        // below. The null entry leaves the choice to SDL.
        if (driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            // A failed start holds no reference, so there is nothing to quit here.
            continue;
        }
        SDL_Window* window = nullptr;
        SDL_GLContext context = nullptr;
        if (TryCreate(settings, window, context, error)) {
            // The constructor is private, which rules out std::make_unique.
            std::unique_ptr<Window> w(new Window());
            w->window_ = window;
            w->context_ = context;
            w->fullscreen_ = settings.Fullscreen;
            // The driver name can be null, and a std::string must not be built from a null
            // pointer.
            w->videoDriver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
            // When vsync is wanted but refused, it is turned off explicitly, so that the interval
            // and vsync_ agree if the driver accepts that.
            if (!w->SetVsync(settings.Vsync) && settings.Vsync) w->SetVsync(false);
            Log::Info("[Render] Window {0}x{1} on {2}, {3}", settings.Width, settings.Height, w->videoDriver_,
                      reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
            return w;
        }
        // Balances the start above, so the next driver gets a fresh one.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
    Log::Error("[Render] No window could be created: {0}", error);
    return nullptr;
}

// The context goes before the window it was made for, and the video subsystem last.
Window::~Window() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::PumpEvents(const EventHandler& handler) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) closeRequested_ = true;
        // The window check keeps the closing of some other SDL window from ending this one.
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
            event.window.windowID == SDL_GetWindowID(window_)) {
            closeRequested_ = true;
        }
        // Calling an empty std::function throws, and the handler is empty by default.
        if (handler) handler(event);
    }
}

void Window::SetFullscreen(bool fullscreen) {
    if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Warning("[Render] Fullscreen switch refused: {0}", SDL_GetError());
        return;
    }
    // Reached only after SDL accepts the switch, so ToggleFullscreen starts from the real state.
    fullscreen_ = fullscreen;
}

// The swap interval belongs to the current context, so this window's context must be current on
// the calling thread.
bool Window::SetVsync(bool enabled) {
    if (SDL_GL_SetSwapInterval(enabled ? 1 : 0) != 0) {
        Log::Warning("[Render] Vsync {0} refused: {1}", enabled ? "on" : "off", SDL_GetError());
        return false;
    }
    vsync_ = enabled;
    return true;
}

// Asked anew on each call, so a resize shows up at the next BeginFrame.
WindowSize Window::DrawableSize() const {
    WindowSize size;
    SDL_GL_GetDrawableSize(window_, &size.Width, &size.Height);
    return size;
}

WindowSize Window::BeginFrame() {
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    return DrawableSize();
}

void Window::EndFrame() {
    SDL_GL_SwapWindow(window_);
}

}  // namespace bm
