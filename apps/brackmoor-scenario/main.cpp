// brackmoor-scenario: runs a match headless in one process (a server on a map, scripted clients
// over loopback, optionally through a relay adding delay, jitter and loss), writes the chosen
// components of every world each tick as JSON lines, and ends with one summary line per client.
#include "engine/core/Log.h"
#include "game/startup/scenario/ScenarioRunner.h"
#include "game/startup/scenario/ScenarioScript.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

// Parses the options, reads the map name and script, opens the dump file, and only then starts the
// match, so bad input ends the run with 2 before any frame. The runner first runs the settle
// frames, then gets the dump and the script, runs until the script is done and goes on for the
// extra frames. At the end each client's prediction figures and positions go to standard error,
// apart from the dump, which goes to standard output or its own file.
int main(int argc, char** argv) {
    CLI::App app{"brackmoor-scenario: a server and scripted clients in one process"};
    // The map has a default; an empty dump path means standard output, and an empty script path
    // means no scripted input.
    std::string mapName = "BeachMap", scriptPath, dumpPath, contentDir;
    std::vector<std::string> components;
    game::ScenarioOptions options;
    double lossPercent = 0.0;
    int extraFrames = 60;
    int settleFrames = 60;
    app.add_option("--map", mapName, "the map the server hosts")->capture_default_str();
    app.add_option("--clients", options.clients, "clients joining")->check(CLI::Range(1, 16))->capture_default_str();
    app.add_option("--bots", options.bots, "bots on the server")->check(CLI::Range(0, 32))->capture_default_str();
    app.add_option("--delay-ms", options.conditions.delayMs, "added one-way delay")->check(CLI::Range(0, 2000));
    app.add_option("--jitter-ms", options.conditions.jitterMs, "added one-way jitter")->check(CLI::Range(0, 2000));
    app.add_option("--loss", lossPercent, "datagrams lost each way, percent")->check(CLI::Range(0.0, 100.0));
    app.add_option("--seed", options.conditions.seed, "the relay's random seed");
    app.add_option("--script", scriptPath, "JSON steps of input commands")->check(CLI::ExistingFile);
    // One argument can hold several names: --dump A,B gives two entries.
    app.add_option("--dump", components, "components to dump each tick")->delimiter(',');
    app.add_option("--out", dumpPath, "where the dump goes (default standard output)");
    app.add_option("--settle", settleFrames, "frames run before the script, for the link's clock to settle")
        ->check(CLI::Range(0, 36000));
    app.add_option("--after", extraFrames, "frames run after the script ends")->check(CLI::Range(0, 36000));
    app.add_option("--content", contentDir, "the content folder")->check(CLI::ExistingDirectory);
    CLI11_PARSE(app, argc, argv);

    const auto map = game::ParseMap(mapName);
    if (!map) {
        bm::Log::Error("[Scenario] Unknown map '{0}'", mapName);
        return 2;
    }
    options.map = *map;
    // The option is in percent and the relay takes a fraction: --loss 2.5 becomes 0.025.
    options.conditions.lossRate = static_cast<float>(lossPercent / 100.0);
    options.contentRoot = contentDir;

    std::vector<game::ScenarioRunner::ScriptedInput> script;
    if (!scriptPath.empty()) {
        std::ifstream file(scriptPath);
        std::stringstream text;
        text << file.rdbuf();
        std::string error;
        // The client count goes in with the text, and the reason for a failure comes back through
        // `error`.
        const auto parsed = game::ParseScenarioScript(text.str(), options.clients, error);
        if (!parsed) {
            bm::Log::Error("[Scenario] {0}: {1}", scriptPath, error);
            return 2;
        }
        script = *parsed;
    }

    // Declared out here and not inside the if, because `dump` may point to it until the end of the
    // run.
    std::ofstream dumpFile;
    std::ostream* dump = &std::cout;
    if (!dumpPath.empty()) {
        dumpFile.open(dumpPath);
        if (!dumpFile) {
            bm::Log::Error("[Scenario] Cannot write '{0}'", dumpPath);
            return 2;
        }
        dump = &dumpFile;
    }

    game::ScenarioRunner runner(options);
    if (!runner.Start()) return 1;
    // These frames run before the dump is set, so they do not appear in it.
    runner.Frames(settleFrames);
    runner.DumpEachTick(dump, components);
    runner.SetScript(script);
    while (!runner.ScriptDone()) runner.Frame();
    // The dump is still set, so what happens after the last scripted step is recorded too.
    runner.Frames(extraFrames);
    // Pushes out buffered lines before the summaries are written to the other stream.
    dump->flush();

    for (int i = 0; i < runner.ClientCount(); ++i) {
        // The same character seen from two worlds, the client's own and the server's; either may
        // have no position.
        const auto client = game::ScenarioRunner::PositionOf(runner.Client(i), runner.ClientCharacter(i));
        const auto server = game::ScenarioRunner::PositionOf(runner.Server(), runner.ServerCharacter(i));
        const game::ScenarioRunner::PredictionReport report = runner.Prediction(i);
        nlohmann::json summary{{"client", i},
                               {"comparedTicks", report.comparedTicks},
                               {"correctedTicks", report.correctedTicks},
                               {"largestError", report.largestError}};
        // A position that is not there leaves its key out instead of writing a null, so readers of
        // the summary must allow for that.
        if (client) summary["clientPosition"] = {client->x, client->y, client->z};
        if (server) summary["serverPosition"] = {server->x, server->y, server->z};
        // The straight-line gap between the two, so it needs both: (1, 0, 2) against (1, 0, 2.5)
        // gives 0.5.
        if (client && server) summary["distance"] = glm::length(*client - *server);
        std::cerr << summary.dump() << '\n';
    }
    return 0;
}
