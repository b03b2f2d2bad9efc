// Fleet registration, connect-token admission and the player-count heartbeat of a dedicated server.
#include "game/startup/GameHostingServices.h"

#include "engine/core/CancellationSource.h"
#include "engine/core/CancellationToken.h"
#include "engine/core/Log.h"
#include "engine/ecs/World.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/net/ConnectToken.h"
#include "engine/net/Endpoint.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/services/ServicesClient.h"
#include "game/common/WorldUtilities.h"
#include "game/match/ServerGameSystem.h"
#include "game/startup/CommandLineConfig.h"
#include "game/world/ServerDataComponent.h"
#include "services/tokens/ConnectToken.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace game {

// Takes a dedicated server into the fleet and out again through a chain of asynchronous steps over
// one shared state. It signs in, waits for a server world that takes players, registers it,
// demands connect tokens and then sends heartbeats until the world goes or the services are
// disposed. Callbacks hold the state by shared pointer, so it can outlive the GameHostingServices
// object, and the sign-in, registration and heartbeat answers check for disposal before they go
// on. With a server credential, a failure starts the chain again from sign-in after a growing
// delay.
struct GameHostingServices::State {
    // Borrowed from the constructor's caller, like tasks and settings. The client must still be
    // alive when Dispose runs, because leaving the fleet sends a request through it.
    bm::ServicesClient* services = nullptr;
    bm::Tasks* tasks = nullptr;
    const bm::Settings* settings = nullptr;
    bm::ServicesConfig::GetEnv getEnv;
    // Its token goes with every delay, so one Cancel stops a waiting poll, retry or heartbeat.
    bm::CancellationSource lifetime;

    GameServerInfo info;
    std::string address;
    // Holds the key derived for this process, not the operator's own. It is set once at the start,
    // so registering again in the same process uses the same key. When it is empty, the key comes
    // from the fleet's answer.
    std::optional<bm::ConnectTokenKey> operatorKey;  // never logged
    // Not cleared when the world is destroyed, so it must be checked with IsValidAndCreated before
    // use.
    bm::World* world = nullptr;
    // Empty while the server is not registered; Heartbeat and Leave then do nothing.
    std::string serverId;
    // Replaced by the interval in the fleet's answer once registration succeeds.
    double heartbeatMs = 5000.0;

    bool started = false;
    bool disposed = false;
    // True from the moment the removal request is sent until its answer arrives.
    bool leaving = false;
    bool tokensRequired = false;
    bool forFleet = false;  // a server credential is configured
    double retryMs = GameHostingServices::kFirstRetryMs;
    std::function<void(bool)> done;  // the start's answer, given once
};

