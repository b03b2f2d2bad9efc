// The services start-up from the game-service resource.
#include "game/online/ServicesInitializer.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/services/ServicesClient.h"
#include "game/online/Environment.h"
#include "game/online/GameServerInfo_Data.h"
#include "game/online/OnlineContext.h"

namespace game {

// Loads the game-service resource, starts the services client in the environment it names, and
// reports the outcome through `done`. A failed load calls `done` with false before this function
// returns, while a start that was attempted reports from the client's answer, so callers must cope
// with both timings. `done` may be empty.
void ServicesInitializer::InitializeServices(std::function<void(bool)> done, const bm::Resources* resources) {
    std::string whyNot;
    const auto data = GameServerInfo_Data::Load(resources != nullptr ? *resources : bm::Resources::Default(), &whyNot);
    if (!data) {
        bm::Log::Warning("[Services] No game-service resource at '{0}': {1}; the online services are not started",
                         GameServerInfo_Data::kResourceName, whyNot);
        if (done) done(false);
        return;
    }
    // An owned copy of the name, which the callback captures by value because it may run after
    // this function has returned.
    const std::string environment(EnvironmentName(data->Data.Environment));
    OnlineContext::Current().Services().Initialize(environment).Then([environment, done](bm::ServiceResult<bm::ServiceNothing>& result) {
        if (!result.Ok()) {
            bm::Log::Error("[Services] Starting the online services in '{0}' failed: {1}", environment, result.Error());
            if (done) done(false);
            return;
        }
        bm::Log::Info("[Services] Online services started in '{0}'", environment);
        if (done) done(true);
    });
}

}  // namespace game
