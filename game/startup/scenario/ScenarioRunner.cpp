// The scenario runner: worlds, joins, scripts, pacing, dump and prediction bookkeeping.
#include "game/startup/scenario/ScenarioRunner.h"

#include "engine/content/EntityScenes.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/ecs/EcsRegistration.h"
#include "engine/ecs/Transforms.h"
#include "engine/character/CharacterSystems.h"
#include "engine/character/TrackedTransform.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/InputBufferComponent.h"
#include "engine/net/NetSystems.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"
#include "game/common/GameResources.h"
#include "game/match/CharacterAnimationRegistration.h"
#include "game/match/GameManagementSystem.h"
#include "game/match/MatchRegistration.h"
#include "game/match/PlayerRegistration.h"
#include "game/match/ServerGameSystem.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/startup/CommandLineConfig.h"
#include "game/startup/ServerConnectionUtils.h"
#include "game/startup/GameProgram.h"
#include "game/startup/StartupRegistration.h"
#include "game/startup/client/ClientProgramRegistration.h"
#include "game/startup/scenario/ComponentJson.h"
#include "game/wire/WireFormatSystems.h"
#include "game/world/SceneLoadRequestSystem.h"

#include <chrono>
#include <thread>

namespace game {

namespace {

// Drives a whole match frame by frame. Start brings the worlds up in a fixed order: the local
// world, whose GameResources the others need, then the server, then the clients, which need the
// server's bound port. Frame is the single step that everything goes through, including the
// waiting inside Start: it writes scripted inputs, steps every world, then compares positions and
// writes the dump from the state just reached. A client index means the same entry in clients_,
// records_ and each row of serverPositions_, while the network id links a client's world to its
// player on the server.
double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::filesystem::path ContentRootOf(const ScenarioOptions& options) {
    return options.contentRoot.empty() ? bm::Resources::FindContentRoot() : options.contentRoot;
}

}  // namespace

// Members are built in declaration order, so options_ is already filled when content_ reads its
// root from it; the parameter has been moved from by then. The body hands out pointers to
// systems_, content_, bakers_ and dayNight_, which the destructor takes back.
ScenarioRunner::ScenarioRunner(ScenarioOptions options) : options_(std::move(options)), content_(ContentRootOf(options_)) {
    // The client program's composition: the shared systems, then its presentation.
    RegisterSharedGameSystems(systems_);
    RegisterClientProgramSystems(systems_);
    RegisterGameBakers(bakers_);

    bootstrap_.DisposeAllWorlds();
    bootstrap_.SetSystemRegistry(&systems_);
    bootstrap_.AutoConnectPort = 0;
    bootstrap_.RequestedPlayType = bm::ClientServerBootstrap::PlayType::ClientAndServer;
    bm::EntityScenes::SetDefaultContent(&content_, &bakers_);
    CommandLineConfig::RunsHeadless = true;

    // What the day-night behaviour hands the server loop once the configuration fetch answers.
    dayNight_.m_GameConfigRef.maxBotCount = options_.bots;
    // One place more than the clients and bots need: 2 clients and 3 bots give a limit of 6.
    dayNight_.m_GameConfigRef.maxPlayerAllowed = options_.clients + options_.bots + 1;
    dayNight_.m_GameConfigRef.delayBetweenPlayers = 0;
    for (int i = 0; i < options_.bots; ++i)
        dayNight_.m_GameConfigRef.botConfig.push_back({"Bot" + std::to_string(i), "bot-id-" + std::to_string(i)});
    dayNight_.DataUpdated = true;
    ChangeMaterialProperty::Instance = &dayNight_;
}

// Worlds go before the content, bakers and system registry are withdrawn, since those stay
// registered for as long as a world may use them. The ChangeMaterialProperty instance is cleared
// only if it is still this runner's own, so one set later by someone else stays.
ScenarioRunner::~ScenarioRunner() {
    relay_.reset();
    bootstrap_.DisposeAllWorlds();
    bm::World::SetDefaultWorld(nullptr);
    bm::EntityScenes::SetDefaultContent(nullptr, nullptr);
    bootstrap_.SetSystemRegistry(nullptr);
    if (ChangeMaterialProperty::Instance == &dayNight_) ChangeMaterialProperty::Instance = nullptr;
}

// Every wait here runs real frames, so maxFrames applies separately to the server's map load and
// to the joining of the clients, not to their sum. After a false return the worlds created so far
// remain until the destructor disposes of them.
bool ScenarioRunner::Start(int maxFrames) {
    local_ = &bootstrap_.CreateLocalWorld(ServerConnectionUtils::kLocalWorldName);
    bm::World::SetDefaultWorld(local_);
    bm::EntityScenes::LoadSceneAsync(*local_, "scenes/GameResources");
    // The server and the clients take their tick rate and resource scene from this singleton, so
    // neither can be created before it has loaded.
    if (!RunUntil([&] { return local_->HasSingleton<GameResources>(); }, 30)) {
        bm::Log::Error("[Scenario] The game resources did not load");
        return false;
    }
    server_ = &HostServer();
    if (!RunUntil([&] { return server_->GetSingleton<ServerGameSystem::Singleton>().AcceptJoins; }, maxFrames)) {
        bm::Log::Error("[Scenario] The server did not load map {0}", MapName(options_.map));
        return false;
    }
    if (!JoinClients()) return false;
    const bool joined = RunUntil(
        [&] {
            // Both sides are checked: the client must have received its character, and the server
            // must find one through that client's network id.
            for (int i = 0; i < ClientCount(); ++i)
                if (ClientCharacter(i).IsNull() || ServerCharacter(i).IsNull()) return false;
            return true;
        },
        maxFrames);
    if (!joined) bm::Log::Error("[Scenario] Not every client got its character within {0} frames", maxFrames);
    // The frames spent loading and joining have advanced the counter, so it goes back to 0 and
    // script steps count from the first frame after Start.
    scriptFrame_ = 0;
    return joined;
}

// Creates the server world and asks for its scenes, but steps nothing; the loading happens in the
// frames Start runs afterwards. The local world must already hold GameResources.
bm::World& ScenarioRunner::HostServer() {
    bm::World& server = bootstrap_.CreateServerWorld(ServerConnectionUtils::kServerWorldName);
    const GameResources resources = local_->GetSingleton<GameResources>();
    server.AddComponent(server.CreateEntity(), resources.GetClientServerTickRate());
    // Port 0 lets the system choose a free port, so several runs can share a machine. JoinClients
    // reads the chosen port back from the driver.
    if (!server.GetSingleton<bm::NetworkStreamDriver>().Listen(bm::Endpoint::LoopbackIpv4(0)))
        bm::Log::Error("[Scenario] The server cannot listen on loopback");
    bm::EntityScenes::LoadSceneAsync(server, resources.GameResourcesScene);
    bm::EntitySceneReference map;
    if (GameManagementSystem::FindMapScene(*local_, static_cast<int32_t>(options_.map), "Host", map)) {
        // The load request's entity is handed to the accept-joins request, which ties the opening
        // of joins to this map load.
        const bm::Entity load = SceneLoadRequestSystem::CreateSceneLoadRequest(server, map);
        server.AddComponent(server.CreateEntity(), ServerGameSystem::AcceptJoinsOnceScenesLoadedRequest{load});
    }
    return server;
}

// Connects the clients and queues their joins without running a frame, so no client has its
// character yet when this returns. False means that the relay did not start, the map was not found
// or a connection could not be opened.
bool ScenarioRunner::JoinClients() {
    const bm::Endpoint serverEndpoint = server_->GetSingleton<bm::NetworkStreamDriver>().Stream->Driver().LocalEndpoint();
    bm::Endpoint target = bm::Endpoint::LoopbackIpv4(serverEndpoint.Port());
    if (options_.UsesRelay()) {
        // The relay must be running before any client connects, because its own endpoint replaces
        // the server's as the target for all of them.
        relay_ = std::make_unique<bm::NetworkConditionsProxy>(target, options_.conditions);
        if (!relay_->Start()) return false;
        target = relay_->LocalEndpoint();
    }
    bm::EntitySceneReference map;
    if (!GameManagementSystem::FindMapScene(*local_, static_cast<int32_t>(options_.map), "Join", map)) return false;
    const GameResources resources = local_->GetSingleton<GameResources>();
    for (int i = 0; i < options_.clients; ++i) {
        // The first client keeps the standard world name and the later ones count from 2: i = 1
        // gives "ClientWorld2". Distinct names matter to WriteDump, which remembers the last tick
        // by world name.
        const std::string name = i == 0 ? std::string(ServerConnectionUtils::kClientWorldName) : "ClientWorld" + std::to_string(i + 1);
        bm::World& client = bootstrap_.CreateClientWorld(name);
        if (client.GetSingleton<bm::NetworkStreamDriver>().Connect(target).IsNull()) {
            bm::Log::Error("[Scenario] Client {0} cannot connect", i);
            return false;
        }
        bm::EntityScenes::LoadSceneAsync(client, resources.GameResourcesScene);
        GameManagementSystem::JoinRequest join;
        join.LocalPlayerName = bm::FixedString64Bytes("Player" + std::to_string(i));
        join.LocalPlayerId = bm::FixedString64Bytes("scenario-player-" + std::to_string(i));
        join.EndPoint = target;
        join.LocalPlayerVisualIndex = i;
        join.mapName = static_cast<int32_t>(options_.map);
        GameManagementSystem::RequestJoinOnceMapLoaded(client, join, map);
        clients_.push_back(&client);
        records_.emplace_back();
        // Rows recorded while the server was loading are sized for fewer clients. RecordPrediction
        // indexes a row by client, so a short row left in the map would be read past its end.
        serverPositions_.clear();
    }
    return true;
}

void ScenarioRunner::Frame() {
    ApplyScripts();
    // The list is a copy, so worlds created or disposed of during a step do not disturb the loop;
    // a new one gets its first step in the next frame.
    const std::vector<bm::World*> worlds = bm::World::All();
    for (bm::World* world : worlds)
        if (world->IsCreated()) world->Step(options_.step);
    // Counted after the step, so the first scripted frame is applied as frame 0.
    ++scriptFrame_;
    RecordPrediction();
    WriteDump();
    // The relay's delays are real time, so frames keep to the wall clock while it runs; without
    // it a moment is enough for the loopback datagrams to land.
    if (relay_) {
        const double now = WallSeconds();
        // A runner more than one frame behind starts its schedule again from now instead of
        // rushing through the missed frames. nextFrameAt_ starts at 0, so the first paced frame
        // normally takes this path too. A smaller delay is caught up: 10 ms late with a 16.7 ms
        // step sleeps 6.7 ms.
        if (nextFrameAt_ < now - options_.step) nextFrameAt_ = now;
        nextFrameAt_ += options_.step;
        if (nextFrameAt_ > now) std::this_thread::sleep_for(std::chrono::duration<double>(nextFrameAt_ - now));
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

void ScenarioRunner::Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
}

// The condition is tested before each frame and once more at the end, so success on the last frame
// counts and a maxFrames of 0 only tests it. A condition that holds is called twice, so it must
// give the same answer when repeated.
bool ScenarioRunner::RunUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames && !done(); ++i) Frame();
    return done();
}