namespace {

using StatePtr = std::shared_ptr<GameHostingServices::State>;

// The environment takes precedence over the settings. A variable that is set but empty counts as
// not set, so it cannot blank out a setting. If neither has a value, the result is an empty
// string.
std::string Lookup(const GameHostingServices::State& state, const char* env, const char* setting) {
    if (state.getEnv) {
        if (const char* v = state.getEnv(env); v != nullptr && *v != '\0') return v;
    }
    return state.settings ? state.settings->GetString(setting) : std::string();
}

// The address the fleet hands to players: the operator's setting, else the address the server
// was started on when it names one, else loopback (the embedded one-machine default).
std::string PublicAddress(const GameHostingServices::State& state, const std::string& serverEndpoint) {
    std::string address = Lookup(state, GameHostingServices::kPublicAddressEnv, GameHostingServices::kPublicAddressSetting);
    if (!address.empty()) return address;
    // An "any" address tells the server to listen on all interfaces and is nothing a player could
    // connect to, so it falls through to the default.
    if (const auto endpoint = bm::Endpoint::Parse(serverEndpoint, 0); endpoint && !endpoint->IsAny()) return serverEndpoint;
    return GameHostingServices::kDefaultPublicAddress;
}

// Having no key is a normal case: the empty result leaves it to the fleet to supply one. Malformed
// text is treated the same way after a warning that names the setting but does not print its
// value.
std::optional<bm::ConnectTokenKey> OperatorKey(const GameHostingServices::State& state) {
    const std::string text = Lookup(state, GameHostingServices::kConnectKeyEnv, GameHostingServices::kConnectKeySetting);
    if (text.empty()) return std::nullopt;
    auto key = bm::ParseConnectTokenKey(text);
    if (!key) {
        bm::Log::Warning("[GameHostingServices] {0} ({1}) is not 64 hex digits; the fleet makes this server's key instead",
                         GameHostingServices::kConnectKeyEnv, GameHostingServices::kConnectKeySetting);
        return std::nullopt;
    }
    // Tokens are bound to this process: the key registered is derived anew from the operator's at
    // every start, so a token issued before a restart (whose nonce the new process cannot know)
    // does not open the restarted server.
    return GameHostingServices::ProcessKey(*key);
}

// Gives null when the world has no driver singleton, so callers must check the result.
bm::NetworkStream* StreamOf(bm::World& world) {
    bm::NetworkStreamDriver driver;
    return world.TryGetSingleton(driver) ? driver.Stream : nullptr;
}

// A server world that listens and has loaded its map: players sent to it can join at once.
bm::World* FindReadyServerWorld() {
    for (bm::World* world : bm::World::All()) {
        if (!world->IsCreated() || !bm::HasAny(world->Flags(), bm::WorldFlags::Server)) continue;
        bm::NetworkStream* stream = StreamOf(*world);
        // Listening alone is not enough. Without the AcceptJoins test below, players could be sent
        // to a server that does not take them yet.
        if (stream == nullptr || !stream->Driver().IsListening()) continue;
        ServerGameSystem::Singleton server;
        if (world->TryGetSingleton(server) && server.AcceptJoins) return world;
    }
    return nullptr;
}

// The first entry with a name decides; entries with an empty name are passed over.
std::string QueueName(bm::World& world, Map map) {
    for (const ServerDataComponent& data : world.Query<const ServerDataComponent>().ToComponentArray<ServerDataComponent>()) {
        if (!data.serverQueueName.View().empty()) return data.serverQueueName.ToString();
    }
    // Every map's content names its queue after the map.
    return std::string(MapName(map));
}

// Counts only connections that are already in game, so one that is still joining is left out of
// the heartbeat's number.
int32_t PlayerCount(bm::World& world) {
    // Bots are fake connections without a transport link, so they are not counted.
    return world.Query<const bm::NetworkStreamConnection, const bm::NetworkStreamInGame>().CalculateEntityCount();
}

// The callback is moved out and cleared before it is called, so a second Answer, even one made
// from inside the callback, finds nothing to call. That is why Fail can answer at every retry and
// Dispose at the end. It also means that a caller told false after a first failure is not told
// when a later retry succeeds.
void Answer(const StatePtr& state, bool ok) {
    auto done = std::move(state->done);
    state->done = nullptr;
    if (done) done(ok);
}

void SignInThenRegister(const StatePtr& state);
void ScheduleHeartbeat(const StatePtr& state);

// A server without a credential is not part of a fleet and admits everyone. One configured for
// the fleet never does: until it is registered nobody gets in, and it keeps trying, waiting
// longer each time.
void Fail(const StatePtr& state, const std::string& why) {
    if (!state->forFleet) {
        bm::Log::Warning("[GameHostingServices] {0} ({1}) is not registered with the fleet: {2}; it admits every player",
                         MapName(state->info.Map), state->address, why);
        Answer(state, false);
        return;
    }
    bm::Log::Warning("[GameHostingServices] {0} ({1}) could not register with the fleet: {2}; admitting nobody, retrying in {3} s",
                     MapName(state->info.Map), state->address, why, state->retryMs / 1000.0);
    Answer(state, false);
    // The delay is taken before the doubling, so the waits are kFirstRetryMs, then twice that,
    // then four times, up to kMaxRetryMs. A successful registration sets it back to the first
    // value.
    const double delay = state->retryMs;
    state->retryMs = std::min(state->retryMs * 2.0, GameHostingServices::kMaxRetryMs);
    state->tasks->Delay(delay, [state] { SignInThenRegister(state); }, state->lifetime.Token());
}

// Only these two spellings count; "True", "yes" or "on" leave the option off.
bool IsSet(const std::string& text) { return text == "1" || text == "true"; }

// Every server world, now and to come, refuses players until the key arrives.
void CloseTheDoors() {
    // The flag is for worlds made later, and the loop below reaches those that already exist.
    if (bm::ClientServerBootstrap* bootstrap = bm::ClientServerBootstrap::Current()) bootstrap->ServerRequiresConnectTokens = true;
    for (bm::World* world : bm::World::All()) {
        if (!world->IsCreated() || !bm::HasAny(world->Flags(), bm::WorldFlags::Server)) continue;
        if (bm::NetworkStream* stream = StreamOf(*world)) stream->RequireConnectTokens();
    }
}

// Does nothing without a server id, so several paths can call it freely. The id is taken out of
// the state before the request goes out, so a second call sends nothing and a heartbeat that comes
// due in the meantime returns at once.
void Leave(const StatePtr& state) {
    if (state->serverId.empty()) return;
    const std::string serverId = std::move(state->serverId);
    // A moved-from string has no specified content, and the code relies on an empty id meaning
    // "not registered".
    state->serverId.clear();
    state->leaving = true;
    // Disposal is not checked here, because Dispose itself starts this request and its answer must
    // still reset the leaving flag. "Not found" counts as success, since the server is then
    // already off the list.
    state->services->RemoveServer(serverId).Then([state, serverId](bm::ServiceResult<bm::ServiceNothing>& removed) {
        state->leaving = false;
        if (removed.Ok() || removed.IsNotFound()) {
            bm::Log::Info("[GameHostingServices] Server {0} left the fleet", serverId);
        } else {
            bm::Log::Warning("[GameHostingServices] Server {0} could not leave the fleet: {1}", serverId, removed.Error());
        }
    });
}

// From now on the fleet's matchmaker is the only way in; anyone let in before the key was known
// has no token and is shown out.
void RequireTokens(const StatePtr& state, bm::World& world, const bm::ConnectTokenKey& key, uint16_t port) {
    bm::NetworkStream* stream = StreamOf(world);
    const auto publicEndpoint = bm::Endpoint::Parse(state->address, port);
    if (stream == nullptr || !publicEndpoint) return;
    // Given the public endpoint that was registered with the fleet, not the local one the socket
    // is bound to.
    stream->RequireConnectTokens(key, *publicEndpoint);
    state->tokensRequired = true;
    // A connection without ConnectionPlayerId counts as unverified. The entities are copied into
    // an array first, because adding a component while walking the query could change the set
    // being walked.
    const auto unverified =
        world.CreateQuery(bm::QueryDesc().WithAll<bm::NetworkStreamConnection>().WithNone<bm::ConnectionPlayerId>())
            .ToEntityArray();
    for (const bm::Entity connection : unverified) {
        world.AddComponent(connection, bm::NetworkStreamRequestDisconnect{bm::NetworkStreamDisconnectReason::AuthenticationFailure});
    }
    if (!unverified.empty()) {
        bm::Log::Warning("[GameHostingServices] Closing {0} connection(s) admitted before connect tokens were required",
                         unverified.size());
    }
}

// What can be checked locally is checked before the request, so a server without a stream or a
// usable address is not listed. The rest runs when the answer arrives, by which time the services
// may be disposed or the world gone, so both are tested again there.
void Register(const StatePtr& state, bm::World& world) {
    bm::NetworkStream* stream = StreamOf(world);
    if (stream == nullptr) return Fail(state, "the server world has no network stream");
    // Asked of the driver and not taken from the settings, so the fleet gets the port that is
    // really in use.
    const uint16_t port = stream->Driver().LocalEndpoint().Port();
    if (!bm::Endpoint::Parse(state->address, port)) {
        return Fail(state, "the public address '" + state->address + "' is not an IPv4 address");
    }
    bm::FleetRegistration registration;
    registration.queueName = QueueName(world, state->info.Map);
    registration.map = static_cast<int32_t>(state->info.Map);
    registration.address = state->address;
    registration.port = port;
    registration.capacity = state->info.MaxUsers;
    // Without an operator key this field stays unset, and the answer must then bring a key.
    if (state->operatorKey) registration.connectKey = bm::services::ConnectToken::KeyToHex(*state->operatorKey);
    state->world = &world;

    state->services->RegisterServer(registration).Then([state, registration](bm::ServiceResult<bm::FleetServer>& answer) {
        if (state->disposed) {
            // Disposed while the registration was on its way: take it out again at once.
            if (answer.Ok()) {
                state->serverId = answer.Value().serverId;
                Leave(state);
            }
            return;
        }
        if (!answer.Ok()) return Fail(state, "the fleet refused the registration: " + answer.Error());
        const bm::FleetServer& server = answer.Value();
        state->serverId = server.serverId;
        // The operator's key wins even if the answer carries one as well.
        const auto key = state->operatorKey ? state->operatorKey : bm::ParseConnectTokenKey(server.connectKey);
        if (!key) {
            // Without the key no matched player could get in; better unlisted than unreachable.
            Leave(state);
            return Fail(state, "the fleet gave no connect key");
        }
        // Must come before the world pointer is used below, since the world can be destroyed while
        // the request is out.
        if (!WorldUtilities::IsValidAndCreated(state->world)) {
            bm::Log::Info("[GameHostingServices] The server world went while it was registering; leaving the fleet");
            Leave(state);
            Answer(state, false);
            return;
        }
        // Done before success is answered, so by the time the caller hears true, tokens are
        // demanded and unverified connections have been asked to close.
        RequireTokens(state, *state->world, *key, registration.port);
        state->retryMs = GameHostingServices::kFirstRetryMs;
        // Keeps the interval between 1 and 60 seconds whatever the fleet sends: 0 becomes 1000 ms
        // and not a constant stream of requests, and 300 becomes 60000 ms.
        state->heartbeatMs = 1000.0 * static_cast<double>(std::clamp<int64_t>(server.heartbeatSeconds, 1, 60));
        bm::Log::Info("[GameHostingServices] Server {0} registered for queue {1} at {2}:{3} with room for {4}; connect tokens required",
                      server.serverId, registration.queueName, registration.address, registration.port, registration.capacity);
        ScheduleHeartbeat(state);
        Answer(state, true);
    });
}

// Looks for a world before testing the count, so n polls give n + 1 looks with n delays between
// them, and even 0 gives one look.
void AwaitReadyServerWorld(const StatePtr& state, int pollsLeft) {
    if (bm::World* world = FindReadyServerWorld()) return Register(state, *world);
    if (pollsLeft <= 0) return Fail(state, "no server world was ready to take players");
    state->tasks->Delay(GameHostingServices::kReadyPollMs, [state, pollsLeft] { AwaitReadyServerWorld(state, pollsLeft - 1); },
                        state->lifetime.Token());
}

void SignInThenRegister(const StatePtr& state) {
    // The cast drops any fraction, so the delays together do not exceed kReadyTimeoutMs.
    const int polls = static_cast<int>(GameHostingServices::kReadyTimeoutMs / GameHostingServices::kReadyPollMs);
    const auto session = state->services->Session();
    // A session is reused only if it has the server role; with any other role the server signs in
    // afresh.
    if (state->services->IsSignedIn() && session && session->role == "server") return AwaitReadyServerWorld(state, polls);
    state->services->SignInAsServer(state->info.Name).Then([state, polls](bm::ServiceResult<bm::ServicesSession>& signedIn) {
        if (state->disposed) return;
        if (!signedIn.Ok()) return Fail(state, "the server could not sign in: " + signedIn.Error());
        AwaitReadyServerWorld(state, polls);
    });
}

// The next beat is scheduled only once this one is answered, so two are never under way together,
// however slow the fleet is. An ordinary failure is logged and the beats go on.
void Heartbeat(const StatePtr& state) {
    if (state->disposed || state->serverId.empty()) return;
    if (!WorldUtilities::IsValidAndCreated(state->world)) {
        // Nobody can join any more: the fleet must stop sending players here.
        bm::Log::Info("[GameHostingServices] The server world is gone; leaving the fleet");
        // No further beat is scheduled after this, so the chain ends here and the server does not
        // register again.
        Leave(state);
        return;
    }
    const int32_t players = PlayerCount(*state->world);
    state->services->HeartbeatServer(state->serverId, players).Then([state](bm::ServiceResult<bm::ServiceNothing>& beat) {
        if (state->disposed) return;
        // Covers a server that the fleet no longer lists, a session that was refused, and a client
        // that has no session any more. All three need the full path from sign-in.
        const bool forgotten = beat.IsNotFound() || beat.HttpStatus() == 401 || beat.Code() == "not_signed_in";
        if (forgotten) {
            // Dropped after an outage, or the session ran out: join the fleet anew.
            bm::Log::Warning("[GameHostingServices] The fleet no longer knows server {0} ({1}); registering again",
                             state->serverId, beat.Error());
            // Cleared so that a Dispose during the new registration does not ask the fleet to
            // remove the old id.
            state->serverId.clear();
            // Returns without scheduling a beat, because a successful registration starts the
            // beats again. Doing both would leave two chains running.
            SignInThenRegister(state);
            return;
        }
        if (!beat.Ok()) bm::Log::Warning("[GameHostingServices] Heartbeat of server {0} failed: {1}", state->serverId, beat.Error());
        ScheduleHeartbeat(state);
    });
}

void ScheduleHeartbeat(const StatePtr& state) {
    state->tasks->Delay(state->heartbeatMs, [state] { Heartbeat(state); }, state->lifetime.Token());
}

}  // namespace

