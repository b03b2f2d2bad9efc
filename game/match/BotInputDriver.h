// How a bot plays: one step of its input command from its navigation state (target, waypoints,
// timers, difficulty), turning its orbit camera toward where it goes or what it shoots. The bot's
// command then moves its character exactly as a player's does. A step touches one bot only.
#pragma once

#include "engine/math/Math.h"
#include "game/player/OrbitCamera.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/player/ThirdPersonPlayerInputs.h"
#include "game/world/NavAgentComponent.h"
#include "game/world/NavAgentDifficultyComponent.h"
#include "game/world/WaypointBuffer.h"

#include <cstdint>
#include <span>

namespace game {

// 32-bit xorshift: a draw returns the current state, then advances it.
struct BotRandom {
    uint32_t state = 1;

    uint32_t Next() {
        const uint32_t t = state;
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return t;
    }
    // In [0, n).
    int NextInt(int n) { return static_cast<int>((uint64_t(Next()) * uint64_t(uint32_t(n))) >> 32); }
};

struct BotInputDriver {
    static constexpr uint32_t kDanceSeed = 0x89D4C097u;
    static constexpr uint32_t kFinisherSeed = 0x506FC838u;
    static constexpr float kCloseRange = 0.9f;
    static constexpr int32_t kDanceCountReset = 3;
    static constexpr float kDancePause = 3.0f;
    static constexpr float kWaypointAimBlend = 0.75f;
    static constexpr float kRadiansToPitch = -57.29578f;

    // What the step reads of the bot's own character.
    struct Self {
        bool hasControl = false;
        ThirdPersonCharacterControl control{};
        bool hasHealth = false;
        bool dead = false;
        bool receivingDamage = false;
        bm::float3 position{};
    };
    // What it reads of the target character.
    struct Target {
        bool hasHealth = false;
        bool dead = false;
        bool hasTransform = false;
        bm::float3 position{};
        bool inFinisher = false;
    };
    // What it writes.
    struct Bot {
        ThirdPersonPlayerInputs& inputs;
        NavAgentComponent& nav;
        const NavAgentDifficultyComponent& difficulty;
        std::span<const WaypointBuffer> path;  // next waypoint first
        OrbitCamera* camera = nullptr;         // null: the bot does not aim
    };
    // What the step does to the waypoints: it only ever drops the first or all of them.
    enum class PathEdit { Keep, DropFirst, Clear };

    BotRandom dance{kDanceSeed};
    BotRandom finisher{kFinisherSeed};
    float ElapsedTime = 0.0f;

    // The driver of one bot for one step. Its generators are that bot's own for that step, so what
    // a bot draws depends neither on how many bots drew before it nor on the order bots are
    // processed in, and changes from step to step (one shared stream restarted every step would
    // hand the k-th drawing bot the same finisher and dance choice for ever).
    static BotInputDriver ForBotStep(uint32_t bot, uint32_t step, float elapsedTime);
    // A well-mixed, never-zero xorshift state for (seed, bot, step).
    static BotRandom StepStream(uint32_t seed, uint32_t bot, uint32_t step);

    PathEdit Step(const Self& self, const Target& target, Bot& bot);

    static void ResetInputs(ThirdPersonPlayerInputs& inputs);
    // Turns the camera toward p by the share a of what is left, pitch and planar forward alike.
    static void AimToward(const bm::float3& own, const bm::float3& p, float a, OrbitCamera* camera);
};

}  // namespace game