void ScenarioRunner::SetScript(std::vector<ScriptedInput> script) {
    script_ = std::move(script);
    scriptFrame_ = 0;
    // Only the counts restart. The recorded predictions and the last applied tick stay, so a
    // snapshot already compared is not counted again under the new script.
    for (ClientRecord& record : records_) record.report = {};
}

// Since `to` is exclusive, a step from 0 to 30 is over when the counter reaches 30. An empty
// script is done at once.
bool ScenarioRunner::ScriptDone() const {
    for (const ScriptedInput& step : script_)
        if (step.to > scriptFrame_) return false;
    return true;
}

// Runs before the worlds step, so the inputs are in place when the client's systems read them in
// the same frame.
void ScenarioRunner::ApplyScripts() {
    for (int i = 0; i < ClientCount(); ++i) {
        bool scripted = false;
        const ThirdPersonPlayerInputs* current = nullptr;
        for (const ScriptedInput& step : script_) {
            if (step.client != i) continue;
            scripted = true;
            // The search does not stop at the first match, so the later entry wins where steps
            // overlap: with 0 to 60 followed by 30 to 40, frame 35 uses the second.
            if (scriptFrame_ >= step.from && scriptFrame_ < step.to) current = &step.inputs;
        }
        if (!scripted) continue;  // left to whatever else drives this client (its local input)
        const bm::Entity player = ClientPlayer(i);
        if (player.IsNull()) continue;
        ThirdPersonPlayerInputs inputs;
        if (current != nullptr) inputs = *current;
        Client(i).SetComponent(player, inputs);
    }
}

