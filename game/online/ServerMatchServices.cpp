// The process's match-services facade: the one set by the server start or the tests, else one
// over the online context's services client once it is signed in as a server.
#include "game/online/ServerMatchServices.h"

#include "engine/services/ServicesClient.h"
#include "game/online/OnlineContext.h"
#include "game/online/OnlineServerMatchServices.h"

namespace game {

namespace {

ServerMatchServices* instance = nullptr;

}  // namespace

ServerMatchServices* ServerMatchServices::Instance() {
    if (instance != nullptr) return instance;
    const auto session = OnlineContext::Current().Services().Session();
    // A player's session (a local host) may not post scores for others, so it gets no facade.
    if (!session || session->role != "server") return nullptr;
    static OnlineServerMatchServices online;
    return &online;
}

void ServerMatchServices::SetInstance(ServerMatchServices* value) { instance = value; }

}  // namespace game
