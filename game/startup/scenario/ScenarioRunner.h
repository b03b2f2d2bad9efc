// A match in one process for tests and tools: the server world on a map, a number of client
// worlds joined to it over loopback (through a relay adding delay, jitter and loss when asked),
// scripted input commands per client, frames stepped at the tick rate, and a per-tick JSON dump
// of chosen components. Prediction bookkeeping counts the ticks a snapshot corrected.
#pragma once

#include "engine/content/BakerRegistry.h"
#include "engine/content/ContentLibrary.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/World.h"
#include "engine/math/Math.h"
#include "engine/net/NetworkConditionsProxy.h"
#include "engine/net/NetworkTick.h"
#include "game/common/Map.h"
#include "game/player/ThirdPersonPlayerInputs.h"
#include "game/startup/NetCodeBootstrap.h"
#include "game/world/ChangeMaterialProperty.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace game {

struct ScenarioOptions {
    Map map = Map::BeachMap;
    int clients = 1;
    int bots = 0;
    // Applied between every client and the server; all zero runs without the relay.
    bm::NetworkConditions conditions;
    // Frame length in seconds; frames are paced to the wall clock while the relay runs, since
    // its delays are real time.
    float step = 1.0f / 60.0f;
    // The content folder; empty: the one the program finds.
    std::filesystem::path contentRoot;

    bool UsesRelay() const {
        return conditions.delayMs > 0 || conditions.jitterMs > 0 || conditions.lossRate > 0.0f;
    }
};

class ScenarioRunner {
public:
    // One input command from tick `from` (the client's predicted tick, counted from the first
    // scripted frame) up to but not including `to`.
    struct ScriptedInput {
        int client = 0;
        int from = 0;
        int to = 0;
        ThirdPersonPlayerInputs inputs;
    };
    struct PredictionReport {
        int comparedTicks = 0;    // snapshot ticks whose earlier prediction could be compared
        int correctedTicks = 0;   // of those, predicted more than 1 mm off the server's position
        float largestError = 0;   // metres
        // Server ticks simulated before this client's command for them had arrived: the server
        // ran on the one before, so the client's prediction of that tick could not hold.
        int lateCommandTicks = 0;
    };
    static constexpr float kCorrectionThreshold = 0.001f;

    explicit ScenarioRunner(ScenarioOptions options);
    ~ScenarioRunner();
    ScenarioRunner(const ScenarioRunner&) = delete;
    ScenarioRunner& operator=(const ScenarioRunner&) = delete;

    // Creates the worlds, joins every client and steps until each predicts its own character.
    // False (logged) when that does not happen within `maxFrames`.
    bool Start(int maxFrames = 1200);

    // One frame of every world, then the dump and the prediction bookkeeping.
    void Frame();
    void Frames(int count);
    bool RunUntil(const std::function<bool()>& done, int maxFrames);

    // Scripted commands, applied each frame before the client's input is sent. A client whose
    // frame no step covers sends the neutral command; a client no step names is left to its
    // local input. Scripts replace earlier ones and restart the prediction counts.
    void SetScript(std::vector<ScriptedInput> script);
    // The frame count the scripts are measured in.
    int ScriptFrame() const { return scriptFrame_; }
    bool ScriptDone() const;

    // One JSON object per line and world whose tick advanced: {"world", "tick", "entities":
    // [{"entity", "<Component>": {fields}}]}, for the named components (declared names).
    // Null stops the dump. Unknown names are logged once and skipped.
    void DumpEachTick(std::ostream* out, const std::vector<std::string>& components);

    bm::World& Local() { return *local_; }
    bm::World& Server() { return *server_; }
    bm::World& Client(int index) { return *clients_.at(static_cast<size_t>(index)); }
    int ClientCount() const { return static_cast<int>(clients_.size()); }
    int NetworkIdOf(int client);

    // The client's own player and character in its world (Null until they arrive).
    bm::Entity ClientPlayer(int client);
    bm::Entity ClientCharacter(int client);
    // The server's character of that client's connection.
    bm::Entity ServerCharacter(int client);
    // How `viewer` sees `owner`'s character (Null while it has not arrived).
    bm::Entity RemoteCharacter(int viewer, int owner);
    // The character's fixed-rate position in that world.
    static std::optional<bm::float3> PositionOf(bm::World& world, bm::Entity character);

    PredictionReport Prediction(int client) const;
    bm::NetworkConditionsStats RelayStats() const;

private:
    struct ClientRecord {
        std::map<uint32_t, bm::float3> predicted;  // the first full prediction of each tick
        uint32_t appliedTick = 0;
        PredictionReport report;
    };

    bm::World& HostServer();
    bool JoinClients();
    void ApplyScripts();
    void RecordPrediction();
    // The server's player of that client's connection (Null until it has one).
    bm::Entity ServerPlayer(int client);
    // Whether the server had this client's own command for `tick` when it simulated it.
    bool ServerHadCommand(int client, bm::NetworkTick tick);
    void WriteDump();

    ScenarioOptions options_;
    bm::SystemRegistry systems_;
    bm::BakerRegistry bakers_;
    bm::ContentLibrary content_;
    NetCodeBootstrap bootstrap_;
    ChangeMaterialProperty dayNight_;
    std::unique_ptr<bm::NetworkConditionsProxy> relay_;
    bm::World* local_ = nullptr;
    bm::World* server_ = nullptr;
    std::vector<bm::World*> clients_;
    std::vector<ClientRecord> records_;
    std::map<uint32_t, std::vector<bm::float3>> serverPositions_;  // per tick, per client
    std::vector<ScriptedInput> script_;
    int scriptFrame_ = 0;
    std::ostream* dump_ = nullptr;
    std::vector<int> dumpTypes_;
    std::map<std::string, uint32_t> dumpedTicks_;
    double nextFrameAt_ = 0.0;
};

}  // namespace game