// Returns 0 while the client has no connection with an id; ServerPlayer takes 0 to mean not joined
// yet.
int ScenarioRunner::NetworkIdOf(int client) {
    int id = 0;
    Client(client).Query<const bm::NetworkId, const bm::NetworkStreamConnection>().ForEach(
        [&](const bm::NetworkId& networkId, const bm::NetworkStreamConnection&) { id = networkId.Value; });
    return id;
}

bm::Entity ScenarioRunner::ClientPlayer(int client) {
    bm::World& world = Client(client);
    const std::vector<bm::Entity> players =
        world.CreateQuery(bm::QueryDesc().WithAll<ThirdPersonPlayer, ThirdPersonPlayerInputs, bm::GhostOwnerIsLocal>()).ToEntityArray();
    return players.empty() ? bm::Entity::Null : players.front();
}

bm::Entity ScenarioRunner::ClientCharacter(int client) {
    const bm::Entity player = ClientPlayer(client);
    if (player.IsNull()) return bm::Entity::Null;
    bm::World& world = Client(client);
    const bm::Entity character = world.GetComponent<ThirdPersonPlayer>(player).ControlledCharacter;
    // The player can name a character that does not exist in this world yet, or one without its
    // tracked transform; both count as not arrived.
    return (!character.IsNull() && world.Exists(character) && world.HasComponent<bm::TrackedTransform>(character)) ? character
                                                                                                                : bm::Entity::Null;
}