// Mixes the operator's key with a random 64-bit number through libsodium's key derivation. Each
// call gives a different key that cannot be worked out again later, so the result must be kept and
// not derived a second time.
bm::ConnectTokenKey GameHostingServices::ProcessKey(const bm::ConnectTokenKey& operatorKey) {
    // Calling this repeatedly is fine: libsodium returns 1 when it is already set up, and only a
    // negative result means failure.
    if (sodium_init() < 0) std::abort();  // no safe way on without a working random source
    // The derivation reads a master key of fixed length from operatorKey and limits how long its
    // output may be, so a change to the key type's size must stop the build.
    static_assert(crypto_kdf_KEYBYTES == sizeof(bm::ConnectTokenKey) && crypto_kdf_BYTES_MAX >= sizeof(bm::ConnectTokenKey));
    bm::ConnectTokenKey key{};
    // Two 32-bit random numbers form the 64-bit subkey id. The cast comes before the shift,
    // because shifting a 32-bit value by 32 is undefined. The context string must be exactly 8
    // characters long, as "BMSERVER" is.
    crypto_kdf_derive_from_key(key.data(), key.size(), randombytes_random() | (uint64_t{randombytes_random()} << 32),
                               "BMSERVER", operatorKey.data());
    return key;
}

GameHostingServices::GameHostingServices(bm::ServicesClient& services, bm::Tasks& tasks, const bm::Settings& settings,
                                         bm::ServicesConfig::GetEnv getEnv)
    : state_(std::make_shared<State>()) {
    state_->services = &services;
    state_->tasks = &tasks;
    state_->settings = &settings;
    state_->getEnv = std::move(getEnv);
}

