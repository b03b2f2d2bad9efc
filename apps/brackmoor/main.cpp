// brackmoor: the player's program, as client or as client and server in one process. It opens a
// window and shows its worlds (headless with "--headless", without a display, or with
// "--enable-thin-clients N", which runs N thin clients instead of the game).
#include "engine/core/CommandLine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/input/InputSystem.h"
#include "engine/input/SdlInputSource.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "game/player/client/MainGameObjectCamera.h"
#include "game/startup/CommandLineConfig.h"
#include "game/startup/GameProgram.h"
#include "game/startup/NetCodeBootstrap.h"
#include "game/startup/client/ClientAudio.h"
#include "game/startup/client/ClientProgramRegistration.h"
#include "game/startup/client/ClientRunOptions.h"
#include "game/startup/client/ClientSceneServices.h"
#include "game/startup/client/DirectMatch.h"
#include "game/startup/client/GameRenderer.h"
#include "game/ui/PlayerInputHandler.h"
#include "game/world/BuildSceneList.h"
#include "game/world/client/LightingSceneCatalog.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

void PrintUsage() {
    std::printf(
        "usage: brackmoor [options]\n"
        "  --host PORT              host a match on PORT: client and server in one process\n"
        "  --join ADDRESS:PORT      join the server at ADDRESS:PORT\n"
        "  --map NAME               the map to host or join (default: the game-service resource's)\n"
        "  --bots N                 bots in a hosted match (0 to 15, default 0)\n"
        "  --spectator              join as a spectator\n"
        "  --look N                 the character look to play (0 to 14, default 0)\n"
        "  --name NAME              the player's name (default Player)\n"
        "  --screenshot-after N     write a screenshot of frame N (F12 writes one at any time)\n"
        "  --screenshot-every N     write a screenshot every N frames (from frame N, or from --screenshot-after's),\n"
        "                           numbered beside the screenshot path: FILE-000360.png\n"
        "  --screenshot-path FILE   where that screenshot goes (default brackmoor-screenshot.png)\n"
        "  --quit-after N           stop after N frames\n"
        "  --headless               run without a window\n"
        "  --enable-thin-clients N  run N thin clients (headless players that send input) instead of the game\n"
        "  --connect-port N         the port thin clients connect to (default %u)\n"
        "  --help                   print this and exit\n"
        "keys: F11 fullscreen, F12 screenshot, Escape quits\n",
        static_cast<unsigned>(game::NetCodeBootstrap::kDefaultServerPort));
}

// Skips the program name at index 0. The empty check matters because stepping past the start of an
// empty list would go beyond its end.
bool AskedForHelp(const std::vector<std::string>& arguments) {
    const auto from = arguments.begin() + (arguments.empty() ? 0 : 1);
    return std::find(from, arguments.end(), "--help") != arguments.end() || std::find(from, arguments.end(), "-h") != arguments.end();
}

// Tests only for the presence of the option; the count that follows it is not looked at here.
bool AsksForThinClients(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--enable-thin-clients") != arguments.end();
}

volatile std::sig_atomic_t stopSignal = 0;
void OnStopSignal(int signal) { stopSignal = signal; }

// Falls back to the default port both when the option is absent and when its value is bad, but
// only a bad value logs an error.
uint16_t ConnectPort(const std::vector<std::string>& arguments) {
    const auto option = std::find(arguments.begin(), arguments.end(), "--connect-port");
    if (option == arguments.end()) return game::NetCodeBootstrap::kDefaultServerPort;
    // The option may be the last argument, and then there is no value to read and control falls
    // through to the error.
    if (option + 1 != arguments.end()) {
        const std::string& text = *(option + 1);
        uint16_t port = 0;
        const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), port);
        // The whole text must be a number that fits 16 bits. "7000" passes; "7000x" leaves a
        // character unread, "70000" is out of range, "-1" does not parse as unsigned, and "0"
        // parses but is refused.
        if (error == std::errc() && at == text.data() + text.size() && port != 0) return port;
    }
    bm::Log::Error("[CLI] '--connect-port' needs a port from 1 to 65535; using {0}", game::NetCodeBootstrap::kDefaultServerPort);
    return game::NetCodeBootstrap::kDefaultServerPort;
}

}  // namespace

