// The send step: queued RPCs and the server clock go out, then the wire is flushed.
#include "engine/net/NetworkStreamSendSystem.h"

#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"

namespace bm {

void NetworkStreamSendSystem::OnUpdate() {
    World& world = GetWorld();
    NetworkStreamDriver driver;
    if (!world.TryGetSingleton(driver) || !driver.Stream) return;
    NetworkTime time;
    world.TryGetSingleton(time);
    driver.Stream->SendUpdate(time.ServerTick);
}

}  // namespace bm