// Callbacks still under way keep the state alive after this, so the answer to a removal request
// can arrive later.
GameHostingServices::~GameHostingServices() { Dispose(); }

// Works once per object: a second call, or one after Dispose, answers false and leaves the running
// state alone. The open option is tested before the credential, so a server that runs open does
// not join the fleet even when a credential is configured.
void GameHostingServices::StartGameServicesAsync(const std::string& serverEndpoint, const GameServerInfo& info,
                                                 std::function<void(bool)> done) {
    if (state_->started || state_->disposed) {
        bm::Log::Warning("[GameHostingServices] The hosting services were already started");
        if (done) done(false);
        return;
    }
    state_->started = true;
    state_->info = info;
    state_->done = std::move(done);
    state_->address = PublicAddress(*state_, serverEndpoint);
    if (CommandLineConfig::ServerRunsOpen || IsSet(Lookup(*state_, kOpenEnv, kOpenSetting))) {
        bm::Log::Info("[GameHostingServices] {0} ({1}) runs open: it stays out of the fleet and admits every player",
                      MapName(info.Map), state_->address);
        Answer(state_, false);
        return;
    }
    // Only the presence of a credential matters here; its value is not kept in the state.
    state_->forFleet = !Lookup(*state_, bm::ServicesConfig::kServerCredentialEnv, bm::ServicesConfig::kServerCredentialSetting).empty();
    // Happens before the first asynchronous step, so no player gets in while sign-in and
    // registration are still under way.
    if (state_->forFleet) CloseTheDoors();
    state_->operatorKey = OperatorKey(*state_);
    SignInThenRegister(state_);
}

void GameHostingServices::Dispose() {
    if (state_->disposed) return;
    state_->disposed = true;
    // Only a fleet server raised this flag, so only a fleet server lowers it. It applies to worlds
    // made later; streams that already demand tokens are not touched here.
    if (state_->forFleet) {
        if (bm::ClientServerBootstrap* bootstrap = bm::ClientServerBootstrap::Current()) bootstrap->ServerRequiresConnectTokens = false;
    }
    // Pending delays are cancelled first, so no poll, retry or beat starts after this. The removal
    // request that follows does not use this token and still goes out.
    state_->lifetime.Cancel();
    Leave(state_);
    // Reaches the caller only if the start had not been answered yet.
    Answer(state_, false);
}

// Dispose only sends the removal request, so a program that wants it to finish can keep running
// its tasks until this turns false. It is also false when there was nothing to remove.
bool GameHostingServices::IsLeaving() const { return state_->leaving; }

}  // namespace game