bm::Entity ScenarioRunner::ServerPlayer(int client) {
    const int id = NetworkIdOf(client);
    if (id == 0) return bm::Entity::Null;
    bm::Entity found = bm::Entity::Null;
    Server().Query<const ThirdPersonPlayer, const bm::GhostOwner>().ForEach(
        [&](bm::Entity player, const ThirdPersonPlayer&, const bm::GhostOwner& owner) {
            if (owner.NetworkId == id) found = player;
        });
    return found;
}

bm::Entity ScenarioRunner::ServerCharacter(int client) {
    const bm::Entity player = ServerPlayer(client);
    if (player.IsNull()) return bm::Entity::Null;
    const bm::Entity character = Server().GetComponent<ThirdPersonPlayer>(player).ControlledCharacter;
    return Server().Exists(character) ? character : bm::Entity::Null;
}

// Looks in the viewer's world for a tracked entity with the owner's network id. It does not go
// through the player's ControlledCharacter as the other lookups do, and the tracked transform in
// the query is what excludes owned entities without one.
bm::Entity ScenarioRunner::RemoteCharacter(int viewer, int owner) {
    const int id = NetworkIdOf(owner);
    bm::World& world = Client(viewer);
    bm::Entity found = bm::Entity::Null;
    world.Query<const bm::TrackedTransform, const bm::GhostOwner>().ForEach(
        [&](bm::Entity e, const bm::TrackedTransform&, const bm::GhostOwner& ghostOwner) {
            if (ghostOwner.NetworkId == id) found = e;
        });
    return found;
}

