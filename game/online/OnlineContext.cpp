// The process's online context and the development-run gates.
#include "game/online/OnlineContext.h"

#include "engine/core/Settings.h"
#include "engine/core/Tasks.h"
#include "engine/services/ServicesClient.h"

namespace game {

namespace {

// Holds the pointer that decides which context Current returns, and answers whether a development
// run may make two kinds of writes. The pointer is not owned, so a context given to Set must
// outlive its use or be replaced first. Outside a development run both gates answer yes.
OnlineContext* current = nullptr;

}  // namespace

bool DevelopmentRun::AllowsScriptWrite() const {
    if (!IsDevelopmentRun) return true;
    // With the testing flag off, MatchMaker passes when RequestedClientOnly is true, while
    // LocalHost fails even then.
    return IsTestingQEL || (gameMode != GameMode::LocalHost && RequestedClientOnly);
}

bool DevelopmentRun::AllowsLeaderboardPost() const {
    if (!IsDevelopmentRun || IsTestingQEL) return true;
    if (gameMode == GameMode::LocalHost) return false;
    return RequestedClientOnly;
}

OnlineContext::OnlineContext(bm::ServicesClient& services, bm::Settings& deviceSettings, bm::Tasks& tasks)
    : services_(&services), settings_(&deviceSettings), tasks_(&tasks) {}

OnlineContext& OnlineContext::Current() {
    if (current != nullptr) return *current;
    // Built on the first call that finds no context set, then reused by later ones.
    static OnlineContext process(bm::ServicesClient::Default(), bm::Settings::Default(), bm::Tasks::Default());
    return process;
}

void OnlineContext::Set(OnlineContext* context) { current = context; }

}  // namespace game