int main(int argc, char** argv) {
    bm::CommandLine::Set(argc, argv);
    const std::vector<std::string> arguments = bm::CommandLine::Get();
    if (AskedForHelp(arguments)) {
        PrintUsage();
        return 0;
    }
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    const game::ClientRunOptions options = game::ClientRunOptions::Parse(arguments);
    const std::filesystem::path contentRoot = bm::Resources::FindContentRoot();
    std::unique_ptr<game::GameRenderer> renderer;
    // Thin clients and headless runs never try to open a window. A failed attempt leaves the
    // renderer null, and the rest of the function tests that pointer rather than the options.
    if (!options.Headless && !AsksForThinClients(arguments)) {
        renderer = game::GameRenderer::Create(bm::WindowSettings{}, contentRoot);
        if (!renderer) bm::Log::Warning("[Client] No window could be opened; running headless");
    }
    // Derived from the renderer, not from the option, so a window that could not be opened counts
    // as headless too. It is set before the audio and the program are constructed; the audio's
    // driver is chosen from it.
    game::CommandLineConfig::RunsHeadless = renderer == nullptr;

    // Headless, sound goes to SDL's dummy driver; the managers exist all the same. Made before the
    // program and gone after it, as the managers' sources belong to its mixer.
    game::ClientAudio audio(contentRoot, game::CommandLineConfig::RunsHeadless ? "dummy" : "");
    game::GameProgram program(contentRoot, &game::RegisterClientProgramSystems, &game::RegisterClientProgramContent);
    audio.CreateManagers(program.Scenes());
    // The render environment's lighting scenes are the build's scenes by index.
    std::unique_ptr<game::SceneManagerLightingScenes> lightingScenes;
    if (renderer) {
        renderer->SetScenes(&program.Scenes());
        // Holds on to the program's scenes, and being declared after the program it is destroyed
        // before it.
        lightingScenes = std::make_unique<game::SceneManagerLightingScenes>(
            program.Scenes(), game::BuildSceneList::Load(bm::Resources(contentRoot)).Scenes());
    }
    // The port and the play type go into the bootstrap before the program starts.
    program.Bootstrap().AutoConnectPort = ConnectPort(arguments);
    // A host port asks for client and server in one process, and a match without one asks for a
    // client alone. When no match was requested, the play type stays as the bootstrap had it.
    if (options.PlaysAMatch()) program.Bootstrap().RequestedPlayType = options.HostPort
                                                                        ? bm::ClientServerBootstrap::PlayType::ClientAndServer
                                                                        : bm::ClientServerBootstrap::PlayType::Client;
    // A windowed player plays with keyboard, mouse and pads: SDL's events feed the action engine,
    // whose gameplay actions the local input system reads through the HUD owner.
    bm::InputSystem input;
    // Declared outside the window check because the hooks below capture these locals by reference
    // and run until the loop ends. Headless, this pointer stays null.
    std::unique_ptr<bm::SdlInputSource> devices;
    game::PlayerInputHandler hud;
    if (renderer) {
        devices = std::make_unique<bm::SdlInputSource>(input);
        hud.CreateInputActions(input);
        hud.Awake();
        input.SetCursorLocked(true);
    }
    program.Start();

    if (renderer) {
        // The rendering camera, which the main camera update moves.
        bm::SceneObject& cameraObject = program.Scenes().CreateObject("Main Camera");
        program.Scenes().DontDestroyOnLoad(cameraObject);
        cameraObject.SetLocalPosition({0.0f, 12.0f, -20.0f});
        cameraObject.SetLocalRotation(bm::quaternion::RotateX(bm::math::radians(25.0f)));
        // Wide enough that a spectator's view from above still shows the sky over the map.
        cameraObject.AddBehaviour<game::MainGameObjectCamera>().camera.VerticalFieldOfView = 70.0f;
    }

    // Constructed once the program has started, and then advanced from the platform hook on every
    // call, with or without a window.
    game::DirectMatch match(options);
    const auto startedAt = std::chrono::steady_clock::now();
    // Set by Escape or by closing the window, and read by the loop's condition, so the hook can
    // ask for a stop without leaving the loop itself.
    bool quit = false;
    bool screenshotRequested = false;
    int screenshotCount = 0;
    // The order matters here: window events reach the device source first, then the action engine
    // updates from them, and only then are the devices handed to the scene services. Updating
    // before pumping would leave this frame's events to the next one.
    program.Loop().SetPlatformEventsHook([&] {
        match.Update();
        if (!renderer) return;
        renderer->GetWindow().PumpEvents([&](const SDL_Event& event) {
            // Devices see every event, including key repeats and releases; the filter on the next
            // line applies only to the program's own keys.
            if (devices) devices->HandleEvent(event);
            // Ignores the repeats sent while a key is held, which would otherwise flip fullscreen
            // back and forth as long as F11 stayed down.
            if (event.type != SDL_KEYDOWN || event.key.repeat != 0) return;
            // Only a note for the render hook, which picks the file name and passes it along with
            // the next frame it draws.
            if (event.key.keysym.sym == SDLK_F12) screenshotRequested = true;
            if (event.key.keysym.sym == SDLK_F11) renderer->GetWindow().ToggleFullscreen();
            if (event.key.keysym.sym == SDLK_ESCAPE) quit = true;
        });
        if (renderer->GetWindow().CloseRequested()) quit = true;
        // Seconds since the start on the steady clock, so input time never runs backwards when the
        // system clock is changed.
        input.Update(std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count());
        // The window flags are a bit mask, so the focus bit is picked out and turned into a bool.
        const bool focused = (SDL_GetWindowFlags(renderer->GetWindow().Handle()) & SDL_WINDOW_INPUT_FOCUS) != 0;
        // The shown world is asked for afresh on each call rather than kept, here and in the
        // render hook, so neither holds on to an earlier answer.
        game::ClientSceneServices::Provide(program.Scenes(), &input.Devices(), focused, game::DirectMatch::ShownWorld());
    });
    if (renderer) {
        program.Loop().SetRenderHook([&] {
            // Numbers the frame as one past the loop's count, so a count of 0 gives frame 1 to the
            // screenshot options.
            const uint64_t frame = program.Loop().FrameCount() + 1;
            std::optional<std::filesystem::path> screenshot = options.ScreenshotFor(frame);
            // A key press takes precedence over a scheduled screenshot of the same frame, which is
            // then written under the numbered name instead. The counter is raised first, so the
            // files start at brackmoor-1.png, relative to the working directory.
            if (screenshotRequested) screenshot = "brackmoor-" + std::to_string(++screenshotCount) + ".png";
            // Cleared on every frame, so one press gives one picture, and several presses between
            // two frames also give just one.
            screenshotRequested = false;
            renderer->RenderFrame(game::DirectMatch::ShownWorld(), screenshot);
        });
    }
    program.Loop().SetTargetFrameRate(60);
    // The condition doubles as the audio pump, which therefore runs headless as well and before
    // either test can end the loop. With a limit of 100 frames, the loop stops as soon as the
    // count is 100 or more.
    program.Loop().Run([&] {
        audio.Pump();
        if (options.QuitAfterFrames && program.Loop().FrameCount() >= *options.QuitAfterFrames) return false;
        return stopSignal == 0 && !quit;
    });
    // Reports signal 0 when the stop came from the window, Escape or the frame limit.
    bm::Log::Info("[Client] Stopping (signal {0})", static_cast<int>(stopSignal));
    return 0;
}
