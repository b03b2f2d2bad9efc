// The client's estimate of the server clock from its clock messages and the round trip.
#include "engine/net/NetworkTimeSystem.h"

#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"

#include <algorithm>
#include <cmath>

namespace bm {

void NetworkTimeSystem::OnUpdate() {
    World& world = GetWorld();
    NetworkStreamDriver driver;
    if (!world.TryGetSingleton(driver) || !driver.Stream) return;
    NetworkStream& stream = *driver.Stream;
    NetworkStream::ClientClock& clock = stream.Clock();
    NetworkStream::Connection* connection = stream.ClientConnection();
    if (!clock.started || connection == nullptr) return;

    const ClientServerTickRate rate = ClientServerTickRate::Resolved(world);
    const double ticksPerSecond = rate.SimulationTickRate;
    const double now = world.Time().ElapsedTime;
    const double rttSeconds = stream.Driver().Stats(connection->link).roundTripTimeMs / 1000.0;

    // Unwrapped index of the last server tick, kept continuous with the predicted index.
    const double base = clock.lastServerTick.TickIndexForValidTick();
    const double estimatedServer = base + (now - clock.lastServerTickAt) * ticksPerSecond;
    // Commands that arrived late (age below zero) ask for more lead.
    const double lateBy = std::max(0.0, -clock.commandAge / 256.0);
    // The last server tick is half a round trip old when it lands, and a command sent now takes
    // another half to reach the server: a whole round trip ahead of it, plus the margin.
    const double target = estimatedServer + rttSeconds * ticksPerSecond + PredictionMarginTicks + lateBy;

    double predicted = clock.predictedTick + world.Time().DeltaTime * ticksPerSecond * clock.timeScale;
    const double error = target - predicted;
    if (std::abs(error) > 10.0) {
        predicted = target;
        clock.timeScale = 1.0;
    } else {
        // Steer gently so ticks are neither skipped nor repeated.
        clock.timeScale = 1.0 + std::clamp(error * 0.05, -0.1, 0.1);
    }
    // Never run backwards: a tick once predicted stays predicted.
    predicted = std::max(predicted, clock.predictedTick);
    clock.predictedTick = predicted;

    auto& time = world.GetSingletonRW<NetworkTime>();
    const auto whole = static_cast<uint32_t>(std::floor(predicted));
    time.ServerTick = NetworkTick(whole);
    time.ServerTickFraction = static_cast<float>(predicted - std::floor(predicted));
    const double interpolation = std::max(0.0, estimatedServer - InterpolationDelayTicks);
    time.InterpolationTick = NetworkTick(static_cast<uint32_t>(std::floor(interpolation)));
    time.InterpolationTickFraction = static_cast<float>(interpolation - std::floor(interpolation));
}

}  // namespace bm