// Reads the fixed-rate transform on both server and client, so the two positions can be compared
// tick for tick. Returns nullopt when the entity is null, gone or has no tracked transform.
std::optional<bm::float3> ScenarioRunner::PositionOf(bm::World& world, bm::Entity character) {
    if (character.IsNull() || !world.Exists(character) || !world.HasComponent<bm::TrackedTransform>(character)) return std::nullopt;
    return world.GetComponent<bm::TrackedTransform>(character).CurrentFixedRateTransform.pos;
}

// Works in two passes each frame. The first stores where the server has each character at its
// current tick; the second checks every client's newly applied snapshot tick against that history,
// then stores the client's own position for its predicted tick. It must follow the world steps, as
// it reads the state they leave behind.
void ScenarioRunner::RecordPrediction() {
    if (server_ == nullptr || !server_->HasSingleton<bm::NetworkTime>()) return;
    const bm::NetworkTick serverTick = server_->GetSingleton<bm::NetworkTime>().ServerTick;
    if (serverTick.IsValid()) {
        std::vector<bm::float3>& at = serverPositions_[serverTick.TickIndexForValidTick()];
        // NaN marks a client whose character the server does not have at this tick; the comparison
        // below skips such entries.
        at.assign(clients_.size(), bm::float3(NAN));
        for (int i = 0; i < ClientCount(); ++i)
            if (const auto p = PositionOf(Server(), ServerCharacter(i))) at[static_cast<size_t>(i)] = *p;
        // A few seconds of history is all a snapshot can refer back to.
        while (serverPositions_.size() > 600) serverPositions_.erase(serverPositions_.begin());
        for (int i = 0; i < ClientCount(); ++i)
            if (!ServerHadCommand(i, serverTick)) ++records_[static_cast<size_t>(i)].report.lateCommandTicks;
    }
    for (int i = 0; i < ClientCount(); ++i) {
        bm::World& client = Client(i);
        const bm::Entity character = ClientCharacter(i);
        if (character.IsNull() || !client.HasComponent<bm::PredictedGhost>(character)) continue;
        ClientRecord& record = records_[static_cast<size_t>(i)];
        const bm::PredictedGhost ghost = client.GetComponent<bm::PredictedGhost>(character);
        // A new snapshot: how far off was what this client predicted for its tick?
        if (ghost.AppliedTick.IsValid() && ghost.AppliedTick.TickIndexForValidTick() != record.appliedTick) {
            // Stored before the lookup, so each applied tick is tried once, even if one of the two
            // histories has no entry for it.
            record.appliedTick = ghost.AppliedTick.TickIndexForValidTick();
            const auto predicted = record.predicted.find(record.appliedTick);
            const auto authoritative = serverPositions_.find(record.appliedTick);
            if (predicted != record.predicted.end() && authoritative != serverPositions_.end()) {
                const bm::float3 truth = authoritative->second[static_cast<size_t>(i)];
                if (!std::isnan(truth.x)) {
                    // A prediction at x = 10.000 against a server position of 10.003 gives an
                    // error of 0.003 m, above the 0.001 m threshold, so the tick counts as both
                    // compared and corrected.
                    const float error = glm::length(predicted->second - truth);
                    ++record.report.comparedTicks;
                    if (error > kCorrectionThreshold) {
                        ++record.report.correctedTicks;
                        bm::Log::Info("[Scenario] Client {0}: tick {1} was predicted {2} m off", i, record.appliedTick, error);
                    }
                    record.report.largestError = std::max(record.report.largestError, error);
                }
            }
        }
        const bm::NetworkTime time = client.GetSingleton<bm::NetworkTime>();
        // The predicted simulation runs whole ticks only: the state stands at the predicted tick.
        if (time.ServerTick.IsValid()) {
            // try_emplace keeps the first position stored for a tick. If a later frame still
            // stands at that tick after a snapshot has corrected it, the original prediction is
            // kept, which is the one worth comparing.
            if (const auto p = PositionOf(client, character))
                record.predicted.try_emplace(time.ServerTick.TickIndexForValidTick(), *p);
        }
        while (record.predicted.size() > 600) record.predicted.erase(record.predicted.begin());
    }
}

