// The game load run's own systems beside the game's: the server probe that counts the game's
// command packets, the thin clients' varied play (running, turning, shooting, asking to respawn)
// and the client-side check of how long the interpolation of remote ghosts runs dry.
#pragma once

#include "bench/net/LoadRunSynthetic.h"
#include "engine/core/Random.h"
#include "engine/ecs/SystemBase.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/net/CommandReceiveSystemGroup.h"
#include "engine/net/GhostSendSystem.h"
#include "engine/net/InputGatheringSystemGroup.h"
#include "engine/net/NetworkSendSystemGroup.h"
#include "engine/net/NetworkStreamSendSystem.h"
#include "game/common/Map.h"

#include <optional>
#include <vector>

namespace bm::loadrun {

// Server: the command packets whose newest tick lies in the window, counted before the game's
// command receive takes them.
class CommandPacketProbeSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<CommandReceiveSystemGroup>().OrderFirst().RunsIn(WorldFlags::Server);
    }
    void OnCreate() override { RequireForUpdate<ReceiveProbe>(); }
    void OnUpdate() override;

private:
    static constexpr int kPieces = 32;
    std::vector<std::vector<NetworkTick>> pieceTicks_;
    std::vector<uint64_t> pieceCounts_;
};

// Server: the probes either side of snapshot building and sending (the ghost send step, then the
// RPCs, the clock and the flush of the wire).
class SendProbeStartSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<NetworkSendSystemGroup>().UpdateBefore<GhostSendSystem>().RunsIn(WorldFlags::Server);
    }
    void OnCreate() override { RequireForUpdate<ReceiveProbe>(); }
    void OnUpdate() override;
};

class SendProbeEndSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<NetworkSendSystemGroup>().UpdateAfter<NetworkStreamSendSystem>().RunsIn(WorldFlags::Server);
    }
    void OnCreate() override { RequireForUpdate<ReceiveProbe>(); }
    void OnUpdate() override;
};

// Thin client: the own player's command each frame, as a wandering player would give it: runs in
// a heading that changes every few seconds (sometimes sprinting, sometimes standing), turns the
// camera, fires in bursts, jumps now and then; asks to respawn a few seconds after its character
// died, as the menu would, once, and again only if the first ask went unanswered for long (a
// request the match loop has not sent yet is never doubled). A player whose character never
// showed for a while (killed before its ghost came) counts as having lost it.
class LoadRunPlayerSystem : public SystemBase {
public:
    static constexpr double kRespawnAfterSeconds = 3.0;
    static constexpr double kRespawnRetrySeconds = 15.0;
    static constexpr double kFirstCharacterGraceSeconds = 10.0;

    static void Declare(SystemDeclaration& d) { d.InGroup<InputGatheringSystemGroup>().RunsIn(WorldFlags::ThinClient); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    void Wander(double now);

    EntityQuery players_;
    Random random_;
    double nextTurnAt_ = 0;
    float heading_ = 0;
    float turnRate_ = 0;
    bool moving_ = false;
    bool sprinting_ = false;
    double nextBurstAt_ = 0;
    double burstUntil_ = 0;
    double nextJumpAt_ = 0;
    bool hadCharacter_ = false;
    double playerSeenAt_ = -1;
    double lostCharacterAt_ = -1;
    double nextRespawnAskAt_ = 0;
    bool askedSinceLoss_ = false;
};

// Ticks by which the interpolation point of remote ghosts (the estimated server tick less the
// interpolation delay) has passed the newest snapshot the client world holds: above zero, the
// ghosts have no newer snapshot to move to. Nothing before the first snapshot and clock message.
std::optional<double> InterpolationDryTicks(World& world);

// A thin client of the game as the client program makes one, connecting where the bootstrap's
// auto-connect points: the join request for the map, taken up once the resources scene is in.
World& CreateGameThinClient(ClientServerBootstrap& bootstrap, game::Map map, size_t index);

// The game's shared systems (the dedicated server's and the thin clients' composition) with the
// probes and the thin clients' play above.
const SystemRegistry& GameLoadRunRegistry();

// The systems' wall time over the frames that ran past the tick's budget, to set beside the mean
// of all frames: what makes the slow ones slow.
class SlowFrameTimes {
public:
    void BeforeFrame(World& world);
    void AfterFrame(World& world, double frameSeconds, double budgetSeconds);
    uint64_t Frames() const { return frames_; }
    // The system's nanoseconds summed over the slow frames.
    int64_t Nanoseconds(const SystemBase* system) const;

private:
    std::vector<int64_t> before_;
    std::vector<int64_t> slow_;
    uint64_t frames_ = 0;
};

// Prints to stderr the systems that took the most wall time while the world timed its systems,
// per tick of the given count (a group's time holds its members'), and beside it their time in the slow
// frames when given.
void PrintSystemTimes(World& world, uint64_t ticks, const SlowFrameTimes* slow = nullptr);

}  // namespace bm::loadrun
