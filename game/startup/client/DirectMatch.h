// Plays the match the engine options ask for through world management's own entry points: a host
// request (client and server in one process, its bots configured as the server script would) and
// a join request, made in the local world once its resources have loaded.
#pragma once

#include "game/startup/client/ClientRunOptions.h"

namespace bm {
class World;
}

namespace game {

class DirectMatch {
public:
    explicit DirectMatch(ClientRunOptions options) : options_(std::move(options)) {}

    // Once per frame; makes the requests on the first frame the local world is ready for them.
    void Update();
    bool Requested() const { return requested_; }

    // The client world being played, or the local world while there is none; null before either.
    static bm::World* ShownWorld();

private:
    void ConfigureHostedBots() const;

    ClientRunOptions options_;
    bool requested_ = false;
};

}  // namespace game