bool ScenarioRunner::ServerHadCommand(int client, bm::NetworkTick tick) {
    const bm::Entity player = ServerPlayer(client);
    using Slot = bm::InputBufferData<ThirdPersonPlayerInputs>;
    // A client without a player or command buffer on the server counts as on time, so joining does
    // not add to the late ticks.
    if (player.IsNull() || !Server().HasBuffer<Slot>(player)) return true;
    const std::span<const Slot> ring = Server().GetBuffer<Slot>(player).AsSpan();
    Slot newest;
    // The lookup can return an older command when the exact one is absent, so its tick is checked
    // as well: at tick 100 a newest command for 99 is found, yet the answer is false.
    return bm::GetDataAtTick<ThirdPersonPlayerInputs>(ring, tick, newest) && newest.Tick == tick;
}

ScenarioRunner::PredictionReport ScenarioRunner::Prediction(int client) const {
    return records_.at(static_cast<size_t>(client)).report;
}

bm::NetworkConditionsStats ScenarioRunner::RelayStats() const { return relay_ ? relay_->Stats() : bm::NetworkConditionsStats{}; }

// The stream is borrowed and must outlive the dumping, or be replaced by null first. Calling again
// replaces the component list, but the last dumped tick of each world is kept, so a new stream
// starts with the next tick change.
void ScenarioRunner::DumpEachTick(std::ostream* out, const std::vector<std::string>& components) {
    dump_ = out;
    dumpTypes_.clear();
    for (const std::string& name : components) {
        const bm::TypeIndex type = bm::TypeRegistry::Instance().Find(name);
        if (type == bm::kInvalidType) {
            bm::Log::Warning("[Scenario] No component named '{0}' to dump", name);
            continue;
        }
        dumpTypes_.push_back(type);
    }
}

void ScenarioRunner::WriteDump() {
    if (dump_ == nullptr || dumpTypes_.empty()) return;
    for (bm::World* world : bm::World::All()) {
        if (!world->IsCreated() || !world->HasSingleton<bm::NetworkTime>()) continue;
        const bm::NetworkTick tick = world->GetSingleton<bm::NetworkTime>().ServerTick;
        if (!tick.IsValid()) continue;
        const uint32_t index = tick.TickIndexForValidTick();
        const auto last = dumpedTicks_.find(world->Name());
        // Frames can pass without a world's tick changing; this keeps such a frame from writing
        // the same tick twice.
        if (last != dumpedTicks_.end() && last->second == index) continue;
        dumpedTicks_[world->Name()] = index;

        nlohmann::json line{{"world", world->Name()}, {"tick", index}, {"entities", nlohmann::json::array()}};
        // The outer loop goes by component type, so this map gathers the components of one entity
        // into one entry. An entity with two of the chosen types appears once, with both under
        // their names.
        std::map<bm::Entity, nlohmann::json> entities;
        for (const bm::TypeIndex type : dumpTypes_) {
            const bm::TypeInfo& info = bm::TypeRegistry::Instance().Get(type);
            if (info.IsBuffer() || info.IsManaged()) continue;
            for (const bm::Entity e : world->CreateQuery(bm::QueryDesc().WithAll(type)).ToEntityArray()) {
                nlohmann::json& entry = entities[e];
                // Indexing the map creates a null entry the first time an entity is met, and only
                // then is its id written.
                if (entry.is_null()) entry = {{"entity", std::to_string(e.Index) + ":" + std::to_string(e.Version)}};
                entry[info.Name] = ComponentToJson(info, info.IsTag() ? nullptr : world->GetComponentData(e, type, false));
            }
        }
        for (auto& [entity, entry] : entities) line["entities"].push_back(std::move(entry));
        *dump_ << line.dump() << '\n';
    }
}

}  // namespace game
