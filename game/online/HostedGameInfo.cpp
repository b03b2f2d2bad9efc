// The live hosted game-service records, newest current.
#include "game/online/HostedGameInfo.h"

#include <algorithm>
#include <vector>

namespace game {

namespace {
// Each record adds its address to one shared list when made and takes it out when destroyed, so
// Current() finds the newest one still alive, whatever order they end in.
std::vector<const HostedGameInfo*>& Live() {
    static std::vector<const HostedGameInfo*> live;
    return live;
}
}  // namespace

HostedGameInfo::HostedGameInfo() { Live().push_back(this); }

HostedGameInfo::~HostedGameInfo() {
    auto& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

const HostedGameInfo* HostedGameInfo::Current() { return Live().empty() ? nullptr : Live().back(); }

}  // namespace game
