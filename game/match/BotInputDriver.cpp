// The bot's decisions, in order: reset while busy, dance while idle, drop a dead target, fight in
// range (fire at its cadence, finisher or jump and weave, aim at its accuracy), otherwise walk or
// sprint along the waypoints looking where it goes.
#include "game/match/BotInputDriver.h"

#include <cmath>

namespace game {

BotRandom BotInputDriver::StepStream(const uint32_t seed, const uint32_t bot, const uint32_t step) {
    // splitmix64's finaliser over the three keys: neighbouring bots and steps land far apart.
    uint64_t x = (uint64_t(seed) << 32 | bot) ^ (uint64_t(step) + 1) * 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    const auto state = static_cast<uint32_t>(x ^ (x >> 32));
    // Zero is xorshift's fixed point.
    return BotRandom{state != 0 ? state : seed};
}

BotInputDriver BotInputDriver::ForBotStep(const uint32_t bot, const uint32_t step, const float elapsedTime) {
    BotInputDriver driver;
    driver.dance = StepStream(kDanceSeed, bot, step);
    driver.finisher = StepStream(kFinisherSeed, bot, step);
    driver.ElapsedTime = elapsedTime;
    return driver;
}

void BotInputDriver::ResetInputs(ThirdPersonPlayerInputs& inputs) {
    inputs.MoveInput = {0.0f, 0.0f};
    inputs.CameraLookInput = {0.0f, 0.0f};
    inputs.SprintHeld = false;
    inputs.AttackPerformed = false;
    inputs.DanceHeld = false;
    inputs.AimPressed = false;
    inputs.JumpPressed.Count = 0;
    inputs.ShootPressed.Count = 0;
}

void BotInputDriver::AimToward(const bm::float3& own, const bm::float3& p, const float a, OrbitCamera* camera) {
    const bm::float3 delta = p - own;
    if (delta == bm::float3(0.0f) || camera == nullptr) return;
    const bm::float3 d = glm::normalize(delta);
    const double horizontal = std::hypot(double(p.x) - double(own.x), double(p.z) - double(own.z));
    const float pitch = kRadiansToPitch * static_cast<float>(std::atan2(double(p.y) - double(own.y), horizontal));
    camera->PitchAngle = camera->PitchAngle + a * (pitch - camera->PitchAngle);
    // Straight above or below there is no planar direction to turn to: the yaw stays.
    const bm::float3 planar(d.x, 0.0f, d.z);
    if (planar == bm::float3(0.0f)) return;
    const bm::float3 h = glm::normalize(planar);
    camera->PlanarForward = camera->PlanarForward + a * (h - camera->PlanarForward);
}

BotInputDriver::PathEdit BotInputDriver::Step(const Self& self, const Target& target, Bot& bot) {
    ThirdPersonPlayerInputs& in = bot.inputs;
    NavAgentComponent& nav = bot.nav;
    const NavAgentDifficultyComponent& diff = bot.difficulty;
    const float now = ElapsedTime;

    if (!self.hasControl) return PathEdit::Keep;
    if (self.control.IsInFinisherState || self.control.IsReloading) {
        ResetInputs(in);
        return PathEdit::Keep;
    }
    if (self.hasHealth && self.dead) return PathEdit::Keep;

    // Presses last one step: a shot, a jump or an attack is asked for again each time it is due,
    // so the control step never sees a press held over from an earlier decision (an attack held
    // next to a target already in a finisher would repeat the hook attack where the bot stands).
    in.ShootPressed.Count = 0;
    in.JumpPressed.Count = 0;
    in.AttackPerformed = false;

    if (nav.targetEntity.IsNull()) {
        if (self.receivingDamage || nav.justSpawn || !nav.canDance) return PathEdit::Keep;
        if (!in.DanceHeld) in.DanceIndex = dance.NextInt(4);
        in.DanceHeld = true;
        return PathEdit::Keep;
    }
    if (!target.hasHealth) return PathEdit::Keep;
    if (target.dead) {
        ResetInputs(in);
        nav.targetEntity = bm::Entity::Null;
        nav.canDance = false;
        nav.danceCount = nav.danceCount - 1;
        if (nav.danceCount <= 0) {
            nav.canDance = true;
            nav.danceCount = kDanceCountReset;
            nav.nextPathCalculateTime = now + kDancePause;
        }
        return PathEdit::Keep;
    }

    const bm::float3 own = self.position;
    const float dist = target.hasTransform ? glm::distance(own, target.position) : diff.distanceToFire;

    if (bot.path.empty()) {
        if (nav.m_LastShotTime < now) {
            in.ShootPressed.Set();
            in.SprintHeld = false;
            nav.m_LastShotTime = now + diff.fireRateDelay;
        }
        if (dist < kCloseRange && !target.inFinisher) {
            // Stand to strike: the last weave held on would push the bot round and round its
            // target, never facing it squarely enough for a finisher nor aiming true enough to hit.
            in.MoveInput = {0.0f, 0.0f};
            if (finisher.NextInt(100) < 50) {
                in.AttackPerformed = true;
                in.JumpPressed.Count = 0;
                in.SprintHeld = false;
            }
        } else {
            if (nav.m_LastJumpTime < now) {
                in.JumpPressed.Set();
                nav.m_LastJumpTime = now + diff.jumpRateDelay;
            } else {
                in.JumpPressed.Count = 0;
            }
            in.MoveInput = {std::sin(now), std::cos(now)};
        }
        AimToward(own, target.position, diff.aimAccuracy, bot.camera);
        return PathEdit::Keep;
    }

    float length = 0.0f;
    for (size_t i = 0; i + 1 < bot.path.size(); ++i) length += glm::distance(bot.path[i].wayPoint, bot.path[i + 1].wayPoint);
    float speed = diff.normalMoveSpeed;
    if (diff.canSprint && !self.control.IsReloading && !self.control.IsInFinisherState && !self.control.IsDancing &&
        length > diff.distanceToSprint) {
        in.SprintHeld = true;
        speed = diff.sprintMoveSpeed;
    }
    if (length < diff.distanceToFire || dist < diff.distanceToFire) return PathEdit::Clear;
    const bm::float3 next = bot.path.front().wayPoint;
    if (glm::distance(own, next) < diff.pathPointFollowAccuracy) return PathEdit::DropFirst;
    in.MoveInput = {0.0f, speed};
    if (std::abs(speed) > 1.0f) in.MoveInput = glm::normalize(in.MoveInput);
    AimToward(own, next, kWaypointAimBlend, bot.camera);
    return PathEdit::Keep;
}

}  // namespace game
