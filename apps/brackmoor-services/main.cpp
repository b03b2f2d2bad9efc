// brackmoor-services: reads settings (file, BRACKMOOR_SERVICES_* environment, flags), starts the
// backend and serves until SIGINT or SIGTERM.
#include "services/backend/ServicesBackend.h"

#include "engine/core/Log.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

// Written by the signal handler and polled by the main loop. A volatile sig_atomic_t is the type
// the language lets a handler store to while the program is running.
volatile std::sig_atomic_t stopSignal = 0;

// Signal numbers are never zero, so zero in the flag means keep serving and any other value names
// the signal that is logged on the way out.
void OnStopSignal(int signal) { stopSignal = signal; }

}  // namespace

int main(int argc, char** argv) {
    bm::services::ServicesSettings settings;
    CLI::App app{"Brackmoor online services"};
    std::string settingsFile;
    app.add_option("--settings", settingsFile, "JSON settings file (flags and the environment override it)");
    // Flags are parsed twice: once to find the settings file, then over the loaded values.
    app.allow_extras();
    app.set_help_flag();  // --help belongs to the full parse below
    // This pass knows only the settings option and leaves every other flag for the second parse. A
    // malformed use of that option already returns here with CLI11's own exit code.
    CLI11_PARSE(app, argc, argv);
    try {
        if (!settingsFile.empty()) bm::services::LoadSettingsFile(settingsFile, settings);
        // Runs after the file so the environment wins over it, and the flags parsed below win over
        // both. A value given in all three places ends up as the flag's.
        bm::services::ApplyEnvironment([](const char* name) { return std::getenv(name); }, settings);
    } catch (const std::exception& e) {
        // Settings that fail to load end with status 2, while a backend that throws further down
        // ends with 1.
        bm::Log::Error("[Services] {0}", e.what());
        return 2;
    }

    // Each option is bound straight to a settings field, so a flag that is not given leaves the
    // loaded value alone. The options are declared after loading, so the defaults captured for the
    // help text are the loaded values; the credential and key options capture none, which keeps
    // their current values out of that text.
    CLI::App flags{"Brackmoor online services"};
    flags.add_option("--settings", settingsFile, "JSON settings file (flags and the environment override it)");
    flags.add_option("--address", settings.address, "Address to listen on")->capture_default_str();
    flags.add_option("--port", settings.port, "Port to listen on (0: any free port)")->capture_default_str();
    flags.add_option("--database", settings.databasePath, "SQLite database file")->capture_default_str();
    flags.add_option("--environments", settings.environments, "Environments kept apart")->capture_default_str();
    flags.add_option("--threads", settings.threads, "Requests handled at once")->capture_default_str();
    flags.add_option("--tls-certificate", settings.tlsCertificateFile, "PEM certificate chain: serve HTTPS");
    flags.add_option("--tls-private-key", settings.tlsPrivateKeyFile, "PEM private key of the certificate");
    flags.add_option("--server-credential", settings.serverCredential,
                     "Credential of dedicated servers (prefer BRACKMOOR_SERVICES_SERVER_CREDENTIAL)");
    flags.add_option("--admin-credential", settings.adminCredential,
                     "Credential of operators (prefer BRACKMOOR_SERVICES_ADMIN_CREDENTIAL)");
    flags.add_option("--dev-platform-key", settings.devPlatformKey,
                     "Key of the development platform-code verifier (prefer BRACKMOOR_SERVICES_DEV_PLATFORM_KEY)");
    flags.add_option("--server-program", settings.serverProgram, "Dedicated-server program the launcher starts")
        ->capture_default_str();
    // The leading exclamation mark makes this a negated flag: giving it stores false, and leaving
    // it out keeps what the file or environment set.
    flags.add_flag("!--no-launcher", settings.launcherEnabled, "Do not start dedicated servers locally");
    flags.add_option("--telemetry-file", settings.telemetryPath, "Telemetry JSON-lines file")->capture_default_str();
    flags.add_option("--telemetry-forward-url", settings.telemetryForwardUrl, "Forward telemetry lines to this URL");
    CLI11_PARSE(flags, argc, argv);

    // Installed before the backend starts, so a signal that arrives during the start is remembered
    // and ends the wait loop on its first check.
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    try {
        bm::services::ServicesBackend backend(settings);
        backend.Start();
        while (stopSignal == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        bm::Log::Info("[Services] Stopping (signal {0})", static_cast<int>(stopSignal));
        backend.Stop();
    } catch (const std::exception& e) {
        bm::Log::Error("[Services] {0}", e.what());
        return 1;
    }
    return 0;
}
